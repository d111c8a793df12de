// The user library is re-read in full after every change, and presets are applied on
// program changes: both should stay quick for a large library.
#include "presets/PresetManager.h"
#include "support/ParameterTreeHost.h"

#include <benchmark/benchmark.h>

namespace
{

struct Library
{
    explicit Library (int count)
    {
        folder.createDirectory();
        manager = std::make_unique<vesk::PresetManager> (folder);
        for (int i = 0; i < count; ++i)
            manager->saveUserPreset ("Preset " + juce::String (i), host.apvts, nullptr,
                                     "Group " + juce::String (i % 10), true);
    }
    ~Library() { folder.deleteRecursively(); }

    juce::File folder{juce::File::createTempFile ("brennik-bench")};
    testsupport::ParameterTreeHost host;
    std::unique_ptr<vesk::PresetManager> manager;
};

void reloadUserLibrary (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Library library ((int)state.range (0));
    for (auto _ : state)
    {
        library.manager->refreshUserPresets();
        benchmark::DoNotOptimize (library.manager->getNumPresets());
    }
    state.SetItemsProcessed (state.iterations() * state.range (0));
}
BENCHMARK (reloadUserLibrary)->Arg (100)->Arg (500)->Unit (benchmark::kMillisecond);

void applyUserPreset (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Library library (1);
    const int index = (int)library.manager->factoryCount;
    for (auto _ : state)
        benchmark::DoNotOptimize (library.manager->applyPreset (index, library.host.apvts));
}
BENCHMARK (applyUserPreset)->Unit (benchmark::kMicrosecond);
} // namespace
