/*
 * Gives the plug-in its own look: the constructor maps the framework's colour ids to the Palette,
 * and the overrides paint buttons, switch-style toggles, popup menus, combo boxes, labels, linear
 * and rotary sliders, tooltips and alert boxes. The geometry is worked out by free functions
 * (toggleLayout, knobLayout, knobTickCount, valueArcAngles, grownTooltipBounds, alertIconArea),
 * and the draw methods only paint what those return. A component tagged with markAsDialog, or any
 * AlertWindow, makes its focused buttons draw a focus ring; showsFocusRing finds the tag by
 * walking up the parents. Text is set with labelFont or displayFont and passed through
 * drawableText before it is measured or drawn.
 */
#include "ui/shell/BrennikLookAndFeel.h"

#include "ui/shell/BrennikUi.h"
#include "ui/shell/MessageBoxWindow.h"

#include <cmath>

namespace vesk::ui
{
namespace
{
// Height used for popup menu items, combo box text and labels still at the framework's font, so
// all three read at one size.
constexpr float menuTextHeight = 13.0f;

// The font a juce::Label has until it is given one.
constexpr float frameworkLabelHeight = 15.0f;

// Angle 0 points straight up, and larger angles turn clockwise on screen because y grows downward:
// angle 0 gives (cx, cy - radius), pi/2 gives (cx + radius, cy). The pointer's rotation in
// drawRotarySlider uses the same convention.
juce::Point<float> pointOnCircle (juce::Point<float> centre, float radius, float angle)
{
    return {centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle)};
}

// Curved joints and rounded caps, so the ends of the tick marks and of the track and value arcs
// are round.
void strokeRound (juce::Graphics& g, const juce::Path& path, float thickness)
{
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Like Rectangle::reduced, but the width and height stop at zero: a 1-pixel-wide rectangle reduced
// by 1 comes out 0 wide, not -1. The origin still moves by d.
juce::Rectangle<float> reducedNonNegative (juce::Rectangle<float> r, float d)
{
    return {r.getX() + d, r.getY() + d, juce::jmax (0.0f, r.getWidth() - 2 * d),
            juce::jmax (0.0f, r.getHeight() - 2 * d)};
}

// Bipolar only when the range reaches past zero on both sides: -1..1 counts, 0..1 does not.
bool isBipolar (const juce::Slider& s)
{
    return isBipolarRange (s.getMinimum(), s.getMaximum());
}

// Property key that markAsDialog sets and showsFocusRing looks for on a button's ancestors.
const juce::Identifier dialogProperty ("brennikDialog");

// The keyboard focus ring: two pixels wide in the light text colour, on the button's edge.
void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize)
{
    g.setColour (Palette::secondary);
    g.drawRoundedRectangle (r, cornerSize, 2.0f);
}
} // namespace

// Tags a component so that focused buttons inside it draw the focus ring. Tagging it twice changes
// nothing.
void markAsDialog (juce::Component& dialog)
{
    dialog.getProperties().set (dialogProperty, true);
}

// A ring only when the button itself holds the focus (not merely a child) and an ancestor is an
// AlertWindow or carries the dialog tag. A focused button anywhere else draws none.
bool showsFocusRing (const juce::Button& button)
{
    if (!button.hasKeyboardFocus (false))
        return false;
    // Starts at the parent, so tagging the button itself has no effect.
    for (auto* c = button.getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::AlertWindow*> (c) != nullptr || c->getProperties().contains (dialogProperty))
            return true;
    return false;
}

// Worked example for 120 x 24 bounds: r = (2, 2, 116, 20), track 34 x 16 at (2, 4), knob diameter
// 12 at x = 22 when on or x = 4 when off, y = 6, and the text area runs from x = 44 and is 74
// wide.
ToggleLayout toggleLayout (juce::Rectangle<float> localBounds, bool on)
{
    ToggleLayout layout;
    const auto r = reducedNonNegative (localBounds, 2.0f);
    const auto trackWidth = juce::jmin (34.0f, r.getWidth() * 0.5f);
    const auto trackHeight = juce::jmin (18.0f, r.getHeight() - 4.0f);
    // Too small to draw: the track must be at least 8 px each way. That takes bounds of at least
    // 20 px wide (half of 16) and 16 px tall (20 - 4 is 8 only after 12 - 4 = 8). At 19 px wide
    // the layout stays undrawn.
    if (trackWidth < 8.0f || trackHeight < 8.0f)
        return layout;

    layout.drawn = true;
    layout.track = {r.getX(), r.getCentreY() - trackHeight / 2, trackWidth, trackHeight};
    const auto diameter = trackHeight - 4.0f;
    // The knob sits 2 px in from the track's right end when on and from its left end when off.
    const auto knobX = on ? layout.track.getRight() - 2.0f - diameter : layout.track.getX() + 2.0f;
    layout.knob = {knobX, layout.track.getY() + 2.0f, diameter, diameter};
    const auto textX = r.getX() + trackWidth + 8.0f;
    layout.textArea = {textX, r.getY(), juce::jmax (0.0f, r.getRight() - textX), r.getHeight()};
    // The text is skipped unless more than 4 px are left beside the track.
    layout.drawsText = layout.textArea.getWidth() > 4.0f;
    return layout;
}

// The knob gets a 4 px margin and a radius of half the smaller side. For 60 x 80 at (0, 0): bounds
// (4, 4, 52, 72), radius 26, centre (30, 40), body radius 20, pointer width 2.6, dot radius 1.82.
KnobLayout knobLayout (int x, int y, int width, int height)
{
    KnobLayout layout;
    layout.bounds = {static_cast<float> (x + 4), static_cast<float> (y + 4),
                     static_cast<float> (juce::jmax (0, width - 8)), static_cast<float> (juce::jmax (0, height - 8))};
    layout.radius = juce::jmin (layout.bounds.getWidth(), layout.bounds.getHeight()) / 2.0f;
    layout.centre = layout.bounds.getCentre();
    // A knob is drawn only when the smaller side is at least 20 px (radius 6 or more). Its body is
    // drawn only when the radius is above 9.
    layout.drawn = layout.radius >= 6.0f;
    layout.bodyRadius = layout.radius - 6.0f;
    layout.drawsBody = layout.bodyRadius > 3.0f;
    layout.pointerWidth = layout.radius * 0.1f;
    // The pointer is a tenth of the radius wide, but at least 2.5 px, so it stays visible on knobs
    // of radius 25 or less.
    if (layout.pointerWidth <= 2.5f)
        layout.pointerWidth = 2.5f;
    layout.dotRadius = juce::jmax (1.5f, 0.7f * layout.pointerWidth);
    return layout;
}

// One tick per step plus one for the end when the range divides into 1 to 16 steps: 0..4 with
// interval 1 gives 5 ticks. Otherwise, for 0..1 with interval 0.01 (100 steps) or a continuous
// slider (interval 0), the result is 11 ticks, ten divisions. The result is always at least 2.
int knobTickCount (double minimum, double maximum, double interval)
{
    if (interval > 0.0)
    {
        const auto steps = juce::roundToInt ((maximum - minimum) / interval);
        if (steps >= 1 && steps <= 16)
            return steps + 1;
    }
    return 11;
}

// The 0.001 margin keeps a range such as -0.0005..1 unipolar.
bool isBipolarRange (double minimum, double maximum)
{
    return minimum < -0.001 && maximum > 0.001;
}

// A unipolar arc runs from the start angle to the value; a bipolar arc runs from the middle angle
// to the value. min/max order the ends, so the arc always goes from the lower angle to the higher.
// With start -2.4, end 2.4 and proportion 0.25, the value is at -1.2, giving {-1.2, 0} bipolar and
// {-2.4, -1.2} unipolar.
juce::Range<float> valueArcAngles (float startAngle, float endAngle, float proportion, bool bipolar)
{
    const auto valueAngle = startAngle + proportion * (endAngle - startAngle);
    const auto from = bipolar ? startAngle + 0.5f * (endAngle - startAngle) : startAngle;
    return {juce::jmin (from, valueAngle), juce::jmax (from, valueAngle)};
}

// Grows the box by 4 px on the left and right and 2 px at the top and bottom, giving room for the
// 8 and 4 px insets drawTooltip leaves around the text.
juce::Rectangle<int> grownTooltipBounds (juce::Rectangle<int> r)
{
    return {r.getX() - 4, r.getY() - 2, juce::jmax (0, r.getWidth() + 8), juce::jmax (0, r.getHeight() + 4)};
}

// These ids are what findColour returns to the framework's own components and to the draw methods
// below. For example, drawLabel fills Label::backgroundColourId, which is set transparent here, so
// a label paints no background unless it is given one.
BrennikLookAndFeel::BrennikLookAndFeel()
{
    const auto clear = juce::Colours::transparentBlack;
    setColour (juce::ResizableWindow::backgroundColourId, Palette::background);
    setColour (juce::Slider::rotarySliderFillColourId, Palette::primary);
    setColour (juce::Slider::rotarySliderOutlineColourId, Palette::outline);
    setColour (juce::Slider::thumbColourId, Palette::secondary);
    setColour (juce::Slider::trackColourId, Palette::primary);
    setColour (juce::Slider::backgroundColourId, Palette::outlineDim);
    setColour (juce::Slider::textBoxTextColourId, Palette::textPrimary);
    setColour (juce::Slider::textBoxBackgroundColourId, clear);
    setColour (juce::Slider::textBoxOutlineColourId, clear);
    setColour (juce::Label::textColourId, Palette::textPrimary);
    setColour (juce::Label::backgroundColourId, clear);
    setColour (juce::ComboBox::backgroundColourId, Palette::surfaceHi);
    setColour (juce::ComboBox::outlineColourId, Palette::outline);
    setColour (juce::ComboBox::textColourId, Palette::textPrimary);
    setColour (juce::ComboBox::arrowColourId, Palette::primary);
    setColour (juce::ComboBox::focusedOutlineColourId, Palette::hot);
    setColour (juce::PopupMenu::backgroundColourId, Palette::surface);
    setColour (juce::PopupMenu::textColourId, Palette::textPrimary);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::primaryDim);
    setColour (juce::PopupMenu::highlightedTextColourId, Palette::textPrimary);
    setColour (juce::ToggleButton::textColourId, Palette::textPrimary);
    setColour (juce::ToggleButton::tickColourId, Palette::primary);
    setColour (juce::ToggleButton::tickDisabledColourId, Palette::textDim);
    setColour (juce::TextButton::buttonColourId, Palette::surfaceHi);
    setColour (juce::TextButton::buttonOnColourId, Palette::primaryDim);
    setColour (juce::TextButton::textColourOffId, Palette::textPrimary);
    setColour (juce::TextButton::textColourOnId, Palette::textPrimary);
    setColour (juce::TooltipWindow::backgroundColourId, Palette::surface);
    setColour (juce::TooltipWindow::textColourId, Palette::textPrimary);
    setColour (juce::TooltipWindow::outlineColourId, Palette::outline);
    setColour (juce::AlertWindow::backgroundColourId, Palette::surfaceElev);
    setColour (juce::AlertWindow::textColourId, Palette::textPrimary);
    setColour (juce::AlertWindow::outlineColourId, Palette::outline);
    setColour (juce::ScrollBar::thumbColourId, Palette::outline);
    setColour (juce::ScrollBar::trackColourId, clear);
    setColour (juce::TextEditor::backgroundColourId, Palette::background);
    setColour (juce::TextEditor::textColourId, Palette::textPrimary);
    setColour (juce::TextEditor::outlineColourId, Palette::outline);
    setColour (juce::TextEditor::focusedOutlineColourId, Palette::primary);
    // Drawn at 35% alpha so that selected text still shows through the highlight.
    setColour (juce::TextEditor::highlightColourId, Palette::primary.withAlpha (0.35f));
    setColour (juce::CaretComponent::caretColourId, Palette::textPrimary);

    // The framework's own file chooser, used where the desktop has none.
    setColour (juce::FileChooserDialogBox::titleTextColourId, Palette::textPrimary);
    setColour (juce::FileBrowserComponent::currentPathBoxBackgroundColourId, Palette::surfaceHi);
    setColour (juce::FileBrowserComponent::currentPathBoxTextColourId, Palette::textPrimary);
    setColour (juce::FileBrowserComponent::currentPathBoxArrowColourId, Palette::primary);
    setColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId, Palette::background);
    setColour (juce::FileBrowserComponent::filenameBoxTextColourId, Palette::textPrimary);
    setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, Palette::primaryDim);
    setColour (juce::DirectoryContentsDisplayComponent::textColourId, Palette::textPrimary);
    setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, Palette::textPrimary);
    setColour (juce::ListBox::backgroundColourId, Palette::background);
    setColour (juce::ListBox::outlineColourId, Palette::outline);
    setColour (juce::ListBox::textColourId, Palette::textPrimary);
}

// Pressed darkens by 0.3 and hover brightens by 0.1; pressed wins when both are true. The 1 px
// inset keeps the 1 px outline inside the button's bounds.
void BrennikLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                               const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted,
                                               bool shouldDrawButtonAsDown)
{
    auto colour = backgroundColour;
    if (shouldDrawButtonAsDown)
        colour = colour.darker (0.3f);
    else if (shouldDrawButtonAsHighlighted)
        colour = colour.brighter (0.1f);

    const auto r = reducedNonNegative (button.getLocalBounds().toFloat(), 1.0f);
    g.setColour (colour);
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
    // The ring is painted over the plain outline on the same rectangle.
    if (showsFocusRing (button))
        drawFocusRing (g, r, 4.0f);
}

// The highlight and pressed flags are ignored. Every position comes from toggleLayout, and nothing
// is painted when it reports undrawn.
void BrennikLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto on = button.getToggleState();
    const auto layout = toggleLayout (button.getLocalBounds().toFloat(), on);
    if (!layout.drawn)
        return;

    g.setColour (on ? Palette::primaryDim : Palette::outlineDim);
    g.fillRoundedRectangle (layout.track, layout.track.getHeight() / 2);
    g.setColour (on ? Palette::secondary : Palette::textSecondary);
    g.fillEllipse (layout.knob);
    if (showsFocusRing (button))
        drawFocusRing (g, layout.track.expanded (1.5f), layout.track.getHeight() / 2 + 1.5f);

    if (!layout.drawsText)
        return;
    const auto t = layout.textArea;
    // Rounded to whole pixels because drawFittedText takes an integer rectangle.
    const juce::Rectangle<int> textArea (juce::roundToInt (t.getX()), juce::roundToInt (t.getY()),
                                         juce::roundToInt (t.getWidth()), juce::roundToInt (t.getHeight()));
    g.setColour (Palette::textPrimary);
    g.setFont (labelFont (13.0f));
    g.drawFittedText (button.getButtonText(), textArea, juce::Justification::centredLeft, 1);
}

void BrennikLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    auto font = getTextButtonFont (button, button.getHeight());
    g.setColour (
        button
            .findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
            .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // The framework's indents.
    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    // With a 24 px tall button, cornerSize is 12, so the side indent is at most 2 + 12 / 2 = 8, or
    // 2 + 12 / 4 = 5 on a side connected to another button. Either is capped at 60% of the font
    // height.
    const int cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const juce::Rectangle<int> indented (leftIndent, yIndent, button.getWidth() - leftIndent - rightIndent,
                                         button.getHeight() - yIndent * 2);
    // All of the face inside the outline, for a text the indents leave too little room.
    const juce::Rectangle<int> face (2, yIndent, button.getWidth() - 4, button.getHeight() - yIndent * 2);
    // A button 4 px wide or less, or with no height left after the indents, draws no text.
    if (face.getWidth() <= 0 || face.getHeight() <= 0)
        return;

    const auto text = drawableText (font, button.getButtonText());
    const auto fits = [&text] (const juce::Font& f, juce::Rectangle<int> area)
    { return f.getStringWidthFloat (text) <= (float)area.getWidth(); };
    // First try: the button's own font, in the indented area, on one line. Only the width is
    // tested, because drawFittedText handles the height.
    if (indented.getWidth() > 0 && fits (font, indented))
    {
        g.setFont (font);
        g.drawFittedText (text, indented, juce::Justification::centred, 1, 1.0f);
        return;
    }

    constexpr float smallest = 12.0f;
    // Otherwise the font shrinks in 0.5 px steps (for example 15, 14.5 and so on) until the text
    // fits the wider face or reaches 12 px.
    while (!fits (font, face) && font.getHeight() > smallest)
        font = font.withHeight (juce::jmax (smallest, font.getHeight() - 0.5f));
    const bool oneLine = fits (font, face);
    // Two lines are tried only when one line failed even at 12 px and two font heights fit the
    // face's height.
    const bool twoLines = !oneLine && 2.0f * font.getHeight() <= (float)face.getHeight();
    // A symbol or a short word is never cut to an ellipsis: it is set smaller still until it fits.
    if (!oneLine && !twoLines && text.trim().length() <= 3)
    {
        constexpr float tiniest = 7.0f;
        while (!fits (font, face) && font.getHeight() > tiniest)
            font = font.withHeight (juce::jmax (tiniest, font.getHeight() - 0.5f));
        g.setFont (font);
        g.drawText (text, face, juce::Justification::centred, false);
        return;
    }
    g.setFont (font);
    // A minimum horizontal scale of 1.0 stops drawFittedText from squashing the letters, so longer
    // text that still doesn't fit wraps to the allowed lines or is cut with an ellipsis.
    g.drawFittedText (text, face, juce::Justification::centred, twoLines ? 2 : 1, 1.0f);
}

// A flat fill with a 1 px outline around the whole menu.
void BrennikLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (Palette::surface);
    g.setColour (Palette::outline);
    g.drawRect (0, 0, width, height, 1);
}

// The shortcut text, icon and text colour arguments are ignored. A separator is a 1 px line on the
// item's bottom row, inset 6 px from each side.
void BrennikLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                            const juce::String& text, const juce::String&, const juce::Drawable*,
                                            const juce::Colour*)
{
    if (isSeparator)
    {
        g.setColour (Palette::outline);
        g.fillRect (area.getX() + 6, area.getBottom() - 1, juce::jmax (0, area.getWidth() - 12), 1);
        return;
    }

    // Only enabled items light up under the mouse, so a disabled item never looks selectable.
    if (isHighlighted && isActive)
    {
        g.setColour (Palette::primaryDim);
        g.fillRect (area);
    }

    const juce::Rectangle<int> r (area.getX() + 10, area.getY(), juce::jmax (0, area.getWidth() - 20),
                                  area.getHeight());
    // The 14 px tick column is reserved whether or not the item is ticked, so every label starts
    // at the same x. A tick is an 8 px dot centred in that column.
    const auto tickWidth = juce::jmin (14, r.getWidth());
    if (isTicked)
    {
        const auto centreX = static_cast<float> (r.getX()) + static_cast<float> (tickWidth) / 2.0f;
        const auto centreY = static_cast<float> (area.getCentreY());
        g.setColour (Palette::secondary);
        g.fillEllipse (centreX - 4.0f, centreY - 4.0f, 8.0f, 8.0f);
    }

    g.setColour (isActive ? Palette::textPrimary : Palette::textDim);
    const auto font = labelFont (menuTextHeight);
    g.setFont (font);
    auto textArea = r.withTrimmedLeft (tickWidth);
    // The submenu arrow is drawn only when more than 12 px of text area remain. It takes 10 px off
    // the right, so the text stops before it.
    if (hasSubMenu && textArea.getWidth() > 12)
    {
        // A right-pointing arrow at the item's right edge.
        const auto arrow = textArea.removeFromRight (10).toFloat();
        const auto cx = arrow.getCentreX();
        const auto cy = static_cast<float> (area.getCentreY());
        juce::Path p;
        p.addTriangle (cx - 2.5f, cy - 4.0f, cx - 2.5f, cy + 4.0f, cx + 2.5f, cy);
        g.fillPath (p);
    }
    g.drawFittedText (drawableText (font, text), textArea, juce::Justification::centredLeft, 1);
}

// The framework also measures menu items with this font, so the measured sizes match the 13 px
// text drawItem draws.
juce::Font BrennikLookAndFeel::getPopupMenuFont()
{
    return labelFont (menuTextHeight);
}

// The pressed flag and the button-area arguments are ignored. The outline switches to the hot
// colour while the box has the keyboard focus, and the arrow sits 16 px in from the inner right
// edge.
void BrennikLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                       juce::ComboBox& box)
{
    const juce::Rectangle<float> r (1.0f, 1.0f, static_cast<float> (juce::jmax (0, width - 2)),
                                    static_cast<float> (juce::jmax (0, height - 2)));
    g.setColour (Palette::surfaceHi);
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (box.hasKeyboardFocus (false) ? Palette::hot : Palette::outline);
    g.drawRoundedRectangle (r, 6.0f, 1.0f);

    const auto ax = r.getRight() - 16.0f;
    const auto cy = r.getCentreY();
    juce::Path arrow;
    // A downward triangle 6 px wide and 5.4 px tall.
    arrow.addTriangle (ax, cy - 2.4f, ax + 6.0f, cy - 2.4f, ax + 3.0f, cy + 3.0f);
    g.setColour (Palette::primary);
    g.fillPath (arrow);
}

juce::Font BrennikLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return labelFont (menuTextHeight);
}

// The text label starts 10 px in from the left and ends 14 px before the right edge. drawLabel
// sees its ComboBox parent and cuts long text with an ellipsis.
void BrennikLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (10, 1, box.getWidth() - 24, box.getHeight() - 2);
    label.setFont (labelFont (menuTextHeight));
}

// Font equality compares more than the height, so a 15 px label in another typeface or style keeps
// its own font.
juce::Font BrennikLookAndFeel::getLabelFont (juce::Label& label)
{
    // A label left at the framework's own font gets the editor's; one given a font keeps it.
    const auto own = label.getFont();
    return own == juce::Font (frameworkLabelHeight) ? labelFont (menuTextHeight) : own;
}

// While a label is being edited, the framework draws it, so its text editor behaves as usual.
// Otherwise the text is drawn one of three ways: for a combo box, on one line with an ellipsis;
// for a label that allows squashing, fitted to the line count; for any other label, wrapped with
// drawWrappedText. The outline is drawn last.
void BrennikLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    if (label.isBeingEdited())
    {
        LookAndFeel_V4::drawLabel (g, label);
        return;
    }
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    const auto font = getLabelFont (label);
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    const float alpha = label.isEnabled() ? 1.0f : 0.5f;
    const auto colour = label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha);
    const auto text = drawableText (font, label.getText());
    // The number of whole font heights that fit in the area, at least 1: an area 40 px tall with a
    // 13 px font allows 3 lines.
    const int lines = juce::jmax (1, (int)((float)area.getHeight() / font.getHeight()));
    if (dynamic_cast<juce::ComboBox*> (label.getParentComponent()) != nullptr)
    {
        // A combo box's text keeps its letters' width and stops short of the arrow with an ellipsis.
        g.setColour (colour);
        g.setFont (font);
        g.drawText (text, area, label.getJustificationType(), true);
    }
    else if (label.getMinimumHorizontalScale() < 1.0f)
    {
        g.setColour (colour);
        g.setFont (font);
        g.drawFittedText (text, area, label.getJustificationType(), lines, label.getMinimumHorizontalScale());
    }
    else
    {
        drawWrappedText (g, text, font, colour, area.toFloat(), label.getJustificationType(), lines);
    }
    g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (label.getLocalBounds());
}

// The min and max positions of two-value sliders are ignored. The bar styles fill from the left,
// or from the bottom for the vertical bar, up to sliderPos. The other styles draw a 4 px track, a
// fill and a round thumb.
void BrennikLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float, float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto fx = static_cast<float> (x);
    const auto fy = static_cast<float> (y);
    const auto fw = static_cast<float> (width);
    const auto fh = static_cast<float> (height);
    const auto fill = slider.isEnabled() ? Palette::primary : Palette::primaryDim;

    if (style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical)
    {
        g.setColour (Palette::surface);
        g.fillRoundedRectangle (fx, fy, fw, fh, 4.0f);
        g.setColour (fill);
        if (style == juce::Slider::LinearBar)
            g.fillRoundedRectangle (fx, fy, sliderPos - fx, fh, 4.0f);
        else
            g.fillRoundedRectangle (fx, sliderPos, fw, juce::jmax (0.0f, fy + fh - sliderPos), 4.0f);
        return;
    }

    const auto bipolar = isBipolar (slider);
    if (style == juce::Slider::LinearVertical)
    {
        const auto cx = fx + fw / 2;
        const juce::Rectangle<float> track (cx - 2, fy, 4, fh);
        g.setColour (Palette::outlineDim);
        g.fillRoundedRectangle (track, 2.0f);
        // Unipolar fills grow from the bottom, because higher values have smaller y. Bipolar fills
        // grow from the track's middle. jmin and abs let the fill run either up or down: on a
        // track from y 0 to 100, a bipolar slider at sliderPos 30 fills from y 30 with height 20.
        const auto start = bipolar ? track.getCentreY() : fy + fh;
        g.setColour (fill);
        g.fillRoundedRectangle (cx - 2, juce::jmin (start, sliderPos), 4, std::abs (sliderPos - start), 2.0f);
        g.setColour (Palette::secondary);
        g.fillEllipse (cx - 6, sliderPos - 6, 12, 12);
        return;
    }

    const auto cy = fy + fh / 2;
    g.setColour (Palette::outlineDim);
    g.fillRoundedRectangle (fx, cy - 2, fw, 4, 2.0f);
    // A horizontal bipolar fill starts at the track's middle, so a negative value fills to the
    // left of it. The thumb is a 16 px circle; the vertical style uses a 12 px one.
    const auto start = bipolar ? fx + fw / 2 : fx;
    g.setColour (fill);
    g.fillRoundedRectangle (juce::jmin (start, sliderPos), cy - 2, std::abs (sliderPos - start), 4, 2.0f);
    g.setColour (Palette::secondary);
    g.fillEllipse (sliderPos - 8, cy - 8, 16, 16);
}

// Painted back to front: ticks, track arc, hover glow, value arc, body, pointer, dot and centre
// cap. Each layer covers the ones before it.
void BrennikLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                           juce::Slider& slider)
{
    const auto k = knobLayout (x, y, width, height);
    if (!k.drawn)
        return;

    const auto r = k.radius;
    const auto c = k.centre;
    const auto bipolar = isBipolar (slider);
    const auto enabled = slider.isEnabled();
    const auto hover = slider.isMouseOverOrDragging();
    const auto valueAngle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    // The ticks lie apart, so stroking the plain ones as one path paints what stroking each does.
    const auto ticks = knobTickCount (slider.getMinimum(), slider.getMaximum(), slider.getInterval());
    juce::Path plainTicks, centreTick;
    for (int i = 0; i < ticks; ++i)
    {
        // t runs from 0 to 1. knobTickCount never returns fewer than 2, so ticks - 1 is never
        // zero.
        const auto t = static_cast<float> (i) / static_cast<float> (ticks - 1);
        const auto a = rotaryStartAngle + t * (rotaryEndAngle - rotaryStartAngle);
        // Only a bipolar knob with an odd tick count gets a centre tick: with 11 ticks, i = 5
        // lands on t = 0.5. With 4 ticks no tick does, centreTick stays empty and is not stroked.
        auto& tick = bipolar && std::abs (t - 0.5f) < 0.001f ? centreTick : plainTicks;
        tick.startNewSubPath (pointOnCircle (c, r - 1.0f, a));
        // Each tick runs from 1 px inside the radius to 1.5 px outside it, within the 4 px margin
        // knobLayout leaves.
        tick.lineTo (pointOnCircle (c, r + 1.5f, a));
    }
    g.setColour (Palette::outline.withAlpha (0.55f));
    strokeRound (g, plainTicks, 0.9f);
    if (!centreTick.isEmpty())
    {
        g.setColour (Palette::secondary.withAlpha (0.7f));
        strokeRound (g, centreTick, 1.4f);
    }

    // The track and value arcs sit 2.5 px inside the tick radius, so they don't cover the ticks.
    const auto ra = r - 2.5f;
    juce::Path track;
    track.addCentredArc (c.x, c.y, ra, ra, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (Palette::outline);
    strokeRound (g, track, 2.5f);

    const auto arc = valueArcAngles (rotaryStartAngle, rotaryEndAngle, sliderPosProportional, bipolar);
    juce::Path value;
    value.addCentredArc (c.x, c.y, ra, ra, 0.0f, arc.getStart(), arc.getEnd(), true);
    const auto valueColour = enabled ? Palette::primary : Palette::primaryDim;
    // The glow is a wider translucent stroke under the value arc, drawn only for an enabled knob
    // under the mouse or being dragged.
    if (hover && enabled)
    {
        g.setColour (Palette::hot.withAlpha (0.25f));
        strokeRound (g, value, 6.5f);
    }
    g.setColour (valueColour);
    strokeRound (g, value, hover ? 3.3f : 2.5f);

    const auto kr = k.bodyRadius;
    if (k.drawsBody)
    {
        // A radial gradient from a lighter point up and to the left of centre out to the lower
        // right, which shades the body as if lit from the upper left.
        g.setGradientFill (juce::ColourGradient (Palette::surfaceHi.brighter (0.05f), c.x - 0.35f * kr,
                                                 c.y - 0.35f * kr, Palette::surface.darker (0.25f), c.x + kr, c.y + kr,
                                                 true));
        g.fillEllipse (c.x - kr, c.y - kr, 2 * kr, 2 * kr);
        g.setColour (Palette::outlineDim.withAlpha (0.6f));
        g.drawEllipse (c.x - kr, c.y - kr, 2 * kr, 2 * kr, 0.8f);
    }

    const auto pw = k.pointerWidth;
    juce::Path pointer;
    // The pointer is built pointing straight up from the origin, starting 2 px inside the body's
    // top edge and 0.78 of its radius long. It is then rotated by the value angle and moved to the
    // centre. pointOnCircle uses the same angle convention, so the dot at kr - 4 lands on the
    // pointer.
    pointer.addRoundedRectangle (-pw / 2, 2 - kr, pw, 0.78f * kr, pw / 2);
    g.setColour (Palette::secondary);
    g.fillPath (pointer, juce::AffineTransform::rotation (valueAngle).translated (c.x, c.y));

    const auto dot = pointOnCircle (c, kr - 4.0f, valueAngle);
    const auto dr = k.dotRadius;
    g.setColour (enabled ? Palette::hot : Palette::primaryDim);
    g.fillEllipse (dot.x - dr, dot.y - dr, 2 * dr, 2 * dr);

    g.setColour (Palette::outline);
    g.fillEllipse (c.x - 2.5f, c.y - 2.5f, 5.0f, 5.0f);
}

juce::Rectangle<int> BrennikLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                           juce::Rectangle<int> parentArea)
{
    // The framework's box for the tip, grown by grownTooltipBounds.
    return grownTooltipBounds (LookAndFeel_V4::getTooltipBounds (tipText, screenPos, parentArea));
}

// The text uses a 12 px font, up to 4 lines, inset 8 px at the sides and 4 px at the top and
// bottom. The outline is offset half a pixel so that its 1 px line covers whole pixel rows.
void BrennikLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);
    g.setColour (Palette::surface.darker (0.25f));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.setColour (Palette::primary.withAlpha (0.55f));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1), juce::jmax (0.0f, h - 1), 4.0f, 1.0f);
    g.setColour (Palette::textPrimary);
    g.setFont (juce::Font (12.0f));
    g.drawFittedText (text, {8, 4, juce::jmax (0, width - 16), juce::jmax (0, height - 8)},
                      juce::Justification::centred, 4);
}

// Buttons and the results they return: with one button it returns 0 and answers both Escape and
// Return. With two, the first returns 1 on Return and the second returns 0 on Escape. Any other
// count takes the three-button path: 1 and 2 with no keys, and the third returns 0 on Escape.
juce::AlertWindow* BrennikLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                          const juce::String& button1, const juce::String& button2,
                                                          const juce::String& button3,
                                                          juce::MessageBoxIconType iconType, int numButtons,
                                                          juce::Component* associatedComponent)
{
    // Made empty, in this look, before the buttons measure themselves.
    auto* window = new MessageBoxWindow (title, message, iconType, associatedComponent);
    window->setLookAndFeel (this);
    if (numButtons == 1)
    {
        window->addButton (button1, 0, juce::KeyPress (juce::KeyPress::escapeKey),
                           juce::KeyPress (juce::KeyPress::returnKey));
        return window;
    }
    if (numButtons == 2)
    {
        window->addButton (button1, 1, juce::KeyPress (juce::KeyPress::returnKey));
        window->addButton (button2, 0, juce::KeyPress (juce::KeyPress::escapeKey));
        return window;
    }
    window->addButton (button1, 1);
    window->addButton (button2, 2);
    window->addButton (button3, 0, juce::KeyPress (juce::KeyPress::escapeKey));
    return window;
}

// A square 20 px in from the box's top-left corner, with side min(40, height - 32) and never
// negative: a box 100 px tall gets 40, a box 50 px tall gets 18.
juce::Rectangle<float> BrennikLookAndFeel::alertIconArea (juce::Rectangle<int> boxBounds)
{
    const auto side = static_cast<float> (juce::jmin (40, juce::jmax (0, boxBounds.getHeight() - 32)));
    return {static_cast<float> (boxBounds.getX() + 20), static_cast<float> (boxBounds.getY() + 20), side, side};
}

void BrennikLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                       const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    const auto bounds = alert.getLocalBounds().toFloat();
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 6.0f, 1.0f);
    g.setColour (Palette::primary);
    // A 3 px accent strip along the top edge, inset 6 px at each end so it clears the rounded
    // corners.
    g.fillRect (bounds.withHeight (3.0f).reduced (6.0f, 0.0f));

    int iconSpace = 0;
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        const auto icon = alertIconArea (alert.getLocalBounds());
        const bool warning = alert.getAlertType() == juce::MessageBoxIconType::WarningIcon;
        juce::Path shape;
        // A rounded triangle for a warning, a circle for every other icon. The mark is "!" for a
        // warning, "i" for info and "?" for any other type.
        if (warning)
        {
            shape.addTriangle (icon.getCentreX(), icon.getY() + 2.0f, icon.getRight() - 1.0f, icon.getBottom() - 3.0f,
                               icon.getX() + 1.0f, icon.getBottom() - 3.0f);
            shape = shape.createPathWithRoundedCorners (4.0f);
        }
        else
        {
            shape.addEllipse (icon.reduced (2.0f));
        }
        g.setColour (warning ? Palette::primary : Palette::surfaceHi);
        g.fillPath (shape);
        g.setColour (warning ? Palette::textPrimary : Palette::secondary);
        g.setFont (displayFont (icon.getHeight() * 0.5f));
        const auto mark = alert.getAlertType() == juce::MessageBoxIconType::WarningIcon ? "!"
                          : alert.getAlertType() == juce::MessageBoxIconType::InfoIcon  ? "i"
                                                                                        : "?";
        // For a warning, the mark is moved down by 22% of the icon height, into the triangle's
        // wider lower part.
        g.drawText (mark, icon.withTrimmedTop (warning ? icon.getHeight() * 0.22f : 0.0f), juce::Justification::centred,
                    false);
        // When an icon is drawn, the message moves 80 px to the right, and it is always moved 20
        // px down from the area it was given.
        iconSpace = 80;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    const juce::Rectangle<int> text (textArea.getX() + iconSpace, textArea.getY() + 20,
                                     juce::jmax (0, textArea.getWidth() - iconSpace), textArea.getHeight());
    textLayout.draw (g, text.toFloat());
}

// Alert windows use a 15 px display font for the title, a 14 px label font for the message (below)
// and a 13 px label font for their other text.
juce::Font BrennikLookAndFeel::getAlertWindowTitleFont()
{
    return displayFont (15.0f);
}

juce::Font BrennikLookAndFeel::getAlertWindowMessageFont()
{
    return labelFont (14.0f);
}

juce::Font BrennikLookAndFeel::getAlertWindowFont()
{
    return labelFont (13.0f);
}
} // namespace vesk::ui
