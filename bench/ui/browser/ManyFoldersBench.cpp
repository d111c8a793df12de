// The preset lists of the top bar and of the library browser over a user library sorted into many
// folders of one preset each (and every tenth preset a favourite): the top bar's preset lists, made
// when the editor opens and after every change to the library; a rebuild of the browser, after
// every change while it is open; and the preset menu built on each opening of the box. Each
// should grow with the library, not with the library times its folders.
#include "ui/browser/PresetBrowser.h"
#include "ui/topbar/TopBarComponent.h"

#include "BenchSupport.h"
#include "LibrarySession.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// A processor whose library holds folders "Folder 00000", "Folder 00001", ... with one preset each.
// The files are written straight into a temporary folder, once, and read as a user's library is.
struct Library : benchsupport::TemporaryLibrary
{
    explicit Library (int folders)
        : TemporaryLibrary ("brennik-folders")
    {
        fill (folders,
              [] (int i)
              {
                  const auto number = juce::String (i).paddedLeft ('0', 5);
                  return std::pair ("Folder " + number, "Sound " + number);
              });
    }

    std::unique_ptr<vesk::TopBarComponent> makeTopBar() const
    {
        auto bar = std::make_unique<vesk::TopBarComponent> (*processor, processor->apvts);
        bar->setSize (1280, 132);
        return bar;
    }
};

using Session = benchsupport::LibrarySession<Library>;

Session& session()
{
    return Session::get();
}

// Each benchmark over libraries of 2,000 and 20,000 folders.
void overLibraries (benchmark::internal::Benchmark* b)
{
    b->Arg (2000)->Arg (20000)->Unit (benchmark::kMillisecond);
    benchsupport::repeatedWithSpread (b);
}

void topBarPresetLists (benchmark::State& state)
{
    auto& library = session().library ((int)state.range (0));
    const auto bar = library.makeTopBar();
    for (auto _ : state)
    {
        bar->populatePresets();
        benchmark::DoNotOptimize (bar->presetBox.userCategories.size());
    }
    state.counters["presets"] = library.processor->presetManager.getNumPresets();
}
BENCHMARK (topBarPresetLists)->Apply (overLibraries);

void browserRebuild (benchmark::State& state)
{
    auto& s = session();
    auto& library = s.library ((int)state.range (0));
    auto browser = std::make_unique<vesk::PresetBrowser> (*library.processor, nullptr, nullptr, nullptr, nullptr);
    browser->setLookAndFeel (&s.look);
    browser->setSize (1280, 980);
    for (auto _ : state)
    {
        browser->rebuild();
        s.pump();
    }
    state.counters["folders"] = (double)browser->folders.size();
    browser.reset();
    s.pump();
}
BENCHMARK (browserRebuild)->Apply (overLibraries);

void presetMenu (benchmark::State& state)
{
    const auto bar = session().library ((int)state.range (0)).makeTopBar();
    for (auto _ : state)
    {
        auto menu = bar->presetBox.buildMenu();
        benchmark::DoNotOptimize (menu.getNumItems());
    }
}
BENCHMARK (presetMenu)->Apply (overLibraries);
} // namespace
