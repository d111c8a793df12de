// Pictures of the library windows in build-tests/snapshots/: the preset browser in its states,
// the import dialog, the routing call-out and the CC map, save and delete dialogs, each with a
// few pixels checked against the colours their painting gives there.
#include "ui/Snapshot.h"
#include "ui/browser/LibraryTestSupport.h"
#include "ui/browser/VgmImportDialog.h"
#include "ui/shell/BrennikUi.h"
#include "ui/topbar/MidiRoutingPanel.h"

#include <gtest/gtest.h>

using librarytest::frontAlert;
using vesk::ui::Palette;

namespace
{
// Opens a full editor over the fixture's library, with user presets in the top folder, in "Keys"
// and in "Bass/Sub", so the browser's user folders have content in every picture.
class LibrarySnapshot : public librarytest::LibraryFixture
{
protected:
    LibrarySnapshot()
    {
        // Done here because this fixture builds its editor itself rather than through
        // uitest::EditorFixture, so no first-launch prompt or tour covers the pictures.
        uitest::seedLaunchSettings();
        addUserPreset ("Arp Bubbles", "Keys");
        addUserPreset ("Soft Keys", "Keys");
        addUserPreset ("Deep Sub", "Bass/Sub");
        addUserPreset ("Wobble");
        editor.reset (static_cast<BrennikEditor*> (processor->createEditor()));
        // A fixed size, so the pictures and the probed coordinates below line up from test to
        // test.
        editor->setSize (1280, 980);
        uitest::pumpMessages();
        topBar = &editor->topBar;
    }

    // Alerts and menus are closed first, then the editor, then one pump runs what their closing
    // posted.
    ~LibrarySnapshot() override
    {
        librarytest::dismissAll();
        editor.reset();
        uitest::pumpMessages();
    }

    vesk::PresetBrowser& openBrowser()
    {
        // The top bar makes the browser; this returns the instance it now holds.
        topBar->openPresetBrowser();
        return *topBar->presetBrowser;
    }

    // Renders the whole editor at scale 1, writes it under the given name and returns it for pixel
    // checks.
    juce::Image shoot (const char* name)
    {
        const auto image = snapshot::render (*editor);
        EXPECT_TRUE (snapshot::write (name, image));
        return image;
    }

    // Used for alerts and call-outs, which are rendered on their own rather than through the
    // editor's picture.
    static juce::Image shootWindow (const char* name, juce::Component& window)
    {
        const auto image = snapshot::render (window);
        EXPECT_TRUE (snapshot::write (name, image));
        return image;
    }

    // The panel's own fill, left of the folder list, and the selected folder's bar.
    void probeBrowser (const juce::Image& image, vesk::PresetBrowser& b)
    {
        const auto panel = b.panelBounds();
        EXPECT_PIXEL (image, panel.getX() + 9, panel.getCentreY(), Palette::surfaceElev);
        auto& row = *b.folderRows[(size_t)b.selectedFolder];
        // Row coordinates are mapped into the editor's frame, which is the picture's. (0, 13) and
        // (1, 13) are the row's two leftmost columns at the middle of its 26-pixel height.
        const auto at = editor->getLocalPoint (&row, juce::Point<int> (0, 13));
        EXPECT_PIXEL (image, at.x, at.y, Palette::primary);
        EXPECT_PIXEL (image, at.x + 1, at.y, Palette::primary);
    }

    std::unique_ptr<BrennikEditor> editor;
    vesk::TopBarComponent* topBar = nullptr;
};

TEST_F (LibrarySnapshot, BrowserCollapsed)
{
    auto& b = openBrowser();
    probeBrowser (shoot ("browser-collapsed"), b);
}

TEST_F (LibrarySnapshot, BrowserClassicExpanded)
{
    auto& b = openBrowser();
    // A single click built by hand and passed straight to the row's handler. The fixture collapses
    // the factory folders, so row 2 is Classic, after All presets and Favorites.
    b.folderRows[2]->onClick (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f,
                                                0.0f, 0.0f, 0.0f, b.folderRows[2].get(), b.folderRows[2].get(),
                                                juce::Time(), {}, juce::Time(), 1, false));
    ASSERT_EQ (b.folders[(size_t)b.selectedFolder].name, "Classic");
    probeBrowser (shoot ("browser-classic-expanded"), b);
}

TEST_F (LibrarySnapshot, BrowserNoMatch)
{
    auto& b = openBrowser();
    // "zzzz" matches nothing, so the list is empty and the empty label shows.
    b.searchBox.setText ("zzzz", true);
    uitest::pumpMessages();
    ASSERT_TRUE (b.emptyLabel.isVisible());
    probeBrowser (shoot ("browser-no-match"), b);
}

TEST_F (LibrarySnapshot, BrowserUserPresetSelected)
{
    auto& b = openBrowser();
    // Selects the "Keys" user folder so that "Soft Keys" is listed before it is selected.
    for (size_t i = 0; i < b.folders.size(); ++i)
        if (b.folders[i].path == "Keys")
            b.selectFolder ((int)i);
    b.selectPreset (processor->presetManager.indexOfPreset ("Soft Keys", "Keys"));
    // Checks that the selection took before the picture is taken.
    ASSERT_TRUE (b.nameEditor.isVisible());
    const auto image = shoot ("browser-user-selected");
    probeBrowser (image, b);

    // The selected preset's row: primary at 0.16 over the panel.
    for (auto& row : b.presetRows)
        if (row->highlighted)
        {
            // (4, 4) is near the highlighted row's top-left corner, mapped into the picture's
            // frame.
            const auto at = editor->getLocalPoint (row.get(), juce::Point<int> (4, 4));
            EXPECT_PIXEL (image, at.x, at.y, Palette::surfaceElev.overlaidWith (Palette::primary.withAlpha (0.16f)));
        }
}

TEST_F (LibrarySnapshot, BrowserNamesLinksItDoesNotFollow)
{
    auto& presets = processor->presetManager;
    // Two links are placed in the user preset folder, one to the root and one to /proc. The
    // browser is expected to name them in its hint without listing anything through them.
    ASSERT_TRUE (juce::File ("/").createSymbolicLink (presets.getUserPresetDirectory().getChildFile ("Root"), true));
    ASSERT_TRUE (
        juce::File ("/proc").createSymbolicLink (presets.getUserPresetDirectory().getChildFile ("Proc"), true));
    presets.refreshUserPresets();

    auto& b = openBrowser();
    ASSERT_TRUE (b.hintLabel.isVisible());
    // The names appear sorted, "Proc" before "Root", after a blank line.
    EXPECT_TRUE (b.hintLabel.getText().contains ("\n\nNot listed: \"Proc\", \"Root\". ")) << b.hintLabel.getText();
    const auto image = shoot ("browser-links-not-followed");
    probeBrowser (image, b);

    // The note stands inside the panel, below the hint's first two lines.
    const auto hint = editor->getLocalArea (&b, b.hintLabel.getBounds());
    // Counts pixels in rows 40 to 109 below the hint's top that differ from the first pixel of row
    // 40. More than 50 means something is drawn there.
    int hinted = 0;
    for (int y = hint.getY() + 40; y < hint.getY() + 110; ++y)
        for (int x = hint.getX(); x < hint.getRight(); ++x)
            hinted += image.getPixelAt (x, y) != image.getPixelAt (hint.getX(), hint.getY() + 40) ? 1 : 0;
    EXPECT_GT (hinted, 50);
    // With nothing unlisted, the hint is only its two base lines.
    EXPECT_EQ (vesk::PresetBrowser::hintText ({}), "Select a preset to rename or move it.\nDouble-click to load.");

    // A reading that stopped at its bound on entries says that presets may be missing, naming the
    // top folder as the folder list does.
    const auto stopped = vesk::PresetBrowser::hintText ({".", "Bulk"}, false);
    // The entry "." is shown as "My presets".
    EXPECT_TRUE (stopped.contains ("\n\nNot listed: \"My presets\", \"Bulk\". ")) << stopped;
    EXPECT_TRUE (stopped.endsWith (" Reading stopped after 250000 files, so presets in these folders may be missing: "
                                   "move files that are not presets out of your presets folder."))
        << stopped;
}

TEST_F (LibrarySnapshot, BrowserDropHighlight)
{
    auto& b = openBrowser();
    auto& target = *b.folderRows.back(); // "My presets"
    // A folder drag, described with the "f:" prefix, enters the row, which should then paint its
    // drop highlight.
    target.itemDragEnter ({"f:Keys", nullptr, {}});
    const auto image = shoot ("browser-drop-highlight");
    probeBrowser (image, b);
    // (0, 10) is the row's leftmost column, where the highlight shows as hotBright.
    const auto at = editor->getLocalPoint (&target, juce::Point<int> (0, 10));
    EXPECT_PIXEL (image, at.x, at.y, Palette::hotBright);
}

TEST_F (LibrarySnapshot, ImportDialogTwoOfFiveTicked)
{
    topBar->openVgmImportDialog (librarytest::fiveInstrumentScan());
    auto& dialog = *topBar->importDialog;
    // Everything is unticked first, then rows 0 and 2 are ticked with synchronous notification, so
    // the summary text is updated before it is checked.
    dialog.setAll (false);
    for (int i : {0, 2})
        dialog.instrumentRows[(size_t)i]->toggle.setToggleState (true, juce::sendNotificationSync);
    ASSERT_EQ (dialog.summaryLabel.getText(), "2 of 5 selected");
    const auto image = shoot ("import-two-of-five");

    EXPECT_PIXEL (image, dialog.panelBounds().getX() + 4, dialog.panelBounds().getCentreY(), Palette::surfaceElev);
    // The first volume bar of an unticked row (volume 15, full height) at alpha 0.3.
    auto& row = *dialog.instrumentRows[1];
    // Row 1 stays unticked; the point is mapped from row coordinates into the picture.
    const auto at = editor->getLocalPoint (&row, juce::Point<int> (28 + 52 + 190 + 6 + 3, 17));
    EXPECT_PIXEL (image, at.x, at.y, Palette::surfaceElev.overlaidWith (Palette::primary.withAlpha (0.3f)));
}

TEST_F (LibrarySnapshot, RoutingCallOut)
{
    // The click opens the call-out; the pump lets it appear before it is checked.
    topBar->routingButton.triggerClick();
    uitest::pumpMessages();
    ASSERT_NE (topBar->routingCallOut, nullptr);
    auto& panel = *topBar->routingPanel;
    const auto image = shootWindow ("routing-callout", panel);
    // Column 4 of the panel is its fill and column 0 its outline.
    EXPECT_PIXEL (image, 4, 100, Palette::surface);
    EXPECT_PIXEL (image, 0, 100, Palette::outlineDim);
    // The box around the panel is written as its own picture, with no pixel checks.
    shootWindow ("routing-callout-box", *topBar->routingCallOut);
}

TEST_F (LibrarySnapshot, CcMapDialog)
{
    // The CC mapping parameters are set by their plain values before the dialog opens, so the
    // dialog shows them.
    uitest::setParameter (*processor, "userCC2Target", 12.0f);
    uitest::setParameter (*processor, "userCC2Num", 21.0f);
    topBar->midiButton.triggerClick();
    uitest::pumpMessages();
    ASSERT_NE (frontAlert(), nullptr);
    const auto image = shootWindow ("cc-map", *frontAlert());
    // The check reads the window's top centre, six pixels down, where the surface fill is
    // expected.
    EXPECT_PIXEL (image, frontAlert()->getWidth() / 2, 6, Palette::surface);
}

TEST_F (LibrarySnapshot, SaveDialog)
{
    topBar->selectPreset (3);
    topBar->saveButton.triggerClick();
    uitest::pumpMessages();
    ASSERT_NE (frontAlert(), nullptr);
    const auto image = shootWindow ("save-dialog", *frontAlert());
    EXPECT_PIXEL (image, frontAlert()->getWidth() / 2, 6, Palette::surface);
}

TEST_F (LibrarySnapshot, DeleteQuestion)
{
    // Wobble is in the top folder, hence the empty group.
    topBar->selectPreset (processor->presetManager.indexOfPreset ("Wobble", ""));
    // The top bar's timer is run once by hand, so its periodic update follows the new selection
    // before the delete button is clicked.
    topBar->timerCallback();
    topBar->deleteButton.triggerClick();
    uitest::pumpMessages();
    ASSERT_NE (frontAlert(), nullptr);
    const auto image = shootWindow ("delete-question", *frontAlert());
    EXPECT_PIXEL (image, frontAlert()->getWidth() / 2, 6, Palette::surface);
}
} // namespace
