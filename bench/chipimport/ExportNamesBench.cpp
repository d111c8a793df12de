// Building the file name of an export (the WAV bounce, the drag to the host) or of a preset from a
// name: the time grows with the name's length, never with its square, up to names as long as a
// preset file may be.
#include "chipimport/ExportFiles.h"
#include "presets/PresetPaths.h"

#include <benchmark/benchmark.h>

namespace
{
// "A" followed by n variation selectors and n zero-width spaces: each dropped space follows all the
// selectors before it. Three bytes each, so n = 160,000 is a name of almost 1 MB.
template <typename Clean> void cleanHiddenRun (benchmark::State& state, const char* prefix, Clean clean)
{
    const auto n = (int)state.range (0);
    const auto name = prefix + juce::String ("A") +
                      juce::String::repeatedString (juce::String::charToString (0xfe0f), n) +
                      juce::String::repeatedString (juce::String::charToString (0x200b), n);
    for (auto _ : state)
        benchmark::DoNotOptimize (clean (name));
    state.SetComplexityN (state.range (0));
    state.counters["nameBytes"] = (double)name.getNumBytesAsUTF8();
}

const auto exportName = [] (const juce::String& name) { return vesk::exportFilePath (name, "Brennik SFX", ".wav"); };
const auto presetStem = [] (const juce::String& name) { return vesk::sanitizeFilename (name); };
const auto visible = [] (const juce::String& name) { return vesk::visibleText (name); };

BENCHMARK_CAPTURE (cleanHiddenRun, exportName, "Brennik ", exportName)
    ->RangeMultiplier (2)
    ->Range (5000, 160000)
    ->Unit (benchmark::kMillisecond)
    ->Complexity();
BENCHMARK_CAPTURE (cleanHiddenRun, presetStem, "", presetStem)
    ->RangeMultiplier (2)
    ->Range (5000, 160000)
    ->Unit (benchmark::kMillisecond)
    ->Complexity();
BENCHMARK_CAPTURE (cleanHiddenRun, visibleText, "", visible)
    ->RangeMultiplier (2)
    ->Range (5000, 160000)
    ->Unit (benchmark::kMillisecond)
    ->Complexity();
} // namespace
