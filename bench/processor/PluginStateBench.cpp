// Host program and state calls: saving and restoring a full state with step data, and selecting
// a program (apply, routing, step data, A/B reset).
#include "processor/BrennikProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
// The framework is initialised once and left standing at exit, when its shutdown would race the
// benchmark library's own teardown; each benchmark's processor goes while the framework is still up.
const bool initialised = (new juce::ScopedJuceInitialiser_GUI(), true);

void saveState (benchmark::State& state)
{
    BrennikProcessor p;
    p.setCurrentProgram (71); // with step data
    for (auto _ : state)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
}
BENCHMARK (saveState);

void restoreState (benchmark::State& state)
{
    BrennikProcessor p;
    p.setCurrentProgram (71);
    juce::MemoryBlock block;
    p.getStateInformation (block);
    for (auto _ : state)
        p.setStateInformation (block.getData(), (int)block.getSize());
}
BENCHMARK (restoreState);

void selectProgram (benchmark::State& state)
{
    BrennikProcessor p;
    int program = 0;
    for (auto _ : state)
    {
        p.setCurrentProgram (program);
        program = (program + 37) % 126;
    }
}
BENCHMARK (selectProgram);
} // namespace
