// What one 15 Hz tick of a bottom bar costs, painted by the software renderer at the editor's
// full size with the editor's look-and-feel: the whole bar, children included, as after a section
// was switched, and the idle tick that repaints only the glows of the lit lamps.
#include "processor/BrennikProcessor.h"
#include "ui/panels/BarSections.h"
#include "ui/panels/EffectsBarComponent.h"
#include "ui/panels/ModulationBarComponent.h"
#include "ui/shell/BrennikLookAndFeel.h"

#include <benchmark/benchmark.h>

namespace
{
void setParam (BrennikProcessor& p, const char* id, float plainValue)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

template <typename Bar>
void paintTicks (benchmark::State& state, std::initializer_list<const char*> switchedOn, bool idle)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    BrennikProcessor processor;
    for (const auto* id : switchedOn)
        setParam (processor, id, 1.0f);
    vesk::ui::BrennikLookAndFeel lookAndFeel;
    juce::Component editor;
    editor.setLookAndFeel (&lookAndFeel);
    Bar bar (processor.apvts);
    editor.addAndMakeVisible (bar);
    editor.setSize (1280, 180);
    bar.setBounds (editor.getLocalBounds());

    // The lit lamps' glow areas, as the idle tick asks for them.
    juce::RectangleList<int> glows;
    for (int i = 0; i < Bar::numSections; ++i)
        glows.add (vesk::ui::BarSections::glowArea (i, 1280, 180, Bar::numSections));
    juce::RectangleList<int> area (bar.getLocalBounds());
    if (idle)
        area = glows;

    juce::Image image (juce::Image::RGB, 1280, 180, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (area);
        bar.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (640, 90));
    }
    editor.setLookAndFeel (nullptr);
}

// Every section lit, so the idle tick repaints the most it ever does.
void EffectsBarWholeRepaint (benchmark::State& state)
{
    paintTicks<vesk::EffectsBarComponent> (state, {"bcEnabled", "dlEnabled"}, false);
}

void EffectsBarIdleTickAllLit (benchmark::State& state)
{
    paintTicks<vesk::EffectsBarComponent> (state, {"bcEnabled", "fltEnabled", "chEnabled", "dlEnabled", "rvEnabled"},
                                           true);
}

void ModulationBarWholeRepaint (benchmark::State& state)
{
    paintTicks<vesk::ModulationBarComponent> (state, {"lfoEnabled", "arpEnabled"}, false);
}

void ModulationBarIdleTickAllLit (benchmark::State& state)
{
    paintTicks<vesk::ModulationBarComponent> (state, {"lfoEnabled", "portaEnabled", "arpEnabled", "dpcmEnabled"}, true);
}
} // namespace

BENCHMARK (EffectsBarWholeRepaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (EffectsBarIdleTickAllLit)->Unit (benchmark::kMicrosecond);
BENCHMARK (ModulationBarWholeRepaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (ModulationBarIdleTickAllLit)->Unit (benchmark::kMicrosecond);
