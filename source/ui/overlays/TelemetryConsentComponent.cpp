/*
 * Fills the prompt card with the usage-data question and two buttons reporting "yes" or "no", both
 * of which dismiss the card.
 */
#include "ui/overlays/TelemetryConsentComponent.h"

namespace vesk
{
const char* const TelemetryConsentComponent::paragraph =
    "Brennik can send anonymous usage data - the app version, your operating system, your host's name, the "
    "plug-in format and a random install id, nothing personal, and no project or audio data - to help decide "
    "what to build next. You can change this anytime in the Help menu.";

TelemetryConsentComponent::TelemetryConsentComponent (std::function<void (const juce::String&)> choice,
                                                      std::function<void()> dismiss)
    : PromptCard ("Help improve Brennik?", paragraph, cardHeight, std::move (choice), std::move (dismiss))
{
    addChoiceButton (yesButton, "yes", true);
    addChoiceButton (noButton, "no", false);
}

void TelemetryConsentComponent::resized()
{
    const auto card = cardBounds();
    auto column = contentColumn();
    bodyLabel.setBounds (column.getX(), card.getY() + 50, column.getWidth(), paragraphHeight);

    // The paragraph spans 50 to 138 below the card top; this 34-pixel row ends at 180, inside the
    // 200-pixel card. Each button width is clamped to what is left of the row, so a narrow column
    // shrinks them.
    juce::Rectangle<int> row (column.getX(), card.getY() + 146, column.getWidth(), 34);
    yesButton.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), 170)));
    row.removeFromLeft (juce::jmin (row.getWidth(), 8));
    noButton.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), 120)));
}
} // namespace vesk
