// Pictures in build-tests/snapshots/ of text and marks that have to be read: the import dialog's
// tick boxes and summary, the manual's contents heading and version line, the browser's hint and
// folder counts, and the sequencer row's names; each with a few pixels checked.
#include "ui/Snapshot.h"
#include "ui/browser/LibraryTestSupport.h"
#include "ui/browser/VgmImportDialog.h"
#include "ui/overlays/ManualComponent.h"
#include "ui/shell/BrennikUi.h"

#include <gtest/gtest.h>

using vesk::ui::Palette;

namespace
{
// Fixture that builds a whole editor on top of the library fixture. Each test renders the full
// editor and checks pixels in editor coordinates, so every child position is converted to the
// editor before it is probed.
class ReadableSnapshot : public librarytest::LibraryFixture
{
protected:
    ReadableSnapshot()
    {
        // Launch settings are seeded before createEditor, so the editor is built from them and not
        // from whatever is left on the machine.
        uitest::seedLaunchSettings();
        // Two user presets in different folders give the browser folder rows with nonzero counts
        // for its picture.
        addUserPreset ("Soft Keys", "Keys");
        addUserPreset ("Deep Sub", "Bass/Sub");
        // createEditor hands back a raw pointer, which the unique_ptr owns from here. The
        // static_cast relies on the processor's editor being a BrennikEditor.
        editor.reset (static_cast<BrennikEditor*> (processor->createEditor()));
        // A fixed 1280 x 980 size keeps every probed position the same from run to run.
        editor->setSize (1280, 980);
        // Pumping lets queued layout and async callbacks run before the first picture is taken.
        uitest::pumpMessages();
    }

    // Overlays are dismissed first, then the editor is destroyed. Pumping afterwards runs any
    // callbacks queued by the teardown while the fixture's library still exists.
    ~ReadableSnapshot() override
    {
        librarytest::dismissAll();
        editor.reset();
        uitest::pumpMessages();
    }

    // A failed write is reported through EXPECT_TRUE but does not stop the test, so the pixel
    // checks still run on the returned image.
    juce::Image shoot (const char* name)
    {
        const auto image = snapshot::render (*editor);
        EXPECT_TRUE (snapshot::write (name, image));
        return image;
    }

    std::unique_ptr<BrennikEditor> editor;
};
} // namespace

// Row 0 is ticked and row 1 is not. A pixel 7 px left of the ticked box's centre must be the fill
// colour. A pixel 8 px left of the unticked box's centre must be the hint-coloured outline.
TEST_F (ReadableSnapshot, ImportDialogTicks)
{
    editor->topBar.openVgmImportDialog (librarytest::fiveInstrumentScan());
    auto& dialog = *editor->topBar.importDialog;
    // Clearing all rows and then ticking 0 and 2 with synchronous notification updates the
    // dialog's listeners before the picture is taken.
    dialog.setAll (false);
    for (int i : {0, 2})
        dialog.instrumentRows[(size_t)i]->toggle.setToggleState (true, juce::sendNotificationSync);
    const auto image = shoot ("import-ticks");

    for (int i : {0, 1})
    {
        auto& row = *dialog.instrumentRows[(size_t)i];
        // The toggle's bounds are row-local, so its centre is mapped through the row into editor
        // coordinates to match the rendered image.
        const auto c = editor->getLocalPoint (&row, row.toggle.getBounds().getCentre());
        EXPECT_PIXEL (image, c.x - (i == 0 ? 7 : 8), c.y, i == 0 ? Palette::primary : Palette::textHint);
    }
}

TEST_F (ReadableSnapshot, ManualContents)
{
    editor->topBar.openManual();
    uitest::pumpMessages();
    // The ASSERT stops the test before the overlay is dereferenced if opening the manual produced
    // none.
    ASSERT_NE (editor->topBar.manualOverlay, nullptr);
    const auto image = shoot ("manual-contents");
    const auto& manual = *editor->topBar.manualOverlay;
    const auto panel = editor->getLocalArea (&manual, manual.panelBounds());
    // A pixel 4 px inside the panel's left edge, at mid-height, must be the card colour.
    EXPECT_PIXEL (image, panel.getX() + 4, panel.getCentreY(), Palette::surfaceElev);
}

TEST_F (ReadableSnapshot, BrowserHintAndCounts)
{
    editor->topBar.openPresetBrowser();
    auto& b = *editor->topBar.presetBrowser;
    const auto image = shoot ("browser-hint-counts");
    const auto panel = editor->getLocalArea (&b, b.panelBounds());
    // A pixel 9 px inside the browser panel's left edge, at mid-height, must be the card colour.
    EXPECT_PIXEL (image, panel.getX() + 9, panel.getCentreY(), Palette::surfaceElev);
}

TEST_F (ReadableSnapshot, SequencerRowNames)
{
    // Tab 2 brings the sequencer panel into view.
    editor->setBottomTab (2);
    const auto image = shoot ("seq-row-names");
    const auto& grid = editor->seqPanel.stepGrid;
    // The eighth channel button, the one the failure message calls V.SAW, must be at least 40 px
    // wide.
    const auto v = editor->getLocalArea (&grid, grid.channelButtons[7].getBounds());
    EXPECT_GE (v.getWidth(), 40) << "V.SAW";
    EXPECT_PIXEL (image, v.getX() + 3, v.getCentreY(), Palette::surface);
}
