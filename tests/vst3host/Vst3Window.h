#pragma once

#include "HostedEditor.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// Runs what the host's message queue holds now, bounded.
inline void runHostMessages()
{
    for (int i = 0; i < 50 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

// Brennik.vst3 with its editor open at the screen's top left: on the desktop itself, or as the
// child of a plain top-level window standing for a host's plug-in window, as hosts embed it.
struct Vst3Window
{
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    enum class Settings
    {
        answered,    // the launch prompts answered and the tour seen, with the scale given
        firstLaunch, // no settings file, as before the editor's first opening
        asLeft       // as an earlier opening left them
    };

    enum class Holder
    {
        desktop,   // the editor is the top-level window
        hostWindow // a plain component on the desktop holds the editor as its child
    };

    explicit Vst3Window (const juce::String& uiScale, Settings settings = Settings::answered,
                         Holder holder = Holder::desktop)
    {
        if (settings == Settings::firstLaunch)
            hosted::clearSettings();
        else if (settings == Settings::answered)
            hosted::seedSettings (uiScale);
        juce::String error;
        instance = vst3test::loadBrennik (sampleRate, blockSize, error);
        if (instance == nullptr)
        {
            ADD_FAILURE() << error;
            return;
        }
        openedMs = juce::Time::getMillisecondCounterHiRes();
        editor.reset (instance->createEditorIfNeeded());
        if (editor == nullptr)
            return;
        if (holder == Holder::hostWindow)
        {
            hostWindow = std::make_unique<juce::Component>();
            hostWindow->setBounds (editor->getLocalBounds());
            editor->setTopLeftPosition (0, 0);
            hostWindow->addAndMakeVisible (*editor);
            hostWindow->addToDesktop (0);
            hostWindow->setVisible (true);
            return;
        }
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    ~Vst3Window()
    {
        editor.reset();
        hostWindow.reset();
        runHostMessages();
        if (prepared)
            instance->releaseResources();
        instance.reset();
    }

    // Runs the host until the editor is on the screen as a user first sees it; what is missing otherwise.
    juce::String waitUntilShown (hosted::Screen& screen) const
    {
        return screen.waitUntilEditorShows (window(), editor->getWidth() / 1280, runHostMessages);
    }

    // The X window that the host shows on the screen.
    unsigned long window() const
    {
        return (unsigned long)(juce::pointer_sized_uint)editor->getPeer()->getNativeHandle();
    }

    juce::AudioProcessorParameter& parameter (const char* id) const { return *vst3test::findParameter (*instance, id); }
    float value (const char* id) const { return parameter (id).getValue(); }
    float vrc6() const { return value ("vrc6Enabled"); }

    // Renders a held note, then releases it: the left channel while held.
    std::vector<float> renderNote (int key, int numBlocks)
    {
        prepare();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8)110), 0);
        const auto out = vst3test::render (*instance, blockSize, numBlocks, midi);
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::noteOff (1, key), 0);
        vst3test::render (*instance, blockSize, 1, off);
        return {out.getReadPointer (0), out.getReadPointer (0) + out.getNumSamples()};
    }

    // Renders one block with no MIDI from the host: what the editor's keyboards play. Its peak.
    float renderBlockPeak()
    {
        prepare();
        return vst3test::render (*instance, blockSize, 1, {}).getMagnitude (0, blockSize);
    }

    void prepare()
    {
        if (prepared)
            return;
        instance->setPlayConfigDetails (0, 2, sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
        prepared = true;
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::Component> hostWindow; // null when the editor is on the desktop itself
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool prepared = false;
    double openedMs = 0.0; // just before the editor was asked for: its launch steps come later
};
