#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk::ui
{
// What the crash-report offer and the consent prompt share: a darkened editor with a centred card
// holding a title, a paragraph and a row of buttons. A button reports its choice word and, unless
// the card stays, then asks its owner to remove the card. The card handles no keys, swallows clicks
// and never takes the keyboard focus.
class PromptCard : public juce::Component
{
public:
    PromptCard (juce::String title, const juce::String& paragraph, int cardHeight,
                std::function<void (const juce::String&)> onChoice, std::function<void()> onDismiss);

    void paint (juce::Graphics&) override;

    // The card in the component at its present size.
    juce::Rectangle<int> cardBounds() const;
    // The paragraph and button column inside the card.
    juce::Rectangle<int> contentColumn() const;

    juce::String titleText;
    juce::Label bodyLabel;
    std::function<void (const juce::String&)> onChoice;
    std::function<void()> onDismiss;

protected:
    // Styles and adds a button that reports word; the card stays after it only when keepsCard.
    void addChoiceButton (juce::TextButton& button, const juce::String& word, bool primary, bool keepsCard = false);

private:
    const int cardHeight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PromptCard)
};
} // namespace vesk::ui
