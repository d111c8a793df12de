// The preset lists of the top bar and of the library browser over a user library sorted into many
// folders of one preset each (and every tenth preset a favourite): the top bar's preset lists, made
// when the editor opens and after every change to the library; a rebuild of the browser, after
// every change while it is open; and the preset menu built on each opening of the box. Each
// should grow with the library, not with the library times its folders.
#include "presets/PresetXml.h"
#include "processor/BrennikProcessor.h"
#include "ui/browser/PresetBrowser.h"
#include "ui/shell/BrennikLookAndFeel.h"
#include "ui/topbar/TopBarComponent.h"

#include "BenchSupport.h"
#include "FreshHome.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <map>
#include <memory>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// A processor whose library holds folders "Folder 00000", "Folder 00001", ... with one preset each.
// The files are written straight into a temporary folder, once, and read as a user's library is.
struct Library
{
    explicit Library (int folders)
    {
        appData.createDirectory();
        processor = std::make_unique<BrennikProcessor> (appData);
        auto& presets = processor->presetManager;

        auto preset = *presets.getPreset (0);
        const auto root = presets.getUserPresetDirectory();
        for (int i = 0; i < folders; ++i)
        {
            const auto number = juce::String (i).paddedLeft ('0', 5);
            const auto folder = root.getChildFile ("Folder " + number);
            folder.createDirectory();
            preset.name = "Sound " + number;
            juce::XmlElement xml ("BrennikPreset");
            vesk::writePresetXml (preset, xml);
            xml.writeTo (folder.getChildFile (preset.name + ".xml"));
        }
        presets.refreshUserPresets();

        for (int i = (int)presets.factoryCount; i < presets.getNumPresets(); i += 10)
            presets.favorites.add (presets.favoriteKey (i));
        presets.saveFavorites();
    }
    ~Library()
    {
        processor.reset();
        appData.deleteRecursively();
    }
    Library (const Library&) = delete;
    Library& operator= (const Library&) = delete;

    std::unique_ptr<vesk::TopBarComponent> makeTopBar() const
    {
        auto bar = std::make_unique<vesk::TopBarComponent> (*processor, processor->apvts);
        bar->setSize (1280, 132);
        return bar;
    }

    const juce::File appData = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getNonexistentChildFile ("brennik-folders", {}, false);
    std::unique_ptr<BrennikProcessor> processor;
};

struct Session
{
    Session() { useFreshHome(); }

    Library& library (int folders)
    {
        auto& library = libraries[folders];
        if (library == nullptr)
            library = std::make_unique<Library> (folders);
        return *library;
    }

    static void pump()
    {
        for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
    }

    juce::ScopedJuceInitialiser_GUI juce;
    vesk::ui::BrennikLookAndFeel look;
    std::map<int, std::unique_ptr<Library>> libraries;
};

Session& session()
{
    static Session s;
    return s;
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
