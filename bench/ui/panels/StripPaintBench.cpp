#include "processor/BrennikProcessor.h"
#include "ui/panels/ChannelStripComponent.h"
#include "ui/shell/BrennikLookAndFeel.h"

#include <benchmark/benchmark.h>

namespace vesk
{
struct ChannelStripComponentTestAccess
{
    static void tick (ChannelStripComponent& s) { s.timerCallback(); }
};
} // namespace vesk

namespace
{
// A pulse strip at its size in the default window with the VRC6 strips shown, playing, with
// the editor's look-and-feel.
struct PlayingStrip
{
    PlayingStrip()
    {
        parent.setLookAndFeel (&lookAndFeel);
        parent.setSize (155, 374);
        parent.addAndMakeVisible (strip);
        strip.setBounds (0, 0, 155, 374);
        strip.setActivityFlag (&active);
        vesk::ChannelStripComponentTestAccess::tick (strip);
    }
    ~PlayingStrip() { parent.setLookAndFeel (nullptr); }

    // Paints what a repaint of `area` paints: the strip's own painting and its children there.
    void paint (juce::Rectangle<int> area)
    {
        juce::Graphics g (canvas);
        g.reduceClipRegion (area);
        strip.paintEntireComponent (g, false);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    BrennikProcessor processor;
    vesk::ui::BrennikLookAndFeel lookAndFeel;
    juce::Component parent;
    std::atomic<bool> active{true};
    vesk::ChannelStripComponent strip{vesk::ChannelType::pulse1, processor.apvts};
    juce::Image canvas{juce::Image::ARGB, 155, 374, true};
};

// Argument 42: the band that a playing strip repaints 15 times a second for its lamp's glow.
// Argument 374: the whole strip, as when its activity changes or its details open.
void BM_StripPaint (benchmark::State& state)
{
    PlayingStrip s;
    const auto height = static_cast<int> (state.range (0));
    for (auto _ : state)
    {
        s.paint ({0, 0, 155, height});
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_StripPaint)->Arg (42)->Arg (374)->Unit (benchmark::kMicrosecond);
} // namespace
