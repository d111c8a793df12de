/*
 * Builds the shared prompt card: the constructor stores the title and callbacks and sets up the
 * paragraph label, subclasses add buttons through addChoiceButton and place them in their own
 * resized() with cardBounds() and contentColumn(), and paint() draws the dim, the card, an accent
 * strip and the title.
 */
#include "ui/overlays/PromptCard.h"

#include "ui/overlays/OverlayCard.h"
#include "ui/shell/BrennikUi.h"

namespace vesk::ui
{
PromptCard::PromptCard (juce::String title, const juce::String& paragraph, int height,
                        std::function<void (const juce::String&)> choice, std::function<void()> dismiss)
    : titleText (std::move (title))
    , onChoice (std::move (choice))
    , onDismiss (std::move (dismiss))
    , cardHeight (height)
{
    bodyLabel.setText (paragraph, juce::dontSendNotification);
    bodyLabel.setFont (labelFont (13.5f));
    bodyLabel.setColour (juce::Label::textColourId, Palette::textPrimary);
    bodyLabel.setJustificationType (juce::Justification::topLeft);
    // A scale of 1.0 stops the label from squeezing the paragraph's glyphs narrower to fit.
    bodyLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (bodyLabel);
    setWantsKeyboardFocus (false);
}

void PromptCard::addChoiceButton (juce::TextButton& button, const juce::String& word, bool primary, bool keepsCard)
{
    stylePromptButton (button, primary);
    button.onClick = [this, word, keepsCard]
    {
        // onChoice runs before onDismiss, since dismissing may remove the card; nothing here
        // touches the card afterwards.
        if (onChoice)
            onChoice (word);
        if (!keepsCard && onDismiss)
            onDismiss();
    };
    addAndMakeVisible (button);
}

juce::Rectangle<int> PromptCard::cardBounds() const
{
    // A 400-wide component gives a 352-wide card at x 24; the width stays between 0 and 520.
    const int w = juce::jmax (0, juce::jmin (getWidth() - 48, 520));
    return {(getWidth() - w) / 2, (getHeight() - cardHeight) / 2, w, cardHeight};
}

juce::Rectangle<int> PromptCard::contentColumn() const
{
    const auto card = cardBounds();
    return {card.getX() + 20, card.getY(), juce::jmax (card.getWidth() - 40, 0), card.getHeight()};
}

void PromptCard::paint (juce::Graphics& g)
{
    const auto card = cardBounds();
    paintOverlayCard (g, getLocalBounds(), card);
    g.setColour (Palette::primary);
    g.fillRect (card.getX() + 1, card.getY() + 1, card.getWidth() - 2, 2);
    g.setColour (Palette::textPrimary);
    g.setFont (displayFont (15.0f));
    g.drawText (titleText, card.getX() + 20, card.getY() + 20, card.getWidth() - 40, 20,
                juce::Justification::centredLeft, true);
}
} // namespace vesk::ui
