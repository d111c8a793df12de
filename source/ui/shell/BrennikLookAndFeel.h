#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk::ui
{
// Where the parts of a toggle switch go inside a button's local bounds.
struct ToggleLayout
{
    bool drawn = false; // false: neither switch nor text is drawn
    juce::Rectangle<float> track;
    juce::Rectangle<float> knob;
    juce::Rectangle<float> textArea;
    bool drawsText = false;
};

ToggleLayout toggleLayout (juce::Rectangle<float> localBounds, bool on);

// The measures of a rotary knob drawn into (x, y, width, height).
struct KnobLayout
{
    juce::Rectangle<float> bounds;
    juce::Point<float> centre;
    float radius = 0.0f;
    bool drawn = false;
    float bodyRadius = 0.0f;
    bool drawsBody = false;
    float pointerWidth = 0.0f;
    float dotRadius = 0.0f;
};

KnobLayout knobLayout (int x, int y, int width, int height);

// One tick per position on a stepped knob of 2 to 17 positions, otherwise 11.
int knobTickCount (double minimum, double maximum, double interval);

// A range that runs clearly below and above zero: its fills start at the centre.
bool isBipolarRange (double minimum, double maximum);

// The angles the value arc spans, smaller first.
juce::Range<float> valueArcAngles (float startAngle, float endAngle, float proportion, bool bipolar);

// The framework's tooltip rectangle grown for the padding the tooltip draws.
juce::Rectangle<int> grownTooltipBounds (juce::Rectangle<int> frameworkBounds);

// Marks a component as a dialog: its buttons show where the keyboard focus is.
void markAsDialog (juce::Component& dialog);

// Whether the look draws a focus ring on this button now: it has the keyboard focus and lies in a
// dialog or a message box, where Return (or space) presses it.
bool showsFocusRing (const juce::Button& button);

class BrennikLookAndFeel : public juce::LookAndFeel_V4
{
public:
    BrennikLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    // A text button's text is never squeezed: a text too wide for the button first takes the room
    // of the side indents, then is set smaller, down to 12 px, then wrapped onto a second line,
    // and only then cut short. A symbol or a word of up to three characters is never cut: it is
    // set smaller still.
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    // A label that must not be squeezed (minimum horizontal scale 1) is wrapped word by word; a
    // combo box's text stays on one line and ends in an ellipsis when too long; every label shows
    // a stand-in for the characters its font lacks.
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // Message boxes: made in this look, drawn as the editor's cards.
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    // The warning, information or question mark of a message box: inside `area`, never past it.
    static juce::Rectangle<float> alertIconArea (juce::Rectangle<int> boxBounds);
};
} // namespace vesk::ui
