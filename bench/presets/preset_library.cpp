// The user library is re-read in full after every change, and presets are applied on
// program changes: both should stay quick for a large library.
#include "presets/PresetManager.h"
#include "support/ParameterTreeHost.h"

#include <benchmark/benchmark.h>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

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

// A folder crowded with files that are not presets: here the temporary files of writes still
// running (this process's own, which nothing removes). A reload, as after every save and import,
// looks at a bounded number of entries, so its time stops growing once the folder passes the bound.
void reloadCrowdedLibrary (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Library library (10);
    const auto crowd = library.manager->getUserPresetDirectory().getChildFile ("Crowd");
    crowd.createDirectory();
    const auto prefix = crowd.getFullPathName() + "/.Crowd.xml.tmp-" + juce::String::toHexString ((int)::getpid()) +
                        "-" + juce::String::toHexString ((juce::int64)::time (nullptr)) + "-";
    for (int i = 0; i < (int)state.range (0); ++i)
    {
        const auto path = prefix + juce::String::toHexString (i).paddedLeft ('0', 12);
        const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
        {
            state.SkipWithError ("could not fill the folder");
            return;
        }
        ::close (fd);
    }

    for (auto _ : state)
    {
        library.manager->refreshUserPresets();
        benchmark::DoNotOptimize (library.manager->getNumPresets());
    }
    state.counters["listed"] = (double)(library.manager->getNumPresets() - (int)library.manager->factoryCount);
}
BENCHMARK (reloadCrowdedLibrary)->Arg (150000)->Arg (300000)->Unit (benchmark::kMillisecond)->UseRealTime();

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
