#pragma once

#include "support/GestureCounter.h"
#include "ui/UiTestSupport.h"

#include "processor/BrennikProcessor.h"
#include "ui/panels/EffectsBarComponent.h"
#include "ui/panels/ModulationBarComponent.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>
#include <map>
#include <stdexcept>

namespace vesk
{
// Reaches the bars' private timer tick.
struct BarTestAccess
{
    template <typename Bar> static void tick (Bar& bar) { bar.timerCallback(); }
    template <typename Bar> static int timerInterval (Bar& bar)
    {
        return bar.isTimerRunning() ? bar.getTimerInterval() : 0;
    }
};
} // namespace vesk

namespace bartest
{
using testsupport::GestureCounter;

// A bare X server (xvfb-run without a window manager) has not interned the window-manager atoms
// that the framework only looks up, and setting a window property by a missing atom is a fatal
// X error. Intern them before the framework opens its display; the connection stays open so the
// server does not reset and forget them.
inline bool internWindowManagerAtoms()
{
    auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;
    using OpenDisplay = void* (*)(const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
    void* display = openDisplay != nullptr && internAtom != nullptr ? openDisplay (nullptr) : nullptr;
    if (display == nullptr)
        return false;
    for (const auto* name :
         {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
          "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
        internAtom (display, name, 0);
    return true;
}

inline const bool windowManagerAtomsInterned = internWindowManagerAtoms();

// Puts a component on the desktop of the test's X server and feeds it mouse input through its
// window, so presses go through the same hit testing as a user's. Positions are the component's own.
class DesktopWindow
{
public:
    DesktopWindow (juce::Component& c, int width, int height)
        : component (c)
    {
        // Out of the way of the hosted editors, which sit at the top left and take XTEST clicks.
        component.setBounds (2600, 2100, width, height);
        component.addToDesktop (0);
        component.setVisible (true);
    }
    ~DesktopWindow() { component.removeFromDesktop(); }

    void press (juce::Point<int> at) { send (at, juce::ModifierKeys::leftButtonModifier); }
    void drag (juce::Point<int> to) { send (to, juce::ModifierKeys::leftButtonModifier); }
    void release (juce::Point<int> at) { send (at, {}); }
    void click (juce::Point<int> at)
    {
        press (at);
        release (at);
    }
    // A press, a drag in small steps and a release.
    void dragBy (juce::Point<int> from, juce::Point<int> delta, int steps = 10)
    {
        press (from);
        for (int i = 1; i <= steps; ++i)
            drag (from + delta * i / steps);
        release (from + delta);
    }

private:
    void send (juce::Point<int> at, juce::ModifierKeys mods)
    {
        // Far apart in time, so no two presses make a double click.
        time += 1000;
        component.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                                               juce::MouseInputSource::defaultPressure,
                                               juce::MouseInputSource::defaultOrientation, time);
    }

    juce::Component& component;
    juce::int64 time = juce::Time::currentTimeMillis();
};

// Every parameter's value, to tell what a gesture changed.
inline std::map<juce::String, float> parameterValues (BrennikProcessor& processor)
{
    std::map<juce::String, float> values;
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            values[withId->paramID] = parameter->getValue();
    return values;
}

// Ids of the parameters whose value differs between two readings.
inline juce::StringArray changedParameters (const std::map<juce::String, float>& before,
                                            const std::map<juce::String, float>& after)
{
    juce::StringArray changed;
    for (const auto& [id, value] : after)
        if (before.at (id) != value)
            changed.add (id);
    return changed;
}

// The child whose tooltip is `tooltip`, of the given type.
template <typename Type> Type& childWithTooltip (juce::Component& parent, const juce::String& tooltip)
{
    for (auto* child : parent.getChildren())
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (child))
            if (client->getTooltip() == tooltip)
                if (auto* typed = dynamic_cast<Type*> (child))
                    return *typed;
    throw std::runtime_error ("no child with the tooltip " + tooltip.toStdString());
}

// The caption added right after a control.
inline juce::Label& captionOf (juce::Component& parent, juce::Component& control)
{
    const auto index = parent.getIndexOfChildComponent (&control);
    if (auto* label = dynamic_cast<juce::Label*> (parent.getChildComponent (index + 1)))
        return *label;
    throw std::runtime_error ("no caption after the control " + control.getTitle().toStdString());
}

using uitest::setParameter;

// One control's expected place in a bar: its rectangle and its caption's (empty: none), both
// relative to the left edge of its section.
struct Place
{
    const char* tooltip;
    int section;
    juce::Rectangle<int> control, caption;
};

inline void expectPlaces (juce::Component& bar, int sectionWidth, std::initializer_list<Place> places)
{
    for (const auto& place : places)
    {
        auto& control = childWithTooltip<juce::Component> (bar, place.tooltip);
        const auto dx = place.section * sectionWidth;
        EXPECT_EQ (control.getBounds(), place.control.translated (dx, 0)) << place.tooltip;
        if (!place.caption.isEmpty())
        {
            EXPECT_EQ (captionOf (bar, control).getBounds(), place.caption.translated (dx, 0)) << place.tooltip;
        }
    }
}

// Each box lists exactly its parameter's choices, item id = choice index + 1.
inline void expectBoxesListChoices (juce::Component& bar, BrennikProcessor& processor,
                                    std::initializer_list<std::pair<const char*, const char*>> idsAndTooltips)
{
    for (const auto& [id, tooltip] : idsAndTooltips)
    {
        auto& box = childWithTooltip<juce::ComboBox> (bar, tooltip);
        const auto& choices = dynamic_cast<juce::AudioParameterChoice&> (*processor.apvts.getParameter (id)).choices;
        ASSERT_EQ (box.getNumItems(), choices.size()) << id;
        for (int i = 0; i < choices.size(); ++i)
        {
            EXPECT_EQ (box.getItemText (i), choices[i]) << id;
            EXPECT_EQ (box.getItemId (i), i + 1) << id;
        }
    }
}

inline float plainValue (BrennikProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

inline bool colourNear (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    const auto near = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs (int (a) - int (b)) <= tolerance; };
    return near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen()) &&
           near (actual.getBlue(), expected.getBlue());
}
} // namespace bartest
