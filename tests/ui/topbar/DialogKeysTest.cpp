// Keys in the editor's dialogs, typed as a host sends them (through the window that holds the
// editor): a box that removes or overwrites opens with no button chosen, so Return and space do
// nothing until Tab chooses one; the chosen button wears a ring that Tab moves along.
#include "ui/SettledFocus.h"
#include "ui/Snapshot.h"
#include "ui/UiTestSupport.h"
#include "ui/browser/LibraryTestSupport.h"
#include "ui/browser/PresetBrowser.h"
#include "ui/browser/VgmImportDialog.h"
#include "ui/shell/BrennikUi.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/topbar/FileSaver.h"

#include <gtest/gtest.h>

#include <set>

using vesk::ui::MessageBoxes;
using vesk::ui::Palette;

namespace
{
std::string describe (juce::Component* c)
{
    if (c == nullptr)
        return "nothing";
    return (juce::String (typeid (*c).name()) + " \"" + c->getName() + "\"").toStdString();
}

struct DialogKeys : librarytest::DesktopEditorFixture
{
    void TearDown() override
    {
        librarytest::dismissAll();
        auto& presets = f.processor.presetManager;
        for (int i = presets.getNumPresets(); --i >= (int)presets.factoryCount;)
            presets.deleteUserPreset (i);
        librarytest::DesktopEditorFixture::TearDown();
    }

    // A key as the host passes it on: to the window that holds the editor. With a box open, the
    // key waits until the box's window holds the X server's focus, as it does when the user types.
    void type (int keyCode, juce::ModifierKeys mods = {})
    {
        ASSERT_NE (host.getPeer(), nullptr);
        if (auto* alert = librarytest::frontAlert())
        {
            ASSERT_TRUE (settled (*alert)) << "the box's window never held the focus";
        }
        host.getPeer()->handleKeyPress (juce::KeyPress (keyCode, mods, keyCode == juce::KeyPress::spaceKey ? ' ' : 0));
        uitest::pumpMessages();
    }

    // Whether the box holds the focus, on the X server and in the framework, with no focus report
    // still on its way that would move it: a key typed before the last report arrives meets a focus
    // that the report moves.
    static bool settled (juce::AlertWindow& alert)
    {
        return uitest::pumpUntil ([&alert] { return uitest::holdsSettledFocus (alert); });
    }

    // A left click at the middle of a control, through the host's window.
    void click (juce::Component& control)
    {
        const auto at = host.getLocalArea (&control, control.getLocalBounds()).getCentre().toFloat();
        for (const auto mods : {juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys()})
        {
            time += 1000;
            host.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                              juce::MouseInputSource::defaultPressure,
                                              juce::MouseInputSource::defaultOrientation, time);
        }
        uitest::pumpMessages();
    }

    // A user preset made current, as after choosing it in the preset box; its file.
    juce::File currentUserPreset (const juce::String& name)
    {
        auto& presets = f.processor.presetManager;
        presets.saveUserPreset (name, f.processor.apvts, nullptr, {}, false);
        auto& bar = editor->topBar;
        bar.populatePresets();
        const int index = presets.indexOfPreset (name, {});
        bar.selectPreset (index);
        bar.timerCallback(); // enables Del for a user preset
        return presets.getPresetFile (index);
    }

    // The open box, once it holds the keyboard focus (on itself or one of its controls).
    juce::AlertWindow* focusedAlert()
    {
        auto* alert = librarytest::shownAlert();
        return alert != nullptr && settled (*alert) ? alert : nullptr;
    }

    FakePlatform desktop{juce::Rectangle<int> (0, 0, 3840, 2400)};
    juce::int64 time = juce::Time::currentTimeMillis();
};

using FocusRingSnapshot = DialogKeys;

juce::TextButton* buttonOf (juce::AlertWindow& alert, const juce::String& text)
{
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

// Points on a button's edge, in the dialog: the middle of its top, left, right and bottom sides,
// on the pixel row or column just inside the edge.
std::vector<juce::Point<int>> ringPoints (juce::Component& dialog, juce::Component& button)
{
    const auto b = dialog.getLocalArea (&button, button.getLocalBounds());
    return {{b.getCentreX(), b.getY() + 1},
            {b.getX() + 1, b.getCentreY()},
            {b.getRight() - 2, b.getCentreY()},
            {b.getCentreX(), b.getBottom() - 2}};
}

// How many of the button's ring points show the ring colour in the dialog's picture.
int ringPixels (const juce::Image& image, juce::Component& dialog, juce::Component& button)
{
    int n = 0;
    for (auto p : ringPoints (dialog, button))
        n += snapshot::near (image.getPixelAt (p.x, p.y), Palette::secondary, 30) ? 1 : 0;
    return n;
}
} // namespace

// Del, then Return or space: the box stays open and the preset's file stays. Tab chooses Delete,
// and only then does Return delete.
TEST_F (DialogKeys, ReturnOrSpaceInDeletePresetKeepsThePreset)
{
    const auto file = currentUserPreset ("Keep Me");
    ASSERT_TRUE (file.existsAsFile());
    auto& bar = editor->topBar;
    ASSERT_TRUE (bar.deleteButton.isEnabled());

    for (const int key : {(int)juce::KeyPress::returnKey, (int)juce::KeyPress::spaceKey})
    {
        click (bar.deleteButton);
        auto* alert = focusedAlert();
        ASSERT_NE (alert, nullptr) << "Del opens the box, which takes the focus";
        ASSERT_EQ (alert->getName(), "Delete Preset");
        type (key);
        EXPECT_TRUE (file.existsAsFile()) << (key == juce::KeyPress::returnKey ? "Return" : "space") << " deleted it";
        EXPECT_EQ (librarytest::frontAlert(), alert) << "the box waits for a chosen button";
        type (juce::KeyPress::escapeKey);
        EXPECT_EQ (librarytest::frontAlert(), nullptr) << "Escape cancels";
        EXPECT_TRUE (file.existsAsFile());
    }

    click (bar.deleteButton);
    ASSERT_NE (focusedAlert(), nullptr);
    type (juce::KeyPress::tabKey);
    type (juce::KeyPress::returnKey);
    EXPECT_FALSE (file.existsAsFile()) << "Tab chose Delete, and Return pressed it";
}

// The same for the questions that remove or overwrite: the answer that does it is never the
// default, and Escape answers no.
TEST_F (DialogKeys, ReturnOrSpaceAnswersNoQuestionThatRemovesOrOverwrites)
{
    const auto lead = currentUserPreset ("Lead");
    auto& presets = f.processor.presetManager;
    presets.saveUserPreset ("Sub", f.processor.apvts, nullptr, "Bass", false);
    const auto sub = presets.getPresetFile (presets.indexOfPreset ("Sub", "Bass"));
    auto& bar = editor->topBar;
    // The browser's questions come from the browser, opened over the editor after the others.
    auto browser = [&bar]() -> vesk::PresetBrowser&
    {
        bar.openPresetBrowser();
        return *bar.presetBrowser;
    };
    int replaceYes = 0;

    struct Case
    {
        const char* title;
        std::function<void()> open;
        std::function<bool()> untouched;
    };
    const Case cases[] = {
        {"Overwrite Preset?",
         [&]
         {
             click (bar.saveButton);
             librarytest::answer ("Save"); // the current preset's own name
         },
         [&] { return lead.existsAsFile(); }},
        {"Replace File?",
         [&] { vesk::ui::FileSaver::askToReplace (&bar, lead, [&] (bool yes) { replaceYes += yes ? 1 : 0; }); },
         [&] { return replaceYes == 0; }},
        {"Delete preset", [&] { browser().confirmDeletePreset (presets.indexOfPreset ("Lead", {})); },
         [&] { return lead.existsAsFile(); }},
        {"Delete folder",
         [&]
         {
             const auto& folders = browser().folders;
             for (size_t i = 0; i < folders.size(); ++i)
                 if (folders[i].path == "Bass")
                     bar.presetBrowser->confirmDeleteFolder ((int)i);
         },
         [&] { return sub.existsAsFile(); }},
    };
    for (const auto& c : cases)
    {
        for (const int key : {(int)juce::KeyPress::returnKey, (int)juce::KeyPress::spaceKey})
        {
            c.open();
            auto* alert = focusedAlert();
            ASSERT_NE (alert, nullptr) << c.title;
            ASSERT_EQ (alert->getName(), c.title);
            type (key);
            EXPECT_EQ (librarytest::frontAlert(), alert) << c.title << ": the box waits for a chosen button";
            EXPECT_TRUE (c.untouched()) << c.title;
            type (juce::KeyPress::escapeKey);
            EXPECT_EQ (librarytest::frontAlert(), nullptr) << c.title << ": Escape closes it";
            EXPECT_TRUE (c.untouched()) << c.title << ": Escape answers no";
        }
    }
}

// Tab moves a ring from button to button of each box; before the first Tab of a box that removes,
// no button wears it. The Delete box's picture is written for review.
TEST_F (FocusRingSnapshot, TabMovesTheRingAcrossTheButtons)
{
    currentUserPreset ("Glass Lead");
    auto& bar = editor->topBar;
    struct Case
    {
        const char* name;
        std::function<void()> open;
        std::vector<juce::String> buttons; // in Tab order
        int tabsToFirst;                   // the Save box's name field comes first
        const char* picture;
    };
    const Case cases[] = {
        {"Delete Preset", [&] { click (bar.deleteButton); }, {"Delete", "Cancel"}, 1, "delete-dialog-focus-ring"},
        {"Save Preset", [&] { click (bar.saveButton); }, {"Save", "Cancel"}, 1, nullptr},
        {"Overwrite Preset?",
         [&]
         {
             MessageBoxes::ask (&bar, juce::MessageBoxIconType::QuestionIcon, "Overwrite Preset?",
                                "A user preset named \"Glass Lead\" already exists.", "Overwrite", "Cancel", {});
         },
         {"Overwrite", "Cancel"},
         1,
         nullptr},
    };
    for (const auto& c : cases)
    {
        c.open();
        auto* alert = focusedAlert();
        ASSERT_NE (alert, nullptr) << c.name;
        std::vector<juce::TextButton*> buttons;
        for (const auto& text : c.buttons)
        {
            buttons.push_back (buttonOf (*alert, text));
            ASSERT_NE (buttons.back(), nullptr) << c.name << ": " << text;
        }

        auto image = snapshot::render (*alert);
        if (c.picture != nullptr)
        {
            EXPECT_TRUE (snapshot::write (juce::String (c.picture) + "-none", image));
        }
        for (auto* b : buttons)
            EXPECT_EQ (ringPixels (image, *alert, *b), 0) << c.name << ": " << b->getButtonText() << " before Tab";

        for (int i = 0; i < c.tabsToFirst; ++i)
            type (juce::KeyPress::tabKey);
        for (size_t chosen = 0; chosen < buttons.size(); ++chosen)
        {
            if (chosen > 0)
                type (juce::KeyPress::tabKey);
            image = snapshot::render (*alert);

            if (c.picture != nullptr)
            {
                EXPECT_TRUE (snapshot::write (c.picture + juce::String ("-") + c.buttons[chosen].toLowerCase(), image));
            }
            for (size_t j = 0; j < buttons.size(); ++j)
                EXPECT_EQ (ringPixels (image, *alert, *buttons[j]), j == chosen ? 4 : 0)
                    << c.name << ": " << buttons[j]->getButtonText() << " with " << c.buttons[chosen] << " chosen"
                    << ", focus on " << describe (juce::Component::getCurrentlyFocusedComponent());
        }
        type (juce::KeyPress::escapeKey);
        ASSERT_EQ (librarytest::frontAlert(), nullptr) << c.name;
    }
}

// Tab goes round the import dialog's own controls; the text button it reaches wears the ring, and
// space presses it.
TEST_F (FocusRingSnapshot, TheImportDialogsButtonsWearTheRing)
{
    auto& bar = editor->topBar;
    auto scan = librarytest::fiveInstrumentScan();
    scan.instruments.resize (2);
    bar.openVgmImportDialog (std::move (scan));
    ASSERT_NE (bar.importDialog, nullptr);
    auto& dialog = *bar.importDialog;
    uitest::pumpMessages();
    ASSERT_TRUE (dialog.hasKeyboardFocus (true));

    juce::TextButton* buttons[] = {&dialog.allButton, &dialog.noneButton, &dialog.cancelButton, &dialog.importButton};
    std::set<juce::TextButton*> reached;
    for (int tab = 0; tab < 8; ++tab)
    {
        type (juce::KeyPress::tabKey);
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_TRUE (dialog.isParentOf (focused))
            << "Tab " << tab + 1 << " reached no control of the dialog; the focus is on " << describe (focused);
        const auto image = snapshot::render (dialog);
        for (auto* b : buttons)
            EXPECT_EQ (ringPixels (image, dialog, *b), b == focused ? 4 : 0)
                << b->getButtonText() << " after Tab " << tab + 1;
        if (auto* b = dynamic_cast<juce::TextButton*> (focused))
            reached.insert (b);
    }
    EXPECT_EQ (reached.size(), 4u) << "Tab reaches All, None, Cancel and Import";

    for (int tab = 0; tab < 8 && juce::Component::getCurrentlyFocusedComponent() != &dialog.noneButton; ++tab)
        type (juce::KeyPress::tabKey);
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), &dialog.noneButton);
    type (juce::KeyPress::spaceKey);
    EXPECT_EQ (dialog.selectedCount(), 0) << "space pressed None";
}

// The preset browser's buttons wear the ring like a dialog's, and space presses the one that
// wears it rather than typing into the search box.
TEST_F (FocusRingSnapshot, SpacePressesTheBrowsersFocusedButton)
{
    auto& bar = editor->topBar;
    constexpr int chosen = 3;
    ASSERT_NE (f.processor.getCurrentProgram(), chosen);
    struct Case
    {
        const char* name;
        juce::TextButton vesk::PresetBrowser::*button;
        std::function<bool()> pressed;
    };
    const Case cases[] = {
        {"Load", &vesk::PresetBrowser::loadButton, [&] { return f.processor.getCurrentProgram() == chosen; }},
        {"Close", &vesk::PresetBrowser::closeButton, [&] { return bar.presetBrowser == nullptr; }},
    };
    for (const auto& c : cases)
    {
        bar.openPresetBrowser();
        uitest::pumpMessages();
        ASSERT_NE (bar.presetBrowser, nullptr) << c.name;
        auto& browser = *bar.presetBrowser;
        browser.selectPreset (chosen);
        auto& button = browser.*c.button;
        button.grabKeyboardFocus();
        uitest::pumpMessages();
        ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), &button) << c.name;
        EXPECT_EQ (ringPixels (snapshot::render (browser), browser, button), 4) << c.name << " wears no ring";

        type (juce::KeyPress::spaceKey);
        EXPECT_TRUE (c.pressed()) << "space did not press " << c.name;
        if (bar.presetBrowser != nullptr)
        {
            EXPECT_TRUE (bar.presetBrowser->searchBox.isEmpty()) << "space on " << c.name << " was typed";
            bar.presetBrowser->closeButton.triggerClick();
            uitest::pumpMessages();
        }
    }
}
