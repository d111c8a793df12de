#pragma once

#include "ClapTestHost.h"
#include "HostedEditor.h"

#include <gtest/gtest.h>

// Brennik.clap with its editor shown in a top-level X window of the test's own, as a host shows
// it. idle() runs the host's timers; the destructor closes editor, window and plug-in.
struct ClapWindow
{
    ClapWindow (hosted::Screen& s, const char* path)
        : screen (s)
    {
        namespace clap = vesk::clap;
        if (!host.load (path))
        {
            ADD_FAILURE() << host.error;
            return;
        }
        plugin = host.createPlugin();
        if (plugin == nullptr)
        {
            ADD_FAILURE() << "no plug-in";
            return;
        }
        gui = host.extension<clap::PluginGui> (plugin, clap::extGui);
        params = host.extension<clap::PluginParams> (plugin, clap::extParams);
        if (gui == nullptr || !gui->create (plugin, clap::windowApiX11, false) ||
            !gui->getSize (plugin, &width, &height))
        {
            ADD_FAILURE() << "no editor";
            return;
        }
        openedMs = juce::Time::getMillisecondCounterHiRes();
        window = screen.createWindow ((int)width, (int)height);
        clap::Window parent{};
        parent.api = clap::windowApiX11;
        parent.x11 = window;
        shown = gui->setParent (plugin, &parent) && gui->show (plugin);
    }

    ~ClapWindow()
    {
        if (window != 0)
        {
            gui->hide (plugin);
            gui->destroy (plugin);
            host.runTimers (plugin, 3);
            screen.destroyWindow (window);
        }
        if (plugin != nullptr)
            plugin->destroy (plugin);
    }

    void idle() { host.runTimers (plugin, 1); }
    std::function<void()> idler()
    {
        return [this] { idle(); };
    }

    bool isOpen() const { return shown; }

    hosted::Screen& screen;
    vesk::test::ClapTestHost host;
    const vesk::clap::Plugin* plugin = nullptr;
    const vesk::clap::PluginGui* gui = nullptr;
    const vesk::clap::PluginParams* params = nullptr;
    std::uint32_t width = 0, height = 0;
    unsigned long window = 0;
    bool shown = false;
    double openedMs = 0.0; // when the editor was made
};
