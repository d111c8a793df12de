// The preset browser: layout, folder tree, search and sort, selection, and the actions on the
// user's library, run on a processor with a library of its own.
#include "support/CountedReads.h"
#include "ui/browser/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using librarytest::answer;
using librarytest::frontAlert;
using vesk::PresetBrowser;

namespace
{
// Adds lookups of folder and preset rows by name, a mouse-down helper and the front alert's text
// to the library fixture. Every lookup reads the browser made by openBrowser.
class PresetBrowserTest : public librarytest::LibraryFixture
{
protected:
    // Expects the name of a listed folder.
    PresetBrowser::FolderRow& folderRow (const juce::String& name)
    {
        return *browser->folderRows[(size_t)folderIndex (name)];
    }

    // Null when no row in the current list has that name.
    PresetBrowser::PresetRow* presetRow (const juce::String& name)
    {
        for (auto& row : browser->presetRows)
            if (row->name == name)
                return row.get();
        return nullptr;
    }

    // Builds a mouse event at the given point in the row's own coordinates, with the given click
    // count and modifiers, and calls mouseDown on the row directly, so no window or peer is
    // needed. Passing clicks = 2 gives a double click.
    void click (juce::Component& row, int clicks = 1, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                juce::Point<float> at = {20.0f, 10.0f})
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent e (source, at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &row, &row,
                                  juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), clicks, false);
        row.mouseDown (e);
    }

    // Gives "(none)" when no alert is in front, so a failed comparison prints a readable value.
    juce::String alertText() const
    {
        auto* alert = frontAlert();
        return alert != nullptr ? alert->getDescription() : juce::String ("(none)");
    }
};

TEST_F (PresetBrowserTest, LayoutAtTheDefaultSizeAndClippedToNothing)
{
    auto& b = openBrowser();
    // openBrowser sizes the browser 1280 by 980, and the panel is centred in it: (1280 - 940) / 2
    // = 170 and (980 - 560) / 2 = 210.
    EXPECT_EQ (b.panelBounds(), juce::Rectangle<int> (170, 210, 940, 560));
    EXPECT_EQ (b.folderViewport.getBounds(), juce::Rectangle<int> (188, 288, 190, 392));
    EXPECT_EQ (b.presetViewport.getBounds(), juce::Rectangle<int> (396, 288, 418, 426));
    EXPECT_EQ (b.hintLabel.getX(), 832);
    EXPECT_EQ (b.hintLabel.getWidth(), 260);
    EXPECT_EQ (b.newFolderButton.getBounds(), juce::Rectangle<int> (188, 686, 190, 28));
    EXPECT_EQ (b.closeButton.getBounds(), juce::Rectangle<int> (1008, 723, 84, 28));
    EXPECT_EQ (b.searchBox.getBounds(), juce::Rectangle<int> (872, 230, 220, 26));
    ASSERT_FALSE (b.presetRows.empty());
    // Row bounds are relative to their viewport's content, so the first rows start at (0, 0). Each
    // row is 10 narrower than its viewport: 408 in 418, and 180 in 190.
    EXPECT_EQ (b.presetRows[0]->getBounds(), juce::Rectangle<int> (0, 0, 408, 30));
    EXPECT_EQ (b.folderRows[0]->getBounds(), juce::Rectangle<int> (0, 0, 180, 26));

    // At 100 by 100, the panel keeps a 20-pixel margin on each side, and the viewports shrink to
    // zero rather than to negative sizes.
    b.setSize (100, 100);
    EXPECT_EQ (b.panelBounds(), juce::Rectangle<int> (20, 20, 60, 60));
    EXPECT_EQ (b.presetViewport.getWidth(), 0);
    EXPECT_EQ (b.folderViewport.getHeight(), 0);
}

TEST_F (PresetBrowserTest, PresetRowNameWidth)
{
    // The expected form, worked through: for w = 408, 408 - 46 = 362, the smaller of 110 and 362
    // is 110, and 362 - 110 = 252. For w = 200, 154 - 110 = 44. For 156 and below, the min takes
    // all of w - 46; at w = 30, -16 - (-16) = 0.
    for (auto [w, expected] : {std::pair{408, 252}, {200, 44}, {156, 0}, {100, 0}, {30, 0}})
        EXPECT_EQ (PresetBrowser::PresetRow::nameWidth (w, 30), juce::jmax (0, w - 46 - juce::jmin (110, w - 46))) << w;
    EXPECT_EQ (PresetBrowser::PresetRow::nameWidth (408, 30), 252);
}

TEST_F (PresetBrowserTest, FolderOrderGroupsAndCollapseShared)
{
    // User groups nested two deep, one whose name differs from another only in case, one preset in
    // the top folder, and an empty group.
    addUserPreset ("Deep", "Bass/Sub");
    addUserPreset ("Older", "Bass/Sub/Old");
    addUserPreset ("Round", "bass");
    addUserPreset ("Loose");
    processor->presetManager.createUserGroup ("Arp");
    auto& b = openBrowser();

    const auto groups = processor->presetManager.getUserGroups();
    // The expected order is the four fixed folders, then each user group by the last part of its
    // path in the manager's order, then "My presets" last.
    juce::StringArray expected{"All presets", "Favorites", "Classic", "Modern"};
    for (const auto& g : groups)
        expected.add (g.fromLastOccurrenceOf ("/", false, false));
    expected.add ("My presets");
    EXPECT_EQ (folderNames(), expected);
    // The empty group "Arp" still gets a folder and sorts first.
    EXPECT_EQ (groups.front(), "Arp");

    const auto& sub = b.folders[(size_t)folderIndex ("Sub")];
    EXPECT_EQ (sub.path, "Bass/Sub");
    // Depth follows the path: 1 for Bass/Sub and 2 for Bass/Sub/Old.
    EXPECT_EQ (folderRow ("Sub").depth, 1);
    EXPECT_EQ (sub.indices.size(), 1u); // not the presets of Bass/Sub/Old
    EXPECT_EQ (folderRow ("Old").depth, 2);
    // Only "Loose" is in the top folder.
    EXPECT_EQ (b.folders[(size_t)folderIndex ("My presets")].indices.size(), 1u);

    // Expanding Classic selects it and lists its categories; a later browser keeps that.
    click (folderRow ("Classic"));
    // The expanded state lives in the static factoryCollapsed flag, index 0 for Classic, so it
    // outlives this browser. The fixture resets it to collapsed around each test.
    EXPECT_FALSE (PresetBrowser::factoryCollapsed[0]);
    EXPECT_EQ (b.folders[(size_t)b.selectedFolder].name, "Classic");
    // The row right after Classic is now one of its categories, and a collapse state of 0 marks
    // Classic as open.
    EXPECT_EQ (b.folders[(size_t)folderIndex ("Classic") + 1].kind, PresetBrowser::factoryCategory);
    EXPECT_EQ (folderRow ("Classic").collapseState, 0);
    uitest::pumpMessages();

    // A new browser reads the same static flag, so Classic opens expanded. A second click
    // collapses it, and Modern follows Classic again.
    browser.reset();
    auto& again = openBrowser();
    EXPECT_EQ (again.folders[(size_t)folderIndex ("Classic") + 1].kind, PresetBrowser::factoryCategory);
    click (folderRow ("Classic"));
    EXPECT_TRUE (PresetBrowser::factoryCollapsed[0]);
    EXPECT_EQ (again.folders[(size_t)folderIndex ("Classic") + 1].name, "Modern");
}

TEST_F (PresetBrowserTest, EachUserFolderAndMenuGroupHoldsItsOwnPresetsInListOrder)
{
    // Nested folders, folders whose names differ only in case, an empty folder and the top folder.
    const std::pair<const char*, const char*> library[] = {
        {"Deep", "Bass/Sub"}, {"Round", "bass"}, {"Low", "Bass"},        {"Older", "Bass/Sub/Old"},
        {"Zed", ""},          {"Loose", ""},     {"Another", "Bass/Sub"}};
    for (const auto& [name, group] : library)
        addUserPreset (name, group);
    processor->presetManager.createUserGroup ("Arp");
    // Each folder holds only its own presets, not those of its sub-folders or of a folder whose
    // name differs in case. They are listed in name order: "Another" before "Deep", and "Loose"
    // before "Zed". The top folder's path is empty.
    std::map<juce::String, juce::StringArray> expected{{"Arp", {}},
                                                       {"Bass", {"Low"}},
                                                       {"bass", {"Round"}},
                                                       {"Bass/Sub", {"Another", "Deep"}},
                                                       {"Bass/Sub/Old", {"Older"}},
                                                       {"", {"Loose", "Zed"}}};

    // Turns preset indices into names in the order given, so the comparison checks order as well
    // as content.
    const auto namesOf = [this] (const std::vector<int>& indices)
    {
        juce::StringArray names;
        for (const int i : indices)
            names.add (processor->presetManager.getPresetName (i));
        return names;
    };

    std::map<juce::String, juce::StringArray> folders;
    juce::StringArray filledFolders;
    // Only folders of the two user kinds are collected, keyed by path.
    for (const auto& f : openBrowser().folders)
        if (f.kind == PresetBrowser::userGroup || f.kind == PresetBrowser::userRoot)
        {
            folders[f.path] = namesOf (f.indices);
            // Folders with at least one preset, in the browser's order, to compare with the top
            // bar's order below.
            if (!f.indices.empty())
                filledFolders.add (f.path);
        }
    EXPECT_EQ (folders, expected);

    // The top bar's groups: the folders that hold presets, in the browser's order.
    std::map<juce::String, juce::StringArray> groups;
    juce::StringArray groupOrder;
    // A fresh top bar's preset box, built from the same library.
    for (const auto& category : openTopBar().presetBox.userCategories)
    {
        groups[category.group] = namesOf (category.ids);
        groupOrder.add (category.group);
    }
    // The top bar has no entry for the empty group, so it is dropped from the expectation.
    expected.erase ("Arp");
    EXPECT_EQ (groups, expected);
    EXPECT_EQ (groupOrder, filledFolders);
}

TEST_F (PresetBrowserTest, SearchSortAndEmptyTexts)
{
    addUserPreset ("beta");
    addUserPreset ("Alpha");
    addUserPreset ("Warm", "PADS/Soft");
    processor->presetManager.createUserGroup ("Empty");
    auto& b = openBrowser();
    // The top folder lists its two presets by name.
    b.selectFolder (folderIndex ("My presets"));
    EXPECT_EQ (listedNames(), juce::StringArray ({"Alpha", "beta"}));

    b.selectFolder (0);
    // "pad" finds "Warm" only through its group PADS/Soft, so the match ignores case and covers
    // group paths. "Glass Pad" is a factory preset found by its name.
    b.searchBox.setText ("pad", true);
    uitest::pumpMessages();
    EXPECT_TRUE (listedNames().contains ("Warm")); // found by its group path
    EXPECT_TRUE (listedNames().contains ("Glass Pad"));
    EXPECT_FALSE (listedNames().contains ("Alpha"));

    // A search of only spaces counts as no search, and folder 0 lists every preset.
    b.searchBox.setText ("   ", true);
    uitest::pumpMessages();
    EXPECT_EQ ((int)b.visiblePresets.size(), processor->presetManager.getNumPresets());

    // With the spaces still in the box, the empty folder shows the no-match text. After clear,
    // refreshPresetList is called by hand to redo the list, and the empty-folder text shows
    // instead.
    b.selectFolder (folderIndex ("Empty"));
    EXPECT_TRUE (b.emptyLabel.isVisible());
    EXPECT_EQ (b.emptyLabel.getText(), "Nothing matches that search");
    b.searchBox.clear();
    b.refreshPresetList();
    EXPECT_EQ (b.emptyLabel.getText(), "This folder is empty");

    // A factory preset is not found by its category.
    b.selectFolder (0);
    // Searching for the first factory preset's category leaves only presets whose names contain
    // it, so factory categories are not searched.
    const auto* factory = processor->presetManager.getPreset (0);
    b.searchBox.setText (factory->category, true);
    uitest::pumpMessages();
    for (int i : b.visiblePresets)
        EXPECT_TRUE (processor->presetManager.getPresetName (i).containsIgnoreCase (factory->category));
}

TEST_F (PresetBrowserTest, FactoryPresetsAreReadOnlyAndUserPresetsEditable)
{
    const int user = addUserPreset ("Mine", "Bass");
    auto& b = openBrowser();
    // With no selection, the hint shows and Duplicate is off.
    EXPECT_TRUE (b.hintLabel.isVisible());
    EXPECT_FALSE (b.duplicateButton.isEnabled());

    // Preset 0 is a factory preset: its name, folder, delete and reveal controls are off, but Load
    // works.
    b.selectPreset (0);
    EXPECT_FALSE (b.hintLabel.isVisible());
    EXPECT_TRUE (b.nameEditor.isReadOnly());
    EXPECT_FALSE (b.folderCombo.isEnabled());
    EXPECT_EQ (b.folderCombo.getText(), "Top level");
    EXPECT_FALSE (b.deleteButton.isEnabled());
    EXPECT_FALSE (b.revealButton.isEnabled());
    EXPECT_TRUE (b.loadButton.isEnabled());
    EXPECT_TRUE (b.infoLabel.getText().endsWith ("Factory preset (read only)"));
    // Passes when the first row has no drag description, or when it is a user preset, whose index
    // is at or above factoryCount.
    EXPECT_TRUE (b.presetRows.front()->dragDescription.isEmpty() ||
                 b.visiblePresets.front() >= (int)processor->presetManager.factoryCount);

    b.selectPreset (user);
    EXPECT_FALSE (b.nameEditor.isReadOnly());
    EXPECT_EQ (b.folderCombo.getText(), "Bass");
    EXPECT_TRUE (b.deleteButton.isEnabled());
    // A user row is dragged as "p:" followed by its preset index.
    EXPECT_EQ (presetRow ("Mine")->dragDescription, "p:" + juce::String (user));

    // Duplicating a factory preset makes a user preset and selects it.
    b.selectPreset (0);
    // User presets come after the factory ones, so an index at or above factoryCount is a user
    // preset. libraryChanges counts calls of the browser's library-changed callback, and there is
    // one here.
    b.duplicateButton.triggerClick();
    uitest::pumpMessages();
    EXPECT_GE (b.selectedPreset, (int)processor->presetManager.factoryCount);
    EXPECT_EQ (libraryChanges, 1);
}

TEST_F (PresetBrowserTest, ClicksSelectDoubleClicksLoadAndEscapeCloses)
{
    const int user = addUserPreset ("Mine");
    auto& b = openBrowser();
    b.selectFolder (folderIndex ("My presets"));
    // A single click selects without calling the load callback. A double click loads the preset
    // and keeps it highlighted.
    click (*presetRow ("Mine"));
    EXPECT_EQ (b.selectedPreset, user);
    EXPECT_TRUE (loaded.empty());
    click (*presetRow ("Mine"), 2);
    EXPECT_EQ (loaded, std::vector<int> ({user}));
    EXPECT_TRUE (presetRow ("Mine")->highlighted);

    // Keys typed into the window that holds the browser, as the desktop sends them.
    juce::Component window;
    // The browser is put in a desktop window so key presses reach it through the peer, as from the
    // keyboard. 'a' does nothing, and Escape calls the close callback once.
    window.setSize (b.getWidth(), b.getHeight());
    window.addAndMakeVisible (b);
    window.addToDesktop (0);
    window.setVisible (true);
    b.grabKeyboardFocus();
    window.getPeer()->handleKeyPress (juce::KeyPress ('a'));
    uitest::pumpMessages();
    EXPECT_EQ (closes, 0);
    window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    uitest::pumpMessages();
    EXPECT_EQ (closes, 1);
    // Detached again, so the later direct calls run on the browser alone.
    window.removeChildComponent (&b);
    window.removeFromDesktop();
    b.searchBox.onEscapeKey();
    const auto panel = b.panelBounds();
    click (b, 1, juce::ModifierKeys::leftButtonModifier, panel.getCentre().toFloat());
    EXPECT_EQ (closes, 2);
    // (5, 5) lies outside the panel, which starts at (170, 210) at this size.
    click (b, 1, juce::ModifierKeys::leftButtonModifier, {5.0f, 5.0f});
    EXPECT_EQ (closes, 3);
}

TEST_F (PresetBrowserTest, DropsOntoFolders)
{
    addUserPreset ("Deep", "Bass/Sub");
    addUserPreset ("Round", "Bass");
    const int deep = processor->presetManager.indexOfPreset ("Deep", "Bass/Sub");
    // performDrop takes a drag description and a target folder path: "f:" marks a folder, "p:" a
    // preset, and an empty path the top folder. Dropping Bass inside its own sub-tree is refused
    // with an alert.
    auto& b = openBrowser();

    // A folder onto its own sub-tree is refused with a message.
    EXPECT_FALSE (b.performDrop ("f:Bass", "Bass/Sub"));
    EXPECT_EQ (alertText(), "Move failed. A folder can't be moved inside itself.");
    answer ("OK");

    // Onto itself, and a preset onto its own folder, change nothing.
    EXPECT_FALSE (folderRow ("Bass").isInterestedInDragSource ({"f:Bass", nullptr, {}}));
    EXPECT_TRUE (folderRow ("My presets").isInterestedInDragSource ({"f:Bass", nullptr, {}}));
    EXPECT_FALSE (folderRow ("Classic").isInterestedInDragSource ({"p:200", nullptr, {}}));
    // Drops that would leave things where they are return true yet change nothing, since
    // libraryChanges stays 0. A factory preset and an unknown prefix are refused.
    EXPECT_TRUE (b.performDrop ("p:" + juce::String (deep), "Bass/Sub"));
    EXPECT_TRUE (b.performDrop ("f:Bass/Sub", "Bass"));
    EXPECT_FALSE (b.performDrop ("p:0", "Bass"));
    EXPECT_FALSE (b.performDrop ("x:1", "Bass"));
    EXPECT_EQ (libraryChanges, 0);

    // A group onto "My presets" moves it to the top level.
    EXPECT_TRUE (b.performDrop ("f:Bass/Sub", {}));
    // Bass/Sub moved to the top becomes Sub, and its preset Deep is found there.
    EXPECT_GE (processor->presetManager.indexOfPreset ("Deep", "Sub"), 0);
    EXPECT_EQ (libraryChanges, 1);

    // A preset dropped on a group moves there and stays selected.
    const int round = processor->presetManager.indexOfPreset ("Round", "Bass");
    EXPECT_TRUE (b.performDrop ("p:" + juce::String (round), "Sub"));
    // The selection follows the preset to its new index in Sub.
    EXPECT_EQ (b.selectedPreset, processor->presetManager.indexOfPreset ("Round", "Sub"));
}

TEST_F (PresetBrowserTest, ARenameThatKeepsTheFileNameShowsTheNewName)
{
    // "Bass_" and a rename to "Bass?" share one file, so the rename happens with no alert and the
    // browser shows the new name.
    const int bass = addUserPreset ("Bass_", "Bass");
    addUserPreset ("Mine", "Bass");
    auto& b = openBrowser();
    b.selectPreset (bass);
    b.nameEditor.setText ("Bass?", false);
    b.commitRename();
    EXPECT_EQ (frontAlert(), nullptr);
    const int renamed = processor->presetManager.indexOfPreset ("Bass?", "Bass");
    ASSERT_GE (renamed, 0);
    EXPECT_EQ (b.selectedPreset, renamed);
    EXPECT_EQ (b.nameEditor.getText(), "Bass?");

    // Renaming another preset onto that file names the preset that has it.
    b.selectPreset (processor->presetManager.indexOfPreset ("Mine", "Bass"));
    // Renaming "Mine" to "Bass_" would take that same file, so the rename fails, naming "Bass?",
    // and the name box returns to "Mine".
    b.nameEditor.setText ("Bass_", false);
    b.commitRename();
    EXPECT_EQ (alertText(), "Rename failed. A preset called \"Bass?\" already exists in that folder.");
    EXPECT_EQ (b.nameEditor.getText(), "Mine");
    answer ("OK");
}

TEST_F (PresetBrowserTest, RenameAndMoveMessages)
{
    addUserPreset ("Taken", "Bass");
    const int mine = addUserPreset ("Mine", "Bass");
    addUserPreset ("Mine", "Lead");
    auto& b = openBrowser();
    b.selectPreset (mine);

    // An unchanged name, spaces only, or nothing leaves the name as it was and opens no alert.
    for (const char* unchanged : {"Mine", "   ", ""})
    {
        b.nameEditor.setText (unchanged, false);
        b.commitRename();
        EXPECT_EQ (b.nameEditor.getText(), "Mine");
        EXPECT_EQ (frontAlert(), nullptr);
    }

    // A name already used in the same folder is refused, and the box reverts.
    b.nameEditor.setText ("Taken", false);
    b.commitRename();
    EXPECT_EQ (alertText(), "Rename failed. A preset called \"Taken\" already exists in that folder.");
    EXPECT_EQ (b.nameEditor.getText(), "Mine");
    answer ("OK");

    // Combo ids are positions in folderChoices plus one. Choosing Lead fails because Lead already
    // has a "Mine", and the combo goes back to Bass.
    b.folderCombo.setSelectedId (
        (int)(std::find (b.folderChoices.begin(), b.folderChoices.end(), "Lead") - b.folderChoices.begin()) + 1);
    uitest::pumpMessages();
    EXPECT_EQ (alertText(), "Move failed. A preset called \"Mine\" already exists in that folder.");
    EXPECT_EQ (b.folderCombo.getText(), "Bass");
    answer ("OK");

    b.nameEditor.setText ("Fresh", false);
    b.nameEditor.onReturnKey();
    b.nameEditor.onFocusLost();
    EXPECT_EQ (libraryChanges, 1); // Return, then focus loss, renames once
    EXPECT_EQ (b.selectedPreset, processor->presetManager.indexOfPreset ("Fresh", "Bass"));

    // Id 1 is the first choice, the top folder, as the empty group in the lookup shows.
    b.folderCombo.setSelectedId (1);
    uitest::pumpMessages();
    EXPECT_EQ (b.selectedPreset, processor->presetManager.indexOfPreset ("Fresh", ""));
}

TEST_F (PresetBrowserTest, RenamedOrMovedCurrentPresetStaysCurrentWithoutBeingApplied)
{
    const int mine = addUserPreset ("Mine", "Bass");
    processor->setCurrentProgram (mine);
    // A parameter is changed after the preset is loaded; the last check shows that no rename or
    // move reloaded the preset over it.
    setPlain ("masterVolume", 0.25f);
    auto& b = openBrowser();
    b.selectPreset (mine);

    b.nameEditor.setText ("Renamed", false);
    b.commitRename();
    // The renamed preset stays the current program under its new index.
    EXPECT_EQ (processor->findCurrentProgram(), processor->presetManager.indexOfPreset ("Renamed", "Bass"));

    EXPECT_TRUE (b.performDrop ("p:" + juce::String (processor->findCurrentProgram()), {}));
    EXPECT_EQ (processor->findCurrentProgram(), processor->presetManager.indexOfPreset ("Renamed", ""));

    // The group is made through the manager rather than the browser, so the current program is
    // pointed at the preset and the browser is rebuilt to list the new group before the drops.
    processor->presetManager.createUserGroup ("Lead");
    const int moved = processor->presetManager.indexOfPreset ("Renamed", "");
    processor->pointCurrentProgramAt (moved);
    b.rebuild();
    b.selectPreset (moved);
    EXPECT_TRUE (b.performDrop ("p:" + juce::String (moved), "Lead"));
    // Moving folder Lead into Bass takes the current preset along to Bass/Lead, and it stays
    // current.
    EXPECT_TRUE (b.performDrop ("f:Lead", "Bass"));
    EXPECT_EQ (processor->findCurrentProgram(), processor->presetManager.indexOfPreset ("Renamed", "Bass/Lead"));
    EXPECT_FLOAT_EQ (plain ("masterVolume"), 0.25f);
}

TEST_F (PresetBrowserTest, DuplicateClicksReadOnlyTheCopiesAndSelectEach)
{
    auto& presets = processor->presetManager;
    addUserPreset ("Lead", "Bass");
    addUserPreset ("Pad", "Bass");
    // The current program sorts after every copy, so each one moves it.
    processor->setCurrentProgram (addUserPreset ("Zed", "Keys"));
    auto& b = openBrowser();
    b.selectPreset (presets.indexOfPreset ("Lead", "Bass"));

    // Records which files under the user folder are read. Each duplicate reads only its own new
    // file.
    testsupport::CountedReads reads (presets.getUserPresetDirectory());
    // The copy is selected after each click, so the second click copies "Lead copy" into "Lead
    // copy copy".
    for (const juce::String copy : {"Lead copy", "Lead copy copy"})
    {
        b.duplicateButton.triggerClick();
        uitest::pumpMessages();
        EXPECT_EQ (reads.take(), "Bass/" + copy + ".xml");
        const int index = presets.indexOfPreset (copy, "Bass");
        EXPECT_EQ (b.selectedPreset, index) << copy;
        EXPECT_EQ (b.nameEditor.getText(), copy);
        ASSERT_NE (presetRow (copy), nullptr) << copy;
        EXPECT_TRUE (presetRow (copy)->highlighted) << copy;
        EXPECT_FALSE (presetRow ("Lead")->highlighted) << copy;
        // Zed's index shifts with each new copy, yet the current program still finds it.
        EXPECT_EQ (processor->findCurrentProgram(), presets.indexOfPreset ("Zed", "Keys")) << copy;
    }
    EXPECT_EQ (libraryChanges, 2);
}

TEST_F (PresetBrowserTest, DeletingTheCurrentPresetLeavesNoCurrentProgram)
{
    addUserPreset ("Other");
    const int mine = addUserPreset ("Mine");
    processor->setCurrentProgram (mine);
    auto& b = openBrowser();
    // The question opens first; the preset goes only once Delete is pressed.
    b.confirmDeletePreset (mine);
    EXPECT_EQ (alertText(), "Delete preset. Delete \"Mine\"? This cannot be undone.");
    answer ("Delete");
    EXPECT_EQ (processor->presetManager.indexOfPreset ("Mine", ""), -1);
    // No preset is current any more, while the program number reported to the host stays in range.
    EXPECT_EQ (processor->findCurrentProgram(), -1);
    const int forHost = processor->getCurrentProgram();
    EXPECT_TRUE (forHost >= 0 && forHost < processor->getNumPrograms());
    EXPECT_EQ (libraryChanges, 1);
}

TEST_F (PresetBrowserTest, FolderMenuAndDeleteCountTheWholeSubTree)
{
    addUserPreset ("A", "Bass");
    addUserPreset ("B", "Bass/Sub");
    addUserPreset ("C", "Bass/Sub/Old");
    addUserPreset ("D", "Lead");
    auto& b = openBrowser();

    // Collects the item texts of a folder's menu, skipping separators.
    auto menuTexts = [&b] (int folder)
    {
        juce::StringArray texts;
        const auto menu = b.buildFolderMenu (folder);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (!it.getItem().isSeparator)
                texts.add (it.getItem().text);
        return texts;
    };
    // Bass counts A, B and C across its sub-folders and says so; Lead counts only D and has no
    // sub-folder note.
    EXPECT_EQ (menuTexts (folderIndex ("Bass")),
               juce::StringArray ({"Rename folder...", "Delete folder (3 presets, with sub-folders)...",
                                   "Export folder...", "Reveal in Finder"}));
    EXPECT_EQ (menuTexts (folderIndex ("Lead"))[1], "Delete folder (1 presets)...");

    b.confirmDeleteFolder (folderIndex ("Lead"));
    EXPECT_EQ (alertText(), "Delete folder. Delete \"Lead\" and the 1 presets in it? This cannot be undone.");
    // Cancel keeps Lead. Deleting Bass removes its three presets and its sub-folders, leaving only
    // D among the user presets.
    answer ("Cancel");
    b.confirmDeleteFolder (folderIndex ("Bass"));
    EXPECT_EQ (alertText(),
               "Delete folder. Delete \"Bass\" and the 3 presets in it and its sub-folders? This cannot be undone.");
    answer ("Delete");
    EXPECT_EQ (processor->presetManager.getNumPresets(), (int)processor->presetManager.factoryCount + 1);
    EXPECT_EQ (folderIndex ("Sub"), -1);
}

TEST_F (PresetBrowserTest, NewFolderAndRenameFolderPrompts)
{
    addUserPreset ("B", "Bass/Sub");
    auto& b = openBrowser();
    b.promptNewFolder();
    ASSERT_NE (frontAlert(), nullptr);
    // Spaces around the typed name are trimmed, and making an empty folder does not count as a
    // library change.
    frontAlert()->getTextEditor ("name")->setText ("  Keys ");
    answer ("Create");
    EXPECT_GE (folderIndex ("Keys"), 0);
    EXPECT_EQ (libraryChanges, 0);

    b.promptRenameFolder (folderIndex ("Sub"));
    // The rename prompt starts from the folder's current name.
    EXPECT_EQ (frontAlert()->getTextEditorContents ("name"), "Sub");
    frontAlert()->getTextEditor ("name")->setText ("Deep");
    answer ("Rename");
    // Renaming Sub moves its preset to Bass/Deep.
    EXPECT_GE (processor->presetManager.indexOfPreset ("B", "Bass/Deep"), 0);

    b.promptNewFolder();
    frontAlert()->getTextEditor ("name")->setText ("Keys");
    answer ("Create");
    // A name that is already taken is refused with an alert.
    EXPECT_EQ (alertText(), "Couldn't create folder. \"Keys\" already exists, or the name can't be used.");
}

TEST_F (PresetBrowserTest, RevealHandsTheFileToThePlatform)
{
    const int mine = addUserPreset ("Mine", "Bass");
    auto& b = openBrowser();
    b.selectPreset (mine);
    b.revealButton.triggerClick();
    uitest::pumpMessages();
    // The request reaches the fixture's desktop once, with the selected preset's file.
    ASSERT_EQ (desktop.revealed.size(), 1u);
    EXPECT_EQ (desktop.revealed[0], processor->presetManager.getPresetFile (mine));
}

TEST_F (PresetBrowserTest, ExportAndBackUpAskBeforeOverwritingAndReportFailures)
{
    addUserPreset ("Mine", "Bass");
    auto& b = openBrowser();
    const auto out = config.getChildFile ("out");
    out.createDirectory();

    b.exportFolder (folderIndex ("Bass"));
    // Export asks the desktop for a target, with overwrite warnings on and a start name of the
    // folder's name plus the bank extension.
    ASSERT_EQ (desktop.saveRequests.size(), 1u);
    EXPECT_TRUE (desktop.saveRequests[0].warnsAboutOverwriting);
    EXPECT_EQ (desktop.saveRequests[0].start.getFileName(), "Bass.veskbank");
    // The answer points into a directory that does not exist. The extension is added, and the
    // failed write is reported with the full path.
    desktop.saveRequests[0].done (out.getChildFile ("missing/Bass"));
    uitest::pumpMessages();
    EXPECT_EQ (alertText(),
               "Export failed. Couldn't write " + out.getChildFile ("missing/Bass.veskbank").getFullPathName() + ".");
    answer ("OK");

    b.backUpAll();
    ASSERT_EQ (desktop.saveRequests.size(), 2u);
    EXPECT_TRUE (desktop.saveRequests[1].warnsAboutOverwriting);
    EXPECT_TRUE (desktop.saveRequests[1].start.getFileName().startsWith ("Brennik Presets "));
    desktop.saveRequests[1].done (out.getChildFile ("missing/all"));
    EXPECT_EQ (alertText(),
               "Back up failed. Couldn't write " + out.getChildFile ("missing/all.veskbank").getFullPathName() + ".");
    answer ("OK");

    // A typed name whose completed form exists is asked about; Cancel keeps the file.
    const auto existing = out.getChildFile ("all.veskbank");
    // A typed name without the extension is completed before the existence check, so "all" meets
    // the existing all.veskbank.
    existing.replaceWithText ("keep");
    b.backUpAll();
    desktop.saveRequests[2].done (out.getChildFile ("all"));
    EXPECT_EQ (alertText(), "Replace File?. \"all.veskbank\" already exists. Replace it?");
    answer ("Cancel");
    EXPECT_EQ (existing.loadFileAsString(), "keep");

    b.backUpAll();
    desktop.saveRequests[3].done (out.getChildFile ("all"));
    // Replace writes the bank over the file and reports how many presets were saved.
    answer ("Replace");
    EXPECT_EQ (alertText(),
               "Backed up. 1 presets saved to all.veskbank.\nImport that file to restore them, folders and all.");
    EXPECT_NE (existing.loadFileAsString(), "keep");
}

TEST_F (PresetBrowserTest, BackUpWithNothingToBackUp)
{
    auto& b = openBrowser();
    // With no user presets, backing up reports that and asks for no file.
    b.backUpAll();
    EXPECT_EQ (alertText(), "Nothing to back up. You haven't saved any presets of your own yet.");
    EXPECT_TRUE (desktop.saveRequests.empty());
}

TEST_F (PresetBrowserTest, ClosedBrowserIgnoresLaterAnswers)
{
    const int mine = addUserPreset ("Mine");
    auto& b = openBrowser();
    b.confirmDeletePreset (mine);
    b.exportFolder (folderIndex ("My presets"));
    // The browser is destroyed while its delete question and save request are open. The answers
    // that arrive afterwards neither delete the preset nor write the file.
    browser.reset();
    answer ("Delete");
    desktop.saveRequests[0].done (config.getChildFile ("x.veskbank"));
    EXPECT_GE (processor->presetManager.indexOfPreset ("Mine", ""), 0);
    EXPECT_FALSE (config.getChildFile ("x.veskbank").exists());
}

// The star replaces the row it was pressed on; the row lives until the press has returned.
TEST_F (PresetBrowserTest, RowsReplacedInTheirOwnHandlersAreReleasedLater)
{
    const int mine = addUserPreset ("Mine");
    auto& b = openBrowser();
    b.selectFolder (folderIndex ("My presets"));
    // SafePointers show whether a row still exists after its own handler has replaced it.
    juce::Component::SafePointer<juce::Component> row (presetRow ("Mine"));
    const auto star = presetRow ("Mine")->starBox().getCentre().toFloat();
    click (*row, 1, juce::ModifierKeys::leftButtonModifier, star);

    // The star marks a favourite and counts as a library change. It replaces the row: the old one
    // is detached but still alive, and the new row shows the star.
    EXPECT_TRUE (processor->presetManager.isFavorite (mine));
    EXPECT_EQ (libraryChanges, 1);
    EXPECT_TRUE (b.selectedPreset < 0); // the star neither selects nor loads
    ASSERT_NE (row.getComponent(), nullptr);
    EXPECT_EQ (row->getParentComponent(), nullptr);
    EXPECT_TRUE (presetRow ("Mine")->favorite);

    juce::Component::SafePointer<juce::Component> folder (&folderRow ("Classic"));
    // Clicking a folder row also replaces the rows during its own handler; the old rows are
    // deleted only once the message loop runs.
    click (*folder);
    EXPECT_NE (folder.getComponent(), nullptr);
    uitest::pumpMessages();
    EXPECT_EQ (row.getComponent(), nullptr);
    EXPECT_EQ (folder.getComponent(), nullptr);
}
} // namespace
