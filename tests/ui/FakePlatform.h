#pragma once

#include "ui/Platform.h"

// A desktop of a chosen size for the editor, installed for the fake's lifetime.
class FakePlatform final : public vesk::ui::Platform
{
public:
    explicit FakePlatform (std::optional<juce::Rectangle<int>> userArea = juce::Rectangle<int> (0, 0, 1920, 1080))
        : area (userArea)
    {
        install (this);
    }

    ~FakePlatform() override { install (nullptr); }

    std::optional<juce::Rectangle<int>> primaryDisplayUserArea() const override { return area; }

    void setFullScreen (juce::Component&, bool on) override { fullScreen = on; }
    bool isFullScreen (const juce::Component&) const override { return fullScreen; }

    std::optional<juce::Rectangle<int>> area;
    bool fullScreen = false;
};
