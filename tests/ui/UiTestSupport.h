#pragma once

#include "processor/BrennikProcessor.h"
#include "ui/shell/BrennikEditor.h"
#include "ui/shell/Clock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace uitest
{
// Runs what the message queue holds now, bounded.
inline void pumpMessages (int limit = 200)
{
    for (int i = 0; i < limit && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

// Runs the message loop until done() holds or the time is up, a bound for a loaded machine, not an
// expected delay; returns done().
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 180000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (!done() && juce::Time::getMillisecondCounter() < end)
    {
        pumpMessages();
        juce::Thread::sleep (2);
    }
    return done();
}

// Marks the first-launch prompts and the tour as seen, so they never cover the editor, and the
// automatic update check as just done, so an editor left open sends nothing out.
inline void seedLaunchSettings()
{
    BrennikEditor::writeSetting ("telemetryConsentSeen", "1");
    BrennikEditor::writeSetting ("tourSeen", "1");
    BrennikEditor::writeSetting ("lastUpdateCheck", juce::String (vesk::ui::Clock::get().secondsSinceEpoch()));
}

// Removes the settings file; the next test starts from defaults.
inline void clearSettings()
{
    BrennikEditor::getSettingsFile().deleteFile();
}

inline void setParameter (BrennikProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// A processor with its editor, both owned here; the editor goes first.
struct EditorFixture
{
    EditorFixture()
    {
        clearSettings();
        seedLaunchSettings();
    }
    ~EditorFixture() { close(); }

    BrennikEditor& open()
    {
        editor.reset (static_cast<BrennikEditor*> (processor.createEditor()));
        pumpMessages();
        return *editor;
    }

    void close()
    {
        editor.reset();
        pumpMessages();
    }

    BrennikProcessor processor;
    std::unique_ptr<BrennikEditor> editor;
};
} // namespace uitest
