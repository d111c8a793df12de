// The library windows on a large library (the 126 factory presets and 1,000 user presets in 60
// groups): opening the preset browser, one search keystroke, a rebuild after a library change,
// building the preset menu, and the render behind a click on WAV for a pluck and for the drones.
#include "chipimport/WavExport.h"
#include "processor/BrennikProcessor.h"
#include "ui/browser/PresetBrowser.h"
#include "ui/shell/BrennikLookAndFeel.h"
#include "ui/topbar/TopBarComponent.h"

#include "FreshHome.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
constexpr int userPresets = 1000;
constexpr int groups = 60;

struct Session
{
    Session()
    {
        // The library lives below HOME: a fresh one, filled once.
        useFreshHome();
        processor = std::make_unique<BrennikProcessor>();
        fillLibrary();
    }

    // 30 groups with a sub-group each, the presets spread over them; written as files and read
    // once, as a user's library is.
    void fillLibrary()
    {
        auto& presets = processor->presetManager;
        presets.saveUserPreset ("Template", processor->apvts, &processor->stepData, {}, false);
        const auto templateIndex = presets.indexOfPreset ("Template", {});
        auto preset = *presets.getPreset (templateIndex);
        presets.deleteUserPreset (templateIndex);

        const auto root = presets.getUserPresetDirectory();
        for (int i = 0; i < userPresets; ++i)
        {
            const int g = i % groups;
            const juce::String group = "Bank " + juce::String (g / 2) + (g % 2 == 1 ? "/Sub" : "");
            preset.name = "User Sound " + juce::String (i);
            preset.group = group;
            const auto folder = root.getChildFile (group);
            folder.createDirectory();
            presets.savePresetToFile (preset, folder.getChildFile (preset.name + ".xml"));
        }
        presets.refreshUserPresets();
    }

    void pump()
    {
        for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
    }

    std::unique_ptr<vesk::PresetBrowser> makeBrowser()
    {
        auto browser = std::make_unique<vesk::PresetBrowser> (*processor, nullptr, nullptr, nullptr, nullptr);
        browser->setLookAndFeel (&look);
        browser->setSize (1280, 980);
        return browser;
    }

    void paint (juce::Component& c)
    {
        juce::Graphics g (image);
        c.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (640, 490));
    }

    juce::ScopedJuceInitialiser_GUI juce;
    vesk::ui::BrennikLookAndFeel look;
    std::unique_ptr<BrennikProcessor> processor;
    juce::Image image{juce::Image::ARGB, 1280, 980, true};
};

Session& session()
{
    static Session s;
    return s;
}

void browserOpen (benchmark::State& state)
{
    auto& s = session();
    state.counters["presets"] = s.processor->presetManager.getNumPresets();
    for (auto _ : state)
    {
        auto browser = s.makeBrowser();
        s.paint (*browser);
        browser.reset();
        s.pump();
    }
}
BENCHMARK (browserOpen)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

// One typed character in the search box over "All presets": the list is filtered, sorted and
// refilled, then the browser repaints.
void browserSearchKeystroke (benchmark::State& state)
{
    auto& s = session();
    auto browser = s.makeBrowser();
    const juce::StringArray texts{"u", "us", "use", "user 1", "user 12", "bank"};
    int k = 0;
    for (auto _ : state)
    {
        browser->searchBox.setText (texts[k++ % texts.size()], false);
        browser->refreshPresetList();
        s.paint (*browser);
        s.pump();
    }
}
BENCHMARK (browserSearchKeystroke)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

void browserRebuild (benchmark::State& state)
{
    auto& s = session();
    auto browser = s.makeBrowser();
    for (auto _ : state)
    {
        browser->rebuild();
        s.pump();
    }
}
BENCHMARK (browserRebuild)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

void presetMenu (benchmark::State& state)
{
    auto& s = session();
    vesk::TopBarComponent bar (*s.processor, s.processor->apvts);
    bar.setSize (1280, 132);
    for (auto _ : state)
    {
        auto menu = bar.presetBox.buildMenu();
        benchmark::DoNotOptimize (menu.getNumItems());
    }
}
BENCHMARK (presetMenu)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

// The render a click on WAV makes, for one factory preset by name.
void wavClick (benchmark::State& state, const char* presetName)
{
    auto& s = session();
    auto& presets = s.processor->presetManager;
    for (int i = 0; i < (int)presets.factoryCount; ++i)
        if (presets.getPresetName (i) == presetName)
            s.processor->setCurrentProgram (i);
    for (auto _ : state)
    {
        const auto file = vesk::renderPatchToWav (*s.processor, "Brennik " + juce::String (presetName));
        benchmark::DoNotOptimize (file.getSize());
    }
}
BENCHMARK_CAPTURE (wavClick, pluck, "Pluck Synth")->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK_CAPTURE (wavClick, bubblegumPluck, "Bubblegum Pluck")->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK_CAPTURE (wavClick, sciFiDrone, "Sci-Fi Drone")->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (wavClick, ambientDrone, "Ambient Drone")->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace
