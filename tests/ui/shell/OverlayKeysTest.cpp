// Keys over the editor's overlays and windows, typed through the window that holds the editor as
// a host sends them: Escape closes what is open, and no shortcut reaches the sound under it.
#include "ui/FakePlatform.h"
#include "ui/Snapshot.h"
#include "ui/UiTestSupport.h"
#include "ui/browser/LibraryTestSupport.h"
#include "ui/browser/VgmImportDialog.h"
#include "ui/overlays/ManualComponent.h"
#include "ui/overlays/UpdateDialog.h"
#include "ui/shell/BrennikUi.h"
#include "ui/shell/MessageBoxes.h"

#include <gtest/gtest.h>

#include <set>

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

namespace
{
// What the focus owner is, for messages.
juce::String describe (const juce::Component* c)
{
    if (c == nullptr)
        return "nothing";
    return juce::String (typeid (*c).name()) + " \"" + c->getName() + "\"";
}

void typeText (juce::ComponentPeer& peer, const juce::String& text)
{
    for (auto character : text)
    {
        peer.handleKeyPress (juce::KeyPress (static_cast<int> (character), {}, character));
        uitest::pumpMessages();
    }
}
} // namespace

// Whatever hands the keyboard focus back to the editor (the help menu closing, a preset loaded)
// leaves it in the overlay that has it, and letters typed then go into the field showing it.
TEST_F (OverlayKeys, HandingTheFocusBackLeavesItInTheOpenOverlay)
{
    auto& bar = editor->topBar;
    struct Case
    {
        const char* name;
        std::function<void()> open;
        std::function<juce::Component*()> focusOwner; // where the focus must stay
        std::function<void()> handBack;
        bool typed; // whether the owner is a text field typed into
    };
    const auto menuHandsBack = [&] { editor->grabKeyboardFocus(); };
    const auto loadHandsBack = [&] { bar.selectPreset (2); };
    const Case cases[] = {
        {"manual from the help menu", [&] { bar.handleHelpMenuResult (1); },
         [&] { return &bar.manualOverlay->searchBox; }, menuHandsBack, true},
        {"manual, a preset loaded", [&] { bar.handleHelpMenuResult (1); },
         [&] { return &bar.manualOverlay->searchBox; }, loadHandsBack, true},
        {"browser's search box, a preset loaded",
         [&]
         {
             bar.openPresetBrowser();
             bar.presetBrowser->searchBox.grabKeyboardFocus();
         },
         [&] { return &bar.presetBrowser->searchBox; }, loadHandsBack, true},
        {"browser, the menu closing", [&] { bar.openPresetBrowser(); }, [&] { return bar.presetBrowser.get(); },
         menuHandsBack, false},
        {"import dialog", [&] { bar.openVgmImportDialog (twoInstruments()); }, [&] { return bar.importDialog.get(); },
         menuHandsBack, false},
        {"update dialog", [&] { bar.openUpdateDialog(); }, [&] { return bar.updateDialog.get(); }, menuHandsBack,
         false},
    };
    for (const auto& c : cases)
    {
        c.open();
        uitest::pumpMessages();
        auto* owner = c.focusOwner();
        ASSERT_NE (owner, nullptr) << c.name;
        ASSERT_TRUE (owner->hasKeyboardFocus (false))
            << c.name << ": opened with the focus on " << describe (juce::Component::getCurrentlyFocusedComponent());
        c.handBack();
        uitest::pumpMessages();
        EXPECT_TRUE (owner->hasKeyboardFocus (false))
            << c.name << ": the focus went to " << describe (juce::Component::getCurrentlyFocusedComponent());
        if (c.typed)
        {
            typeText (*host.getPeer(), "zq");
            EXPECT_EQ (dynamic_cast<juce::TextEditor*> (owner)->getText(), "zq") << c.name;
        }
        type (juce::KeyPress (juce::KeyPress::escapeKey));
        uitest::pumpMessages();
        EXPECT_EQ (editor->frontOverlay(), nullptr) << c.name << ": Escape left it open";
        editor->grabKeyboardFocus();
    }
}

// The save dialog and the library's name prompts open with the focus in the name field and its
// text selected: the letters typed next replace the proposed name.
TEST_F (OverlayKeys, NamePromptsOpenWithTheNameSelectedForTyping)
{
    auto& bar = editor->topBar;
    f.processor.presetManager.createUserGroup ("Bass");
    struct Case
    {
        const char* name;
        std::function<void()> open;
        juce::String proposed;
    };
    const auto inBrowser = [&] (std::function<void (vesk::PresetBrowser&)> prompt)
    {
        return [&bar, prompt]
        {
            bar.openPresetBrowser();
            uitest::pumpMessages();
            prompt (*bar.presetBrowser);
        };
    };
    const Case cases[] = {
        {"Ctrl+S",
         [&]
         {
             editor->grabKeyboardFocus();
             type (juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 0));
         },
         f.processor.getProgramName (f.processor.getCurrentProgram()) + " copy"},
        {"New Folder", inBrowser ([] (vesk::PresetBrowser& b) { b.newFolderButton.triggerClick(); }), {}},
        {"Rename folder",
         inBrowser (
             [] (vesk::PresetBrowser& b)
             {
                 for (size_t i = 0; i < b.folders.size(); ++i)
                     if (b.folders[i].name == "Bass")
                         b.promptRenameFolder ((int)i);
             }),
         "Bass"},
    };
    for (const auto& c : cases)
    {
        c.open();
        auto* alert = librarytest::shownAlert();
        ASSERT_NE (alert, nullptr) << c.name;
        auto* field = alert->getTextEditor ("name");
        ASSERT_NE (field, nullptr) << c.name;
        EXPECT_EQ (field->getText(), c.proposed) << c.name;
        EXPECT_TRUE (field->hasKeyboardFocus (false))
            << c.name << ": the focus is on " << describe (juce::Component::getCurrentlyFocusedComponent());
        const auto selected = field->getHighlightedRegion();
        EXPECT_EQ (selected.getStart(), 0) << c.name;
        EXPECT_EQ (selected.getEnd(), c.proposed.length()) << c.name << ": the proposed name selected";

        // Typed into the editor's window, as a host passes on the keys it gets.
        typeText (*host.getPeer(), "Zq");
        EXPECT_EQ (field->getText(), "Zq") << c.name;
        librarytest::dismissAll();
        bar.presetBrowser.reset();
        uitest::pumpMessages();
    }
}

// The manual as the help menu leaves it: the search box has the focus and still shows its whole
// placeholder, and the section's number keeps the text view's top margin.
TEST_F (OverlayKeys, ManualOpensWithTheFocusedSearchBoxShowingItsPlaceholder)
{
    editor->topBar.handleHelpMenuResult (1);
    uitest::pumpMessages();
    auto& manual = *editor->topBar.manualOverlay;
    ASSERT_TRUE (manual.searchBox.hasKeyboardFocus (false));
    const auto image = snapshot::render (*editor);
    EXPECT_TRUE (snapshot::write ("manual-focused-search", image));

    // Placeholder glyphs right of where the caret blinks, across the first words' width.
    const auto box = editor->getLocalArea (&manual, manual.searchBox.getBounds());
    int glyphPixels = 0;
    for (int x = box.getX() + 14; x < box.getX() + 160; ++x)
        for (int y = box.getY() + 4; y < box.getBottom() - 4; ++y)
            glyphPixels += image.getPixelAt (x, y).getBrightness() > 0.25f ? 1 : 0;
    EXPECT_GT (glyphPixels, 100) << "the placeholder shows while the box has the focus";

    // Nothing of the red number in the view's top 10 px; the number right below them.
    const auto view = editor->getLocalArea (&manual, manual.contentView.getBounds());
    const auto redRows = [&] (int from, int to)
    {
        int red = 0;
        for (int y = view.getY() + from; y < view.getY() + to; ++y)
            for (int x = view.getX() + 2; x < view.getX() + 80; ++x)
                red += snapshot::near (image.getPixelAt (x, y), vesk::ui::Palette::primaryText, 24) ? 1 : 0;
        return red;
    };
    EXPECT_EQ (redRows (1, 10), 0) << "the number touches the view's top edge";
    EXPECT_GT (redRows (10, 44), 20) << "the number shows";
}

// A dialog keeps the keyboard focus when something hands it back to the editor.
TEST_F (OverlayKeys, HandingTheFocusBackLeavesItInTheOpenDialog)
{
    auto& bar = editor->topBar;
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"save", [&] { bar.showSaveDialog(); }},
        {"CC map", [&] { bar.showCcMap(); }},
    };
    for (const auto& [name, open] : cases)
    {
        open();
        auto* alert = librarytest::shownAlert();
        ASSERT_NE (alert, nullptr) << name;
        for (const auto& handBack : std::initializer_list<std::function<void()>>{[&] { editor->grabKeyboardFocus(); },
                                                                                 [&] { bar.selectPreset (2); }})
        {
            handBack();
            uitest::pumpMessages();
            EXPECT_TRUE (alert->hasKeyboardFocus (true))
                << name << ": the focus went to " << describe (juce::Component::getCurrentlyFocusedComponent());
        }
        librarytest::dismissAll();
    }
}

// Letters typed while the manual or the browser is open go into its search box wherever the
// keyboard focus was left, digits included, and no shortcut acts on them. The first case is what
// the help menu leaves when its window took the X focus: the editor's window, focused again after
// the manual opened, hands the focus back to the Help button it had before.
TEST_F (OverlayKeys, LettersGoToTheSearchBoxWhereverTheFocusWasLeft)
{
    auto& bar = editor->topBar;
    struct Case
    {
        const char* name;
        std::function<void()> open;                // opens the overlay and leaves the focus
        std::function<juce::Component*()> focused; // where it was left
        std::function<juce::TextEditor*()> field;  // the overlay's search box
    };
    auto& peer = *host.getPeer();
    const auto manualBox = [&] { return &bar.manualOverlay->searchBox; };
    const auto browserBox = [&] { return &bar.presetBrowser->searchBox; };
    const auto inManual = [&] (std::function<juce::Component&()> target)
    {
        return [&bar, target]
        {
            bar.handleHelpMenuResult (1);
            uitest::pumpMessages();
            target().grabKeyboardFocus();
        };
    };
    const auto inBrowser = [&] (std::function<juce::Component&()> target)
    {
        return [&bar, target]
        {
            bar.openPresetBrowser();
            uitest::pumpMessages();
            bar.presetBrowser->selectPreset (2);
            uitest::pumpMessages();
            target().grabKeyboardFocus();
        };
    };
    const Case cases[] = {
        {"manual, the Help button focused again by the window",
         [&]
         {
             bar.helpButton.grabKeyboardFocus();
             peer.handleFocusLoss();
             bar.handleHelpMenuResult (1);
             uitest::pumpMessages();
             peer.handleFocusGain();
         },
         [&] { return &bar.helpButton; }, manualBox},
        {"manual, a contents row", inManual ([&]() -> juce::Component& { return bar.manualOverlay->sectionList; }),
         [&] { return &bar.manualOverlay->sectionList; }, manualBox},
        {"manual, its background", inManual ([&]() -> juce::Component& { return *bar.manualOverlay; }),
         [&] { return bar.manualOverlay.get(); }, manualBox},
        {"manual, its Close button", inManual ([&]() -> juce::Component& { return bar.manualOverlay->closeButton; }),
         [&] { return &bar.manualOverlay->closeButton; }, manualBox},
        {"browser, its panel", inBrowser ([&]() -> juce::Component& { return *bar.presetBrowser; }),
         [&] { return bar.presetBrowser.get(); }, browserBox},
        {"browser, a preset row",
         inBrowser ([&]() -> juce::Component& { return *bar.presetBrowser->presetRows.front(); }),
         [&] { return bar.presetBrowser->presetRows.front().get(); }, browserBox},
        {"browser, Load", inBrowser ([&]() -> juce::Component& { return bar.presetBrowser->loadButton; }),
         [&] { return &bar.presetBrowser->loadButton; }, browserBox},
    };
    for (const auto& c : cases)
    {
        c.open();
        auto* focused = c.focused();
        ASSERT_NE (focused, nullptr) << c.name;
        ASSERT_TRUE (focused->hasKeyboardFocus (false))
            << c.name << ": the focus is on " << describe (juce::Component::getCurrentlyFocusedComponent());
        const auto enabled = value ("p1Enabled");

        typeText (peer, "Hw1k");
        EXPECT_EQ (c.field()->getText(), "Hw1k") << c.name;
        EXPECT_EQ (value ("p1Enabled"), enabled) << c.name << ": 1 toggled a voice";

        type (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_EQ (editor->frontOverlay(), nullptr) << c.name << ": Escape left it open";
        editor->grabKeyboardFocus();
    }
}

// Keys held and released through the window while an overlay opens: a note started before it
// opened ends when its key comes up, and letters typed meanwhile start none. The focus is on a
// button of the top bar, as a click there leaves it, so that nothing ends the note on the way.
TEST_F (OverlayKeys, AKeyHeldBeforeAnOverlayOpenedEndsItsNoteAndLettersStartNone)
{
    auto& bar = editor->topBar;
    auto& peer = *host.getPeer();
    auto& notes = f.processor.keyboardState;
    std::set<int> held;
    editor->keyboard.isKeyDown = [&held] (const juce::KeyPress& key) { return held.count (key.getKeyCode()) > 0; };
    const auto keyChange = [&] (char key, bool down)
    {
        down ? (void)held.insert (key) : (void)held.erase (key);
        peer.handleKeyUpOrDown (down);
        if (down)
            peer.handleKeyPress (juce::KeyPress (key, {}, key));
        uitest::pumpMessages();
    };
    const auto overlayOpen = [&] { return editor->frontOverlay() != nullptr; };
    struct Case
    {
        const char* name;
        std::function<void()> open;
        std::function<bool()> isOpen;
    };
    const Case cases[] = {
        {"manual", [&] { bar.handleHelpMenuResult (1); }, overlayOpen},
        {"browser", [&] { bar.openPresetBrowser(); }, overlayOpen},
        {"import dialog", [&] { bar.openVgmImportDialog (twoInstruments()); }, overlayOpen},
        {"update dialog", [&] { bar.openUpdateDialog(); }, overlayOpen},
        // A modal window inside the editor.
        {"channel map", [&] { bar.routingButton.triggerClick(); }, [&] { return bar.routingCallOut != nullptr; }},
    };
    for (const auto& c : cases)
    {
        const auto* name = c.name;
        const auto& open = c.open;
        const auto& isOpen = c.isOpen;
        bar.helpButton.grabKeyboardFocus();
        keyChange ('a', true);
        ASSERT_TRUE (notes.isNoteOnForChannels (0xffff, 60)) << name << ": A plays C4";
        open();
        uitest::pumpMessages();
        ASSERT_TRUE (isOpen()) << name;

        keyChange ('g', true);
        EXPECT_FALSE (notes.isNoteOnForChannels (0xffff, 67)) << name << ": G typed with it open played";
        keyChange ('a', false);
        EXPECT_FALSE (notes.isNoteOnForChannels (0xffff, 60)) << name << ": A came up and its note sounds on";
        keyChange ('g', false);
        keyChange ('s', true);
        keyChange ('s', false);
        EXPECT_FALSE (notes.isNoteOnForChannels (0xffff, 62)) << name;

        type (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_TRUE (uitest::pumpUntil ([&] { return !isOpen(); })) << name << ": Escape left it open";
    }
}
