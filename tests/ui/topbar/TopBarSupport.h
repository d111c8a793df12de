#pragma once

#include "processor/ProgramTestSupport.h"
#include "ui/UiTestSupport.h"
#include "ui/topbar/TopBarComponent.h"

#include <memory>
#include <vector>

#include <dlfcn.h>

namespace topbartest
{
// Pop-up menus are windows of their own. Without a window manager some of the window-type atoms
// the framework asks for do not exist; a plug-in is not the application, so nothing replaces
// Xlib's error handler, which would end the process.
inline void tolerateXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    if (auto* lib = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto set = reinterpret_cast<SetHandler> (dlsym (lib, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
}

// The most recently opened menu window.
inline juce::Component* newestMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isShowing())
            return c;
    return nullptr;
}

// How many menu windows are on the screen.
inline int menusShowing()
{
    int count = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isShowing() && c->getName() == "menu")
            ++count;
    return count;
}

// A top bar at its full size on a processor with an empty user library of its own.
class TopBarFixture : public programtest::TempLibraryFixture
{
protected:
    TopBarFixture()
    {
        bar = std::make_unique<vesk::TopBarComponent> (*processor, processor->apvts);
        bar->setBounds (0, 0, 1280, 132);
        bar->onPresetChanged = [this] { ++presetChangedCalls; };
    }

    ~TopBarFixture() override
    {
        bar.reset();
        uitest::pumpMessages();
    }

    // One pass of the 4 Hz timer.
    void tick() { bar->timerCallback(); }

    // Saves the current sound as a user preset and refills the menu; returns its index.
    int addUserPreset (const juce::String& name, const juce::String& group = {})
    {
        processor->presetManager.saveUserPreset (name, processor->apvts, nullptr, group, false);
        bar->populatePresets();
        return processor->presetManager.indexOfPreset (name, group);
    }

    // The first factory preset of the given engine at or after index from.
    int factoryPresetOfEngine (int mode, int from = 0) const
    {
        for (int i = from; i < (int)processor->presetManager.factoryCount; ++i)
            if (processor->presetManager.getPresetEngineMode (i) == mode)
                return i;
        return -1;
    }

    std::unique_ptr<vesk::TopBarComponent> bar;
    int presetChangedCalls = 0;
};
} // namespace topbartest
