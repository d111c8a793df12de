/*
 * Test helpers for the channel strip panel tests. ChannelStripComponentTestAccess reaches the
 * strip's controls and state directly. It can also run the strip's timer callback on demand.
 * RepaintRecorder logs every rectangle a component invalidates. HostLog counts the parameter
 * gestures and value changes the processor reports, keyed by parameter id. PanelWindow puts one
 * panel on the desktop and feeds it mouse events through its peer, with timestamps that only move
 * forward, so a test calls show() first and then the mouse helpers.
 */
#pragma once

#include "processor/BrennikProcessor.h"
#include "ui/panels/ChannelStripComponent.h"
#include "ui/shell/BrennikLookAndFeel.h"
#include "ui/shell/BrennikUi.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace vesk
{
// Reaches the strip's controls and its timer.
struct ChannelStripComponentTestAccess
{
    // Calls the timer callback directly, so a test can step the strip's animation one frame at a
    // time without waiting on a real timer.
    static void tick (ChannelStripComponent& s) { s.timerCallback(); }
    static bool expanded (const ChannelStripComponent& s) { return s.expanded; }
    static bool lastActive (const ChannelStripComponent& s) { return s.lastActive; }
    static bool headerHover (const ChannelStripComponent& s) { return s.headerHover; }
    static juce::Label& nameLabel (ChannelStripComponent& s) { return s.nameLabel; }
    static juce::ToggleButton& enableButton (ChannelStripComponent& s) { return s.enableButton; }
    static juce::TextButton& detailsButton (ChannelStripComponent& s) { return s.detailsButton; }
    static juce::ComboBox& choiceBox (ChannelStripComponent& s) { return s.choiceBox; }
    static juce::Slider& primaryKnob (ChannelStripComponent& s) { return s.primaryKnob; }
    static juce::Label& infoLabel (ChannelStripComponent& s) { return s.infoLabel; }
    static juce::Slider& volumeKnob (ChannelStripComponent& s) { return s.volumeKnob; }
    static juce::Label& volumeLabel (ChannelStripComponent& s) { return s.volumeLabel; }
    static juce::Slider& noisePeriodSlider (ChannelStripComponent& s) { return s.noisePeriodSlider; }
    static juce::Slider& transposeSlider (ChannelStripComponent& s) { return s.transposeSlider; }
    static juce::Slider& panKnob (ChannelStripComponent& s) { return s.panKnob; }
    static juce::Slider& mixSlider (ChannelStripComponent& s) { return s.mixSlider; }
    static juce::Slider& sweepShiftSlider (ChannelStripComponent& s) { return s.sweepShiftSlider; }

    // The noise's detail controls, top to bottom.
    static std::vector<juce::Component*> noiseDetails (ChannelStripComponent& s)
    {
        // Both detail lists begin with the same two buttons, so the noise list is a prefix of the
        // pulse list.
        return {&s.constVolButton, &s.envLoopButton};
    }

    // The pulse kinds' detail controls, top to bottom.
    static std::vector<juce::Component*> pulseDetails (ChannelStripComponent& s)
    {
        return {&s.constVolButton,    &s.envLoopButton,     &s.sweepButton,
                &s.sweepPeriodSlider, &s.sweepNegateButton, &s.sweepShiftSlider};
    }
};
} // namespace vesk

namespace striptest
{
using Access = vesk::ChannelStripComponentTestAccess;

// Records what a component asks to have repainted, in place of the framework's image cache.
class RepaintRecorder final : public juce::CachedComponentImage
{
public:
    // Holds the component by reference; the component owns the recorder, so the recorder never
    // outlives it.
    explicit RepaintRecorder (juce::Component& c)
        : owner (c)
    {
    }

    // Paints the whole component straight through every time instead of keeping a cached image, so
    // snapshots always show the current state.
    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, true); }
    // A full invalidation is logged as the owner's whole local bounds, so tests see one rectangle
    // per request, whether it was partial or full.
    bool invalidateAll() override
    {
        areas.push_back (owner.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return true;
    }
    void releaseResources() override {}

    juce::Component& owner;
    std::vector<juce::Rectangle<int>> areas;
};

// Installs a recorder on a shown component; the component owns it.
inline RepaintRecorder& recordRepaints (juce::Component& c)
{
    // The raw pointer is handed to the component, which takes ownership; the returned reference
    // lasts only as long as the component keeps this image installed.
    auto* recorder = new RepaintRecorder (c);
    c.setCachedComponentImage (recorder);
    recorder->areas.clear(); // installing it repaints once
    return *recorder;
}

// Counts the change gestures and value changes that reach the host, per parameter id.
class HostLog final : public juce::AudioProcessorListener
{
public:
    // Registers here and unregisters in the destructor, so a HostLog must not outlive the
    // processor it is given.
    explicit HostLog (BrennikProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~HostLog() override { processor.removeListener (this); }

    // Only the number of change calls is kept; the new value is ignored.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[idOf (index)]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        ++begins[idOf (index)];
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[idOf (index)]; }

    // Call after setting up a test, so the counts cover only the interaction under test.
    void clear()
    {
        changes.clear();
        begins.clear();
        ends.clear();
    }

    // Exactly this parameter changed, inside one begin and one end.
    void expectOneGestureOn (const juce::String& id) const
    {
        // The size checks allow only one distinct id per map, and the count checks require exactly
        // one begin and one end for that id. For example, two begins on the same id pass the size
        // check but fail the count.
        EXPECT_EQ (begins.size(), 1u) << id;
        EXPECT_EQ (ends.size(), 1u) << id;
        EXPECT_EQ (begins.count (id) ? begins.at (id) : 0, 1) << id;
        EXPECT_EQ (ends.count (id) ? ends.at (id) : 0, 1) << id;
        EXPECT_EQ (changes.size(), 1u) << id;
        // Uses at-least here, because a drag can send several value changes inside one gesture.
        EXPECT_GE (changes.count (id) ? changes.at (id) : 0, 1) << id;
    }

    void expectNothing() const
    {
        EXPECT_TRUE (changes.empty());
        EXPECT_TRUE (begins.empty());
        EXPECT_TRUE (ends.empty());
    }

    // Maps from parameter id to the number of callbacks of each kind.
    std::map<juce::String, int> changes, begins, ends;

private:
    // A parameter without an id falls back to its index as text, so it still gets its own key.
    juce::String idOf (int index) const
    {
        if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            return p->paramID;
        return juce::String (index);
    }

    BrennikProcessor& processor;
};

// A window painted like the editor's background, with the editor's look-and-feel, holding one
// panel; mouse input goes through its peer as the desktop's would.
class PanelWindow final : public juce::Component
{
public:
    PanelWindow() { setLookAndFeel (&lookAndFeel); }
    // Leaves the desktop first, then deletes the panels handed to hold(), and only then drops the
    // look-and-feel. This way no child is still pointing at it when the member is destroyed.
    ~PanelWindow() override
    {
        if (isOnDesktop())
            removeFromDesktop();
        deleteAllChildren();
        setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override { g.fillAll (vesk::ui::Palette::background); }

    // Takes ownership of the panel, which the destructor deletes. The window and panel get the
    // same size at the origin, so a point sent through the peer lands at the same coordinates in
    // the panel.
    template <typename Panel> Panel& hold (Panel* panel, int w, int h)
    {
        setSize (w, h);
        addAndMakeVisible (panel);
        panel->setBounds (0, 0, w, h);
        return *panel;
    }

    void show()
    {
        // Out of the way of the hosted editors, which sit at the top left and take XTEST clicks.
        setTopLeftPosition (2600, 2100);
        addToDesktop (0);
        setVisible (true);
    }

    // A move and a release are both sent with no button modifier; the button state is what
    // separates them.
    void move (juce::Point<float> p) { send (p, juce::ModifierKeys()); }
    void down (juce::Point<float> p, bool right = false)
    {
        send (p, juce::ModifierKeys (right ? juce::ModifierKeys::rightButtonModifier
                                           : juce::ModifierKeys::leftButtonModifier));
    }
    void up (juce::Point<float> p) { send (p, juce::ModifierKeys()); }

    void click (juce::Point<float> p, bool right = false)
    {
        move (p);
        down (p, right);
        up (p);
        time += 1000; // never a double click
    }

    // Sends intermediate points with the button held. For example, steps 10 from (0,0) to (100,0)
    // sends x = 10, 20, … 100, so the last step already reaches the target before the release.
    void drag (juce::Point<float> from, juce::Point<float> to, int steps = 10)
    {
        move (from);
        down (from);
        for (int i = 1; i <= steps; ++i)
            send (from + (to - from) * (static_cast<float> (i) / static_cast<float> (steps)),
                  juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
        up (to);
        time += 1000;
    }

    // Renders the window and its children at scale 1, independent of the desktop's scale.
    juce::Image snapshot() { return createComponentSnapshot (getLocalBounds(), true, 1.0f); }

private:
    // ASSERT_NE returns only from this function, so a missing peer fails the test, but the caller
    // keeps running.
    void send (juce::Point<float> p, juce::ModifierKeys mods)
    {
        auto* peer = getPeer();
        ASSERT_NE (peer, nullptr);
        // Each event is 20 ms after the previous one, so the framework always sees the events in
        // order.
        time += 20;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time);
    }

    vesk::ui::BrennikLookAndFeel lookAndFeel;
    juce::int64 time = juce::Time::currentTimeMillis();
};

// Compares red, green and blue within the tolerance and ignores alpha; the actual colour's text is
// shown on a failure.
inline void expectColourNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << actual.toDisplayString (true);
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << actual.toDisplayString (true);
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << actual.toDisplayString (true);
}
} // namespace striptest
