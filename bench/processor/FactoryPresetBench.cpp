// What a user feels: every factory preset played as a musician would (its natural note, or a four-note chord
// for the sustained ensemble sounds), in 512-sample blocks at 48 kHz. Reports the cost of one block for the
// cheapest preset, the median preset and the most expensive one, over all presets and over the Classic presets
// that modulate the chip (LFO, step sequencer, arpeggiator or glide).
#include "processor/BrennikProcessor.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int timedBlocks = 16;

std::vector<int> notesFor (const juce::String& category)
{
    if (category == "Pad" || category == "Ensemble" || category == "Atmosphere")
        return {60, 64, 67, 71};
    if (category == "Bass")
        return {36};
    if (category == "Percussion")
        return {48};
    return {60};
}

// One preset as played: the program change's reset, the notes and timedBlocks blocks of it, then all notes off.
// Returns the seconds the timed blocks took by the given clock.
template <typename Clock> double playOnce (BrennikProcessor& p, int preset, juce::AudioBuffer<float>& buffer)
{
    p.setCurrentProgram (preset);
    juce::MidiBuffer silence;
    p.processBlock (buffer, silence); // the program change's reset

    juce::MidiBuffer notes;
    for (int note : notesFor (p.presetManager.getPreset (preset)->category))
        notes.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8)100), 0);

    const auto start = Clock::now();
    p.processBlock (buffer, notes);
    for (int b = 1; b < timedBlocks; ++b)
    {
        p.processBlock (buffer, silence);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const double seconds = std::chrono::duration<double> (Clock::now() - start).count();

    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    p.processBlock (buffer, off);
    return seconds;
}

// The CPU time of the calling thread, so that other work on a shared machine does not count.
struct ThreadCpuClock
{
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ThreadCpuClock>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept
    {
        timespec t{};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return time_point (duration ((rep)t.tv_sec * 1000000000 + t.tv_nsec));
    }
};

// The Classic presets whose chip is moved every sample or at steps: by the LFO, the step sequencer, the
// arpeggiator or a glide.
bool isModulatedClassic (BrennikProcessor& p)
{
    auto on = [&p] (const char* id) { return p.apvts.getRawParameterValue (id)->load() > 0.5f; };
    return !on ("engineMode") && (on ("lfoEnabled") || on ("seqEnabled") || on ("arpEnabled") || on ("portaEnabled"));
}

// Plays every factory preset that `include` accepts and reports the cost of one block for the cheapest, the
// median and the most expensive of them.
template <typename Include> void playPresets (benchmark::State& state, Include include)
{
    const benchsupport::ScopedTemporaryHome home;
    {
        BrennikProcessor p;
        p.setRateAndBufferSizeDetails (sampleRate, blockSize);
        p.prepareToPlay (sampleRate, blockSize);
        const int count = (int)p.presetManager.factoryCount;
        std::vector<int> chosen;
        for (int preset = 0; preset < count; ++preset)
        {
            p.setCurrentProgram (preset);
            if (include (p))
                chosen.push_back (preset);
        }
        std::vector<double> seconds (chosen.size(), 0.0);
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (auto _ : state)
        {
            for (size_t i = 0; i < chosen.size(); ++i)
            {
                seconds[i] += playOnce<std::chrono::steady_clock> (p, chosen[i], buffer);
            }
        }

        std::sort (seconds.begin(), seconds.end());
        const double perBlock = 1.0e6 / ((double)state.iterations() * timedBlocks);
        state.counters["cheapest_us"] = seconds.front() * perBlock;
        state.counters["median_us"] = seconds[seconds.size() / 2] * perBlock;
        state.counters["most_expensive_us"] = seconds.back() * perBlock;
        state.counters["presets"] = (double)chosen.size();
    }
}

void BM_FactoryPresetsAsPlayed (benchmark::State& state)
{
    playPresets (state, [] (BrennikProcessor&) { return true; });
}

void BM_ModulatedClassicPresetsAsPlayed (benchmark::State& state)
{
    playPresets (state, isModulatedClassic);
}

// One named factory preset played the same way, timed by the thread's CPU time: block_us is the cost of
// one block.
void BM_FactoryPresetAsPlayed (benchmark::State& state, const char* name)
{
    const benchsupport::ScopedTemporaryHome home;
    {
        BrennikProcessor p;
        p.setRateAndBufferSizeDetails (sampleRate, blockSize);
        p.prepareToPlay (sampleRate, blockSize);
        int preset = -1;
        for (int i = 0; i < (int)p.presetManager.factoryCount && preset < 0; ++i)
            if (p.presetManager.getPresetName (i) == name)
                preset = i;
        if (preset < 0)
        {
            state.SkipWithError ("no such factory preset");
            return;
        }
        juce::AudioBuffer<float> buffer (2, blockSize);
        double seconds = 0.0;
        for (auto _ : state)
        {
            const double s = playOnce<ThreadCpuClock> (p, preset, buffer);
            state.SetIterationTime (s);
            seconds += s;
        }
        state.counters["block_us"] = seconds * 1.0e6 / ((double)state.iterations() * timedBlocks);
    }
}

// The framework is initialised once for the parameter tree's timer, and left standing at exit, when its
// shutdown would race the benchmark library's own teardown.
const bool initialised = (new juce::ScopedJuceInitialiser_GUI(), true);
} // namespace

BENCHMARK (BM_FactoryPresetsAsPlayed)->Unit (benchmark::kMillisecond)->Apply (benchsupport::repeatedWithSpread);
BENCHMARK (BM_ModulatedClassicPresetsAsPlayed)
    ->Unit (benchmark::kMillisecond)
    ->Apply (benchsupport::repeatedWithSpread);
BENCHMARK_CAPTURE (BM_FactoryPresetAsPlayed, choir, "8-Bit Choir")
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond)
    ->Apply (benchsupport::repeatedWithSpread);
BENCHMARK_CAPTURE (BM_FactoryPresetAsPlayed, superSawLead, "Super Saw Lead")
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond)
    ->Apply (benchsupport::repeatedWithSpread);
