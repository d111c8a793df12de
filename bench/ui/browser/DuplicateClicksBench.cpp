// Twenty quick clicks on Duplicate in a library of a few thousand user presets (in 40 folders, every tenth preset a
// favourite): the preset manager's duplicates alone, and the clicks on the browser's button with everything that
// follows them on the message thread. A host closing the editor waits for all of it. Each duplicate should cost the
// one new file, not a reading of the whole library.
#include "ui/browser/PresetBrowser.h"

#include "BenchSupport.h"
#include "LibrarySession.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int clicks = 20;
constexpr int folders = 40;

// A library of "Folder 00" ... "Folder 39" with the presets spread over them, written straight into the folder once
// and read as a user's library is.
struct Library : benchsupport::TemporaryLibrary
{
    explicit Library (int count)
        : TemporaryLibrary ("brennik-duplicates")
    {
        fill (count,
              [] (int i)
              {
                  return std::pair ("Folder " + juce::String (i % folders).paddedLeft ('0', 2),
                                    "Sound " + juce::String (i).paddedLeft ('0', 5));
              });
    }

    // The user preset the clicks start from, in the middle of the library.
    int source() const
    {
        auto& presets = processor->presetManager;
        return (int)presets.factoryCount + (presets.getNumPresets() - (int)presets.factoryCount) / 2;
    }

    // Removes the copies and reads the library again, untimed, so that every round starts from the same library.
    void removeCopies() const
    {
        auto& presets = processor->presetManager;
        for (const auto& entry : juce::RangedDirectoryIterator (presets.getUserPresetDirectory(), true, "* copy*.xml",
                                                                juce::File::findFiles))
            entry.getFile().deleteFile();
        presets.refreshUserPresets();
    }
};

using Session = benchsupport::LibrarySession<Library>;

// Each benchmark over libraries of 1,000 and 4,000 user presets; one iteration is the twenty clicks.
void overLibraries (benchmark::internal::Benchmark* b)
{
    b->Arg (1000)->Arg (4000)->Unit (benchmark::kMillisecond)->UseRealTime();
    benchsupport::repeatedWithSpread (b);
}

void twentyDuplicates (benchmark::State& state)
{
    auto& library = Session::get().library ((int)state.range (0));
    auto& presets = library.processor->presetManager;
    for (auto _ : state)
    {
        const auto source = library.source();
        for (int i = 0; i < clicks; ++i)
            benchmark::DoNotOptimize (presets.duplicatePreset (source));

        state.PauseTiming();
        library.removeCopies();
        state.ResumeTiming();
    }
    state.counters["presets"] = presets.getNumPresets();
}
BENCHMARK (twentyDuplicates)->Apply (overLibraries);

// The clicks on an open browser showing the source's folder: each duplicates the preset it selected last.
void twentyDuplicateClicks (benchmark::State& state)
{
    auto& s = Session::get();
    auto& library = s.library ((int)state.range (0));
    auto browser = std::make_unique<vesk::PresetBrowser> (*library.processor, nullptr, nullptr, nullptr, nullptr);
    browser->setLookAndFeel (&s.look);
    browser->setSize (1280, 980);
    for (auto _ : state)
    {
        state.PauseTiming();
        browser->rebuild();
        const auto source = library.source();
        const auto group = library.processor->presetManager.getPresetGroup (source);
        for (size_t i = 0; i < browser->folders.size(); ++i)
            if (browser->folders[i].path == group)
                browser->selectFolder ((int)i);
        browser->selectPreset (source);
        s.pump();
        state.ResumeTiming();

        for (int i = 0; i < clicks; ++i)
        {
            browser->duplicateButton.triggerClick();
            s.pump();
        }

        state.PauseTiming();
        library.removeCopies();
        state.ResumeTiming();
    }
    state.counters["presets"] = library.processor->presetManager.getNumPresets();
    browser.reset();
    s.pump();
}
BENCHMARK (twentyDuplicateClicks)->Apply (overLibraries);
} // namespace
