#pragma once

#include "ui/overlays/PromptCard.h"

namespace vesk
{
// Asks once whether anonymous usage data may be sent. Choices: "yes" and "no".
class TelemetryConsentComponent : public ui::PromptCard
{
public:
    static constexpr int cardHeight = 200;
    static constexpr int paragraphHeight = 88;

    // The paragraph names every field a usage ping carries.
    static const char* const paragraph;

    TelemetryConsentComponent (std::function<void (const juce::String&)> onChoice, std::function<void()> onDismiss);

    void resized() override;

    juce::TextButton yesButton{"Sure, send anonymous data"};
    juce::TextButton noButton{"No thanks"};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TelemetryConsentComponent)
};
} // namespace vesk
