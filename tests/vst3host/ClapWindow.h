#pragma once

#include "ClapEventList.h"
#include "ClapTestHost.h"
#include "HostedEditor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Brennik.clap's editor in a plain top-level X window standing for the host's, shown and idled by
// our host. The destructor closes editor, window and plug-in.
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
            return;
        gui = host.extension<clap::PluginGui> (plugin, clap::extGui);
        params = host.extension<clap::PluginParams> (plugin, clap::extParams);
        openedMs = juce::Time::getMillisecondCounterHiRes();
        if (gui == nullptr || params == nullptr || !gui->create (plugin, clap::windowApiX11, false) ||
            !gui->getSize (plugin, &width, &height))
            return;
        window = screen.createWindow ((int)width, (int)height);
        clap::Window parent{};
        parent.api = clap::windowApiX11;
        parent.x11 = window;
        if (!gui->setParent (plugin, &parent) || !gui->show (plugin))
            return;
        open = true;
    }

    ~ClapWindow()
    {
        if (processing)
        {
            plugin->stopProcessing (plugin);
            plugin->deactivate (plugin);
        }
        if (gui != nullptr && width > 0)
        {
            gui->hide (plugin);
            gui->destroy (plugin);
            host.runTimers (plugin, 3);
        }
        if (window != 0)
            screen.destroyWindow (window);
        if (plugin != nullptr)
            plugin->destroy (plugin);
    }

    bool isOpen() const { return open; }

    // Destroys the editor while it shows, as a host that closes its window at once does; the
    // plug-in stays.
    void closeEditor()
    {
        if (gui == nullptr || width == 0)
            return;
        gui->destroy (plugin);
        host.runTimers (plugin, 3);
        gui = nullptr;
        open = false;
    }

    // Idles the plug-in until the editor is on the screen as a user first sees it; what is missing otherwise.
    juce::String waitUntilShown() { return screen.waitUntilEditorShows (window, (int)width / 1280, idle); }

    double value (vesk::clap::Id id) const
    {
        double v = -1.0;
        params->getValue (plugin, id, &v);
        return v;
    }

    // Every parameter's value, in the host's order.
    std::vector<double> values() const
    {
        std::vector<double> all;
        for (std::uint32_t i = 0; i < params->count (plugin); ++i)
        {
            vesk::clap::ParamInfo info{};
            if (params->getInfo (plugin, i, &info))
                all.push_back (value (info.id));
        }
        return all;
    }

    // Renders one block with no events from the host: what the editor's keyboards play. Its peak.
    float renderBlockPeak()
    {
        vesk::test::ClapEventList in;
        return renderBlock (in).getMagnitude (0, 512);
    }

    // Renders one block of 512 samples (stereo) with the host's events in it.
    juce::AudioBuffer<float> renderBlock (vesk::test::ClapEventList& in)
    {
        namespace clap = vesk::clap;
        constexpr std::uint32_t blockSize = 512;
        juce::AudioBuffer<float> block (2, (int)blockSize);
        block.clear();
        if (!processing)
        {
            if (!plugin->activate (plugin, 48000.0, 1, blockSize) || !plugin->startProcessing (plugin))
            {
                ADD_FAILURE() << "the plug-in did not start processing";
                return block;
            }
            processing = true;
        }
        clap::AudioBuffer output{};
        output.data32 = const_cast<float**> (block.getArrayOfWritePointers());
        output.channelCount = 2;
        vesk::test::ClapEventList out;
        clap::Process process{};
        process.steadyTime = -1;
        process.framesCount = blockSize;
        process.audioOutputs = &output;
        process.audioOutputsCount = 1;
        process.inEvents = &in.input;
        process.outEvents = &out.output;
        plugin->process (plugin, &process);
        return block;
    }

    // Parameter changes the plug-in reports to the host, taken from one flush.
    std::vector<std::pair<vesk::clap::Id, double>> flushed()
    {
        vesk::test::ClapEventList in, out;
        params->flush (plugin, &in.input, &out.output);
        return out.paramValues();
    }

    hosted::Screen& screen;
    vesk::test::ClapTestHost host;
    const vesk::clap::Plugin* plugin = nullptr;
    const vesk::clap::PluginGui* gui = nullptr;
    const vesk::clap::PluginParams* params = nullptr;
    std::uint32_t width = 0, height = 0;
    unsigned long window = 0;
    bool open = false;
    bool processing = false;
    double openedMs = 0.0; // just before the editor was asked for: its launch steps come later
    std::function<void()> idle = [this] { host.runTimers (plugin, 1); };
};
