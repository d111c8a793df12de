#pragma once

#include "HostedEditor.h"
#include "Vst3Window.h"

#include <gtest/gtest.h>

#if BRENNIK_HAS_CLAP
#include "ClapWindow.h"
#endif

enum class Format
{
    vst3,
    clap
};

// The deliverable a hosted test drives: Brennik.clap for the tests whose name starts with "Clap",
// Brennik.vst3 for the others.
inline Format formatOfThisTest()
{
    const juce::String name (testing::UnitTest::GetInstance()->current_test_info()->name());
    return name.startsWith ("Clap") ? Format::clap : Format::vst3;
}

inline bool isBuilt (Format format)
{
#if BRENNIK_HAS_CLAP
    juce::ignoreUnused (format);
    return true;
#else
    return format != Format::clap;
#endif
}

// Where the host leaves the X keyboard focus as it opens the plug-in's window.
enum class HostFocus
{
    asItWas,       // where it was: the host moves it nowhere
    onItsOwnWindow // on a window of the host's own beside the plug-in's, which gets none
};

// The editor of either deliverable in a host's window once on the screen (when there is an X
// display), with the pointer resting where the user last clicked.
struct HostedDeliverable
{
    explicit HostedDeliverable (Format format, HostFocus focus = HostFocus::asItWas)
    {
        if (!screen.isOpen())
            return;
        screen.parksPointer = false;
        if (focus == HostFocus::onItsOwnWindow)
        {
            hostsOwnWindow = screen.createWindowAtBottomLeft (320, 200);
            screen.giveFocusTo (hostsOwnWindow);
        }
        if (format == Format::vst3)
        {
            host = std::make_unique<Vst3Window> (juce::String(), Vst3Window::Settings::answered,
                                                 Vst3Window::Holder::hostWindow);
            missing = host->editor == nullptr ? juce::String ("no editor") : host->waitUntilShown (screen);
            return;
        }
#if BRENNIK_HAS_CLAP
        hosted::seedSettings ({});
        clap = std::make_unique<ClapWindow> (screen, BRENNIK_CLAP_PATH);
        missing = clap->isOpen() ? clap->waitUntilShown() : juce::String ("no editor");
#else
        missing = "no CLAP build";
#endif
    }

    ~HostedDeliverable()
    {
        if (hostsOwnWindow != 0)
            screen.destroyWindow (hostsOwnWindow);
    }

    unsigned long window() const
    {
#if BRENNIK_HAS_CLAP
        if (clap != nullptr)
            return clap->window;
#endif
        return host->window();
    }

    hosted::Screen screen;
    std::unique_ptr<Vst3Window> host;
#if BRENNIK_HAS_CLAP
    std::unique_ptr<ClapWindow> clap;
#endif
    juce::String missing;             // what of the editor did not show
    unsigned long hostsOwnWindow = 0; // with HostFocus::onItsOwnWindow
};
