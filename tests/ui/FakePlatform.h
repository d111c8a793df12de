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

    // Records the request; a test answers it through `chosen`.
    std::shared_ptr<juce::FileChooser> chooseFile (const juce::String& title, const juce::File& initial,
                                                   const juce::String& patterns,
                                                   std::function<void (const juce::File&)> done) override
    {
        chooserTitle = title;
        chooserStart = initial;
        chooserPatterns = patterns;
        chosen = std::move (done);
        ++choosersOpened;
        return std::make_shared<juce::FileChooser> (title, initial, patterns);
    }

    std::optional<juce::Rectangle<int>> area;
    bool fullScreen = false;
    juce::String chooserTitle, chooserPatterns;
    juce::File chooserStart;
    std::function<void (const juce::File&)> chosen;
    int choosersOpened = 0;
};
