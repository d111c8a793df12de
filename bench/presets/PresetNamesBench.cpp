// Cleaning preset names and group paths taken from a bank: the time grows with the text's
// length, never with its square, however long a name a file holds.
#include "presets/PresetPaths.h"

#include <benchmark/benchmark.h>

namespace
{
juce::String nameOf (benchmark::State& state)
{
    // Characters that cleaning replaces, mixed with ones it keeps.
    return juce::String::repeatedString ("Lead?", (int)state.range (0) / 5);
}

void cleanLongName (benchmark::State& state)
{
    const auto name = nameOf (state);
    for (auto _ : state)
        benchmark::DoNotOptimize (vesk::sanitizeFilename (name));
    state.SetComplexityN (state.range (0));
}
BENCHMARK (cleanLongName)->RangeMultiplier (4)->Range (50000, 800000)->Complexity();

void cleanLongGroupPath (benchmark::State& state)
{
    // One huge level followed by many short ones.
    const auto path = nameOf (state) + juce::String::repeatedString ("/Bass", (int)state.range (0) / 5);
    for (auto _ : state)
        benchmark::DoNotOptimize (vesk::sanitizeGroupPath (path));
    state.SetComplexityN (state.range (0));
}
BENCHMARK (cleanLongGroupPath)->RangeMultiplier (4)->Range (50000, 800000)->Complexity();

void cleanNameOf200000Characters (benchmark::State& state)
{
    const auto name = juce::String::repeatedString ("Lead?", 40000);
    for (auto _ : state)
        benchmark::DoNotOptimize (vesk::sanitizeFilename (name));
}
BENCHMARK (cleanNameOf200000Characters);
} // namespace
