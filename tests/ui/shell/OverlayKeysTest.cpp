// Keys over the editor's overlays and windows, typed through the window that holds the editor as
// a host sends them: Escape closes what is open, and no shortcut reaches the sound under it.
#include "ui/FakePlatform.h"
#include "ui/UiTestSupport.h"
#include "ui/browser/LibraryTestSupport.h"
#include "ui/browser/VgmImportDialog.h"
#include "ui/overlays/ManualComponent.h"
#include "ui/overlays/UpdateDialog.h"
#include "ui/shell/MessageBoxes.h"

#include <gtest/gtest.h>

namespace
{
constexpr const char* mixes[] = {"p1Mix",   "p2Mix",     "triMix",    "noiseMix",
                                 "dpcmMix", "vrc6P1Mix", "vrc6P2Mix", "vrc6SawMix"};

// The editor inside a plain component on the desktop, as both plug-in wrappers hold it.
struct OverlayKeys : librarytest::DesktopEditorFixture
{
    void type (const juce::KeyPress& key)
    {
        ASSERT_NE (host.getPeer(), nullptr);
        host.getPeer()->handleKeyPress (key);
        uitest::pumpMessages();
    }

    void setMixes (float v)
    {
        for (auto* id : mixes)
            f.processor.apvts.getParameter (id)->setValueNotifyingHost (v);
    }

    float value (const char* id) { return f.processor.apvts.getParameter (id)->getValue(); }

    FakePlatform desktop{juce::Rectangle<int> (0, 0, 3840, 2400)};
};

vesk::VgmImporter::Scan twoInstruments()
{
    vesk::VgmImporter::Scan scan;
    scan.ok = true;
    scan.name = "Song";
    scan.category = "VGM/Song";
    for (int i = 0; i < 2; ++i)
    {
        vesk::ExtractedInstrument instrument;
        instrument.name = "Lead " + juce::String (i + 1);
        scan.instruments.push_back (instrument);
    }
    return scan;
}
} // namespace

// Each overlay, with the focus where opening it leaves it and with the focus handed back to the
// editor (as a preset loaded from the browser does).
TEST_F (OverlayKeys, EscapeClosesTheOverlayAndNoShortcutReachesTheSound)
{
    auto& bar = editor->topBar;
    struct Case
    {
        const char* name;
        std::function<void()> open;
        std::function<bool()> isOpen;
    };
    const Case cases[] = {
        {"browser", [&] { bar.openPresetBrowser(); }, [&] { return bar.presetBrowser != nullptr; }},
        {"browser after a load",
         [&]
         {
             bar.openPresetBrowser();
             bar.presetBrowser->selectPreset (2);
             bar.presetBrowser->loadButton.triggerClick();
         },
         [&] { return bar.presetBrowser != nullptr; }},
        {"manual", [&] { bar.openManual(); }, [&] { return bar.manualOverlay != nullptr; }},
        {"import dialog", [&] { bar.openVgmImportDialog (twoInstruments()); },
         [&] { return bar.importDialog != nullptr; }},
        {"update dialog", [&] { bar.openUpdateDialog(); }, [&] { return bar.updateDialog != nullptr; }},
        {"tour", [&] { editor->startTour(); }, [&] { return editor->tourOverlay != nullptr; }},
    };
    for (const bool focusOnEditor : {false, true})
        for (const auto& c : cases)
        {
            const auto where = std::string (c.name) + (focusOnEditor ? ", editor focused" : "");
            c.open();
            uitest::pumpMessages();
            ASSERT_TRUE (c.isOpen()) << where;
            if (focusOnEditor)
                editor->grabKeyboardFocus();
            setMixes (0.25f);
            const auto enabled = value ("p1Enabled");

            type (juce::KeyPress ('1'));
            type (juce::KeyPress ('m', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0));
            EXPECT_EQ (value ("p1Enabled"), enabled) << where << ": 1 toggled a voice";
            EXPECT_TRUE (c.isOpen()) << where;

            type (juce::KeyPress (juce::KeyPress::escapeKey));
            EXPECT_FALSE (c.isOpen()) << where << ": Escape left it open";
            for (auto* id : mixes)
                EXPECT_FLOAT_EQ (value (id), 0.25f) << where << ": Escape changed " << id;

            // With it gone the editor's Escape is its own again.
            editor->grabKeyboardFocus();
            type (juce::KeyPress (juce::KeyPress::escapeKey));
            EXPECT_FLOAT_EQ (value ("p1Mix"), 1.0f) << where;
        }
}

// Windows of their own (the save and CC-map dialogs, the questions): Escape typed into the editor's
// window closes them too.
TEST_F (OverlayKeys, EscapeClosesTheLibraryWindows)
{
    auto& bar = editor->topBar;
    struct Case
    {
        const char* name;
        std::function<void()> open;
    };
    bool answered = true;
    const Case cases[] = {
        {"save", [&] { bar.showSaveDialog(); }},
        {"CC map", [&] { bar.showCcMap(); }},
        {"delete question",
         [&]
         {
             vesk::ui::MessageBoxes::ask (&bar, juce::MessageBoxIconType::WarningIcon, "Delete preset", "Delete?",
                                          "Delete", "Cancel", [&answered] (bool yes) { answered = yes; });
         }},
    };
    for (const auto& c : cases)
    {
        c.open();
        uitest::pumpMessages();
        ASSERT_NE (librarytest::frontAlert(), nullptr) << c.name;
        editor->grabKeyboardFocus();
        setMixes (0.25f);
        type (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_EQ (librarytest::frontAlert(), nullptr) << c.name;
        for (auto* id : mixes)
            EXPECT_FLOAT_EQ (value (id), 0.25f) << c.name << ": " << id;
    }
    EXPECT_FALSE (answered) << "Escape is the question's no";
}
