/*
 * Draws the caption in upper case in a top strip of at most 14 pixels, and resized places the
 * combo box 2 pixels below that strip.
 */
#include "ui/topbar/ChoiceControl.h"

#include "ui/shell/BrennikUi.h"

namespace vesk::ui
{
ChoiceControl::ChoiceControl (juce::String caption)
    : label (std::move (caption))
{
    addAndMakeVisible (box);
}

void ChoiceControl::resized()
{
    const int strip = juce::jmin (14, getHeight());
    // A 40-pixel control gets a box from y=16 that is 22 high. jmax keeps the height at 0 once the
    // control is under 18 pixels.
    box.setBounds (0, strip + 2, getWidth(), juce::jmax (0, getHeight() - strip - 4));
}

void ChoiceControl::paint (juce::Graphics& g)
{
    g.setColour (Palette::textSecondary);
    g.setFont (labelFont (11.0f));
    g.drawFittedText (label.toUpperCase(), 0, 0, getWidth(), juce::jmin (14, getHeight()),
                      juce::Justification::centredLeft, 1);
}
} // namespace vesk::ui
