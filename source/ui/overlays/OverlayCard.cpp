/*
 * Draws the shared dialog-card look and colours prompt buttons; both are stateless free functions,
 * so any overlay can call them from its own paint or constructor.
 */
#include "ui/overlays/OverlayCard.h"

#include "ui/shell/BrennikUi.h"

namespace vesk::ui
{
void paintOverlayCard (juce::Graphics& g, juce::Rectangle<int> area, juce::Rectangle<int> card)
{
    // The dim covers the whole area, card included, and comes first so the shadow and card land on
    // top.
    g.setColour (juce::Colours::black.withAlpha (0.62f));
    g.fillRect (area);
    juce::DropShadow (juce::Colours::black.withAlpha (0.55f), 24, {0, 8}).drawForRectangle (g, card);
    const auto cardF = card.toFloat();
    g.setColour (Palette::surfaceElev);
    g.fillRoundedRectangle (cardF, 3.0f);
    // Inset by half a pixel so the 1-pixel stroke falls on whole pixels inside the card; jmax
    // keeps the size from going negative.
    const auto outline =
        juce::Rectangle<float> (cardF.getX() + 0.5f, cardF.getY() + 0.5f, juce::jmax (0.0f, cardF.getWidth() - 1.0f),
                                juce::jmax (0.0f, cardF.getHeight() - 1.0f));
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (outline, 3.0f, 1.0f);
}

void stylePromptButton (juce::TextButton& button, bool primary)
{
    button.setColour (juce::TextButton::buttonColourId, primary ? Palette::primary : Palette::surface);
    button.setColour (juce::TextButton::buttonOnColourId,
                      primary ? Palette::primary.brighter (0.15f) : Palette::surfaceElev);
    button.setColour (juce::TextButton::textColourOffId, primary ? Palette::textPrimary : Palette::secondary);
    button.setColour (juce::TextButton::textColourOnId, Palette::textPrimary);
    button.setWantsKeyboardFocus (false);
    button.setMouseClickGrabsKeyboardFocus (false);
}
} // namespace vesk::ui
