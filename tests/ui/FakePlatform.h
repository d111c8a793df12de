#pragma once

#include "ui/shell/Platform.h"

#include <vector>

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
    std::shared_ptr<juce::FileChooser> chooseFile (juce::Component&, const juce::String& title,
                                                   const juce::File& initial, const juce::String& patterns,
                                                   std::function<void (const juce::File&)> done) override
    {
        chooserTitle = title;
        chooserStart = initial;
        chooserPatterns = patterns;
        chosen = std::move (done);
        ++choosersOpened;
        return std::make_shared<juce::FileChooser> (title, initial, patterns);
    }

    // One request for a file to write; a test answers it by calling `done`.
    struct SaveRequest
    {
        juce::String title, patterns;
        juce::File start;
        bool warnsAboutOverwriting;
        std::function<void (const juce::File&)> done;
    };

    std::shared_ptr<juce::FileChooser> chooseFileToSave (juce::Component&, const juce::String& title,
                                                         const juce::File& initial, const juce::String& patterns,
                                                         bool warnAboutOverwriting,
                                                         std::function<void (const juce::File&)> done) override
    {
        saveRequests.push_back ({title, patterns, initial, warnAboutOverwriting, std::move (done)});
        return std::make_shared<juce::FileChooser> (title, initial, patterns);
    }

    // Records each drag; the drop is over at once, as after a drop on the desktop.
    struct Drag
    {
        juce::StringArray files;
        bool canMoveFiles;
        juce::Component* source;
    };

    bool dragFilesOut (const juce::StringArray& files, bool canMoveFiles, juce::Component* source,
                       std::function<void()> finished) override
    {
        drags.push_back ({files, canMoveFiles, source});
        if (dragsStart && finished)
            finished();
        return dragsStart;
    }

    void reveal (const juce::File& f) override { revealed.push_back (f); }

    std::optional<juce::Rectangle<int>> area;
    std::vector<juce::File> revealed;
    bool fullScreen = false;
    juce::String chooserTitle, chooserPatterns;
    juce::File chooserStart;
    std::function<void (const juce::File&)> chosen;
    int choosersOpened = 0;
    std::vector<SaveRequest> saveRequests;
    std::vector<Drag> drags;
    bool dragsStart = true; // false: every drag fails to start
};
