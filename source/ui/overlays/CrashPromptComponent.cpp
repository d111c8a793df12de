/*
 * Builds a prompt card that offers the waiting crash reports, with a title worded for one report
 * or for several. Each of the four buttons is registered with PromptCard under its choice string.
 * resized lays them out in one row under the body text.
 */
#include "ui/overlays/CrashPromptComponent.h"

namespace vesk
{
namespace
{
juce::String crashTitle (int count)
{
    return count == 1 ? juce::String ("Brennik crashed last time")
                      : juce::String (count) + " crash reports are waiting";
}
} // namespace

CrashPromptComponent::CrashPromptComponent (int count, std::function<void (const juce::String&)> choice,
                                            std::function<void()> dismiss)
    : PromptCard (crashTitle (count),
                  "Sending the report helps us fix it. Reports contain the plugin version, your OS version, and a "
                  "stack trace of where the crash happened - no audio, no files, nothing personal.",
                  cardHeight, std::move (choice), std::move (dismiss))
{
    addChoiceButton (sendButton, "send", true);
    addChoiceButton (viewButton, "view", false, true);
    addChoiceButton (laterButton, "later", false);
    addChoiceButton (neverButton, "never", false);
}

// Send and View are placed from the left and Never and Not now from the right. take clamps each
// width to what is left in the row, so a narrow card shrinks the later buttons instead of
// overlapping them.
void CrashPromptComponent::resized()
{
    const auto card = cardBounds();
    auto column = contentColumn();
    bodyLabel.setBounds (column.getX(), card.getY() + 50, column.getWidth(), 76);

    juce::Rectangle<int> row (column.getX(), card.getY() + 136, column.getWidth(), 34);
    auto take = [&row] (bool fromLeft, int wanted)
    {
        const int w = juce::jmin (row.getWidth(), wanted);
        return fromLeft ? row.removeFromLeft (w) : row.removeFromRight (w);
    };
    sendButton.setBounds (take (true, 130));
    take (true, 8);
    viewButton.setBounds (take (true, 90));
    take (true, 8);
    neverButton.setBounds (take (false, 110));
    take (false, 8);
    laterButton.setBounds (take (false, 95));
}
} // namespace vesk
