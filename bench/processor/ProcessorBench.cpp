#include "ProcessorSetup.h"
#include "processor/BrennikProcessor.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <unistd.h>
#include <vector>

// Reaches the processor's Modern engine to choose its lane width.
struct BrennikProcessorTestAccess
{
    static auto& modernEngine (BrennikProcessor& p) { return p.modernEngine; }
};

namespace
{
using benchsetup::blockSize;
using benchsetup::sampleRate;
using benchsetup::setParam;

// Renders blocks and reports how many times faster than real time the processor runs.
void renderBlocks (benchmark::State& state, BrennikProcessor& p, juce::MidiBuffer& startMidi)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    p.processBlock (buffer, startMidi);
    for (int i = 0; i < 20; ++i) // past the fade-in, with every note sounding
    {
        juce::MidiBuffer none;
        p.processBlock (buffer, none);
    }

    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["xRealTime"] =
        benchmark::Counter ((double)state.iterations() * blockSize / sampleRate, benchmark::Counter::kIsRate);
}

void enableEffects (BrennikProcessor& p)
{
    for (const char* id : {"bcEnabled", "fltEnabled", "chEnabled", "dlEnabled", "rvEnabled"})
        setParam (p, id, 1.0f);
}

void classicAllChannels (benchmark::State& state, bool effects)
{
    BrennikProcessor p;
    benchsetup::prepareClassicAllChannels (p);
    if (effects)
        enableEffects (p);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)110), 0);
    renderBlocks (state, p, midi);
}

void BM_ClassicEightChannelsEffectsOff (benchmark::State& state)
{
    classicAllChannels (state, false);
}
void BM_ClassicEightChannelsAllEffects (benchmark::State& state)
{
    classicAllChannels (state, true);
}

// Argument 1: the Modern voices in sets of eight lanes (AVX2, where the processor has it); 0: sets of four (SSE2).
void BM_ModernSixteenVoicesEffectsOn (benchmark::State& state)
{
    BrennikProcessor p;
    auto& voices = BrennikProcessorTestAccess::modernEngine (p).voices;
    voices.useWideLanes (state.range (0) != 0);
    state.SetLabel (voices.usesWideLanes() ? "AVX2" : "SSE2");
    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
    setParam (p, "engineMode", 1.0f);
    setParam (p, "modVoices", 16.0f);
    setParam (p, "modUnison", 1.0f);
    setParam (p, "modSustain", 1.0f);
    enableEffects (p);

    juce::MidiBuffer midi;
    for (int i = 0; i < 16; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 2 * i, (juce::uint8)100), 0);
    renderBlocks (state, p, midi);
}

// A host scanning plug-ins creates and prepares many instances; the user library is read each time.
// The user's folders are redirected to a temporary home, so the real library is neither read nor touched.
void createAndPrepare (benchmark::State& state, int userPresets)
{
    const benchsupport::ScopedTemporaryHome home;
    {
        BrennikProcessor seed; // the first instance also builds the process-wide drum samples
        for (int i = 0; i < userPresets; ++i)
            seed.presetManager.saveUserPreset ("Bench " + juce::String (i), seed.apvts, nullptr, {}, false);
    }

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
        p->setRateAndBufferSizeDetails (sampleRate, blockSize);
        p->prepareToPlay (sampleRate, blockSize);
        benchmark::DoNotOptimize (p.get());
    }
    state.counters["userPresets"] = (double)userPresets;
}

void BM_CreateAndPrepareEmptyUserFolder (benchmark::State& state)
{
    createAndPrepare (state, 0);
}
void BM_CreateAndPrepareWith200UserPresets (benchmark::State& state)
{
    createAndPrepare (state, 200);
}

// The heap and resident memory that 16 more instances take, each created and prepared, with an empty user folder.
std::size_t residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return (std::size_t)resident * (std::size_t)sysconf (_SC_PAGESIZE);
}

void BM_SixteenInstancesMemory (benchmark::State& state)
{
    const benchsupport::ScopedTemporaryHome home;
    {
        BrennikProcessor seed; // the process-wide parts, built by the first instance
    }
    double heapMb = 0.0, residentMb = 0.0;
    for (auto _ : state)
    {
        malloc_trim (0);
        const auto heapBefore = mallinfo2().uordblks;
        const auto residentBefore = residentBytes();
        std::vector<std::unique_ptr<juce::AudioProcessor>> instances;
        for (int i = 0; i < 16; ++i)
        {
            instances.emplace_back (createPluginFilter());
            instances.back()->setRateAndBufferSizeDetails (sampleRate, blockSize);
            instances.back()->prepareToPlay (sampleRate, blockSize);
        }
        heapMb = (double)(mallinfo2().uordblks - heapBefore) / 1.0e6;
        residentMb = ((double)residentBytes() - (double)residentBefore) / 1.0e6;
        benchmark::DoNotOptimize (instances.data());
    }
    state.counters["heap_MB"] = heapMb;
    state.counters["resident_MB"] = residentMb;
}

// The framework is initialised once for the parameter tree's timer and the message thread, and left
// standing at exit, when its shutdown would race the benchmark library's own teardown.
const bool initialised = (new juce::ScopedJuceInitialiser_GUI(), true);
} // namespace

BENCHMARK (BM_ClassicEightChannelsEffectsOff)->Unit (benchmark::kMicrosecond)->Apply (benchsupport::repeatedWithSpread);
BENCHMARK (BM_ClassicEightChannelsAllEffects)->Unit (benchmark::kMicrosecond)->Apply (benchsupport::repeatedWithSpread);
BENCHMARK (BM_ModernSixteenVoicesEffectsOn)
    ->Arg (0)
    ->Arg (1)
    ->Unit (benchmark::kMicrosecond)
    ->Apply (benchsupport::repeatedWithSpread);
BENCHMARK (BM_CreateAndPrepareEmptyUserFolder)
    ->Unit (benchmark::kMillisecond)
    ->Apply (benchsupport::repeatedWithSpread);
BENCHMARK (BM_CreateAndPrepareWith200UserPresets)
    ->Unit (benchmark::kMillisecond)
    ->Apply (benchsupport::repeatedWithSpread);
BENCHMARK (BM_SixteenInstancesMemory)->Unit (benchmark::kMillisecond)->Iterations (1);
