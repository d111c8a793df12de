#pragma once

#include "ui/overlays/PromptCard.h"

namespace vesk
{
// Offers to send the crash reports waiting in the crash folder. Choices: "send", "view" (the card
// stays), "later" and "never".
class CrashPromptComponent : public ui::PromptCard
{
public:
    static constexpr int cardHeight = 190;

    CrashPromptComponent (int count, std::function<void (const juce::String&)> onChoice,
                          std::function<void()> onDismiss);

    void resized() override;

    juce::TextButton sendButton{"Send report"};
    juce::TextButton viewButton{"View"};
    juce::TextButton laterButton{"Not now"};
    juce::TextButton neverButton{"Never send"};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CrashPromptComponent)
};
} // namespace vesk
