#include "ProcessorSetup.h"
#include "processor/BrennikProcessor.h"
#include "ui/panels/StepSequencerComponent.h"
#include "ui/shell/BrennikLookAndFeel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <time.h>

namespace
{
using benchsetup::blockSize;

// This thread's CPU time: a block's wall time beyond it is time the scheduler gave to others.
double threadCpuMicros()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1.0e6 + (double)t.tv_nsec / 1.0e3;
}

// Mean and 99.9th percentile of a set of block times, in the counters `prefix`mean_us and
// `prefix`p999_us.
void report (benchmark::State& state, std::vector<double> micros, const std::string& prefix)
{
    std::sort (micros.begin(), micros.end());
    double sum = 0.0;
    for (auto m : micros)
        sum += m;
    const auto n = micros.size();
    state.counters[prefix + "mean_us"] = n > 0 ? sum / (double)n : 0.0;
    state.counters[prefix + "p999_us"] = n > 0 ? micros[std::min (n - 1, (size_t)((double)n * 0.999))] : 0.0;
}
using benchsetup::setParam;

// Every channel with a full pattern in all three lanes.
void fillPatterns (BrennikProcessor& p, int length)
{
    std::array<vesk::StepSequenceData, 8> steps{};
    for (auto& s : steps)
    {
        s.numVol = s.numPitch = s.numDuty = length;
        s.volLoop = s.pitchLoop = s.dutyLoop = true;
        for (size_t i = 0; i < 64; ++i)
        {
            s.vol[i] = (int)(i % 16);
            s.pitch[i] = (int)(i % 25) - 12;
            s.duty[i] = (int)(i % 4);
        }
    }
    p.publishStepData (steps);
}

// The grid at its size in the default window, painted whole (its buttons included) with the
// editor's look-and-feel: what a repaint on an edit or a new playing step costs.
// Argument: the shown lane's length (16 columns at 0-15, 64 at 48-64).
void BM_GridRepaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    BrennikProcessor processor;
    fillPatterns (processor, static_cast<int> (state.range (0)));
    processor.channelActive[0] = true;
    processor.seqCurrentStep[0] = 3;

    vesk::ui::BrennikLookAndFeel lookAndFeel;
    juce::Component parent;
    parent.setLookAndFeel (&lookAndFeel);
    parent.setSize (1268, 128);
    vesk::StepSequencerComponent grid (processor);
    parent.addAndMakeVisible (grid);
    grid.setBounds (0, 0, 1268, 128);
    grid.laneButtons[1].onClick(); // the pitch lane: bars both ways and signed numbers
    juce::Image canvas (juce::Image::ARGB, 1268, 128, true);

    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        grid.paintEntireComponent (g, false);
        benchmark::ClobberMemory();
    }
    parent.setLookAndFeel (nullptr);
}
BENCHMARK (BM_GridRepaint)->Arg (8)->Arg (64)->Unit (benchmark::kMicrosecond);

// processBlock with the Classic engine, eight sounding channels and the sequencer on, alone
// (argument 0) or while another thread edits the grid without pause (argument 1): the audio
// thread never waits for the editor. Reports the mean and the 99.9th percentile of the block time,
// on the wall clock and in the audio thread's own CPU time (the wall clock also counts the time the
// scheduler of a busy machine gives to other threads).
void BM_ProcessBlockWhileGridEdits (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    BrennikProcessor p;
    benchsetup::prepareClassicAllChannels (p);
    setParam (p, "seqEnabled", 1.0f);
    setParam (p, "seqRate", 30.0f);
    fillPatterns (p, 32);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)110), 0);
    p.processBlock (buffer, midi);
    midi.clear();
    for (int i = 0; i < 20; ++i)
        p.processBlock (buffer, midi);

    // Not on screen, so the grid's repaints go nowhere; its writes are the editor's.
    vesk::StepSequencerComponent grid (p);
    grid.setSize (1268, 128);
    std::atomic<bool> stop{false};
    std::atomic<long> edits{0};
    std::thread editor;
    if (state.range (0) != 0)
        editor = std::thread (
            [&]
            {
                for (int i = 0; !stop.load (std::memory_order_relaxed); ++i)
                {
                    grid.selectedChannel = i / 64 % 8;
                    grid.selectedLane = i / 16 % 3;
                    grid.setStepValue (i % 64, i % 4);
                    if (i % 7 == 0)
                        grid.setStepCount (16 + i % 48);
                    if (i % 13 == 0)
                        grid.setLooping ((i & 1) != 0);
                    edits.fetch_add (1, std::memory_order_relaxed);
                }
            });

    std::vector<double> wall, cpu;
    wall.reserve (1 << 16);
    cpu.reserve (1 << 16);
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto cpuStart = threadCpuMicros();
        p.processBlock (buffer, midi);
        const auto cpuEnd = threadCpuMicros();
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        if (wall.size() < wall.capacity())
        {
            wall.push_back (std::chrono::duration<double, std::micro> (end - start).count());
            cpu.push_back (cpuEnd - cpuStart);
        }
    }
    stop = true;
    if (editor.joinable())
        editor.join();

    report (state, wall, "");
    report (state, cpu, "cpu_");
    state.counters["edits"] = (double)edits.load();
}
BENCHMARK (BM_ProcessBlockWhileGridEdits)->Arg (0)->Arg (1)->Iterations (20000)->Unit (benchmark::kMicrosecond);
} // namespace
