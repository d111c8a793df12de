// Dialogs and message boxes of a hosted editor: where they open, how they look, and the pictures of
// the editor's own drawing of framework parts (boxes, titles, search field, keys).
#include "ui/FakePlatform.h"
#include "ui/Snapshot.h"
#include "ui/UiTestSupport.h"
#include "ui/browser/LibraryTestSupport.h"
#include "ui/overlays/UpdateDialog.h"
#include "ui/shell/BrennikUi.h"
#include "ui/shell/MessageBoxes.h"

#include <gtest/gtest.h>

#include <cstdlib>

using vesk::ui::MessageBoxes;
using vesk::ui::Palette;

namespace
{
// The editor inside a plain component on the desktop, away from the screen's centre.
struct EditorDialogs : librarytest::DesktopEditorFixture
{
    // A 3840 x 2400 desktop that stays in place for the whole test.
    FakePlatform desktop{juce::Rectangle<int> (0, 0, 3840, 2400)};
};

using DialogSnapshot = EditorDialogs;
} // namespace

// Each case opens one alert, which must sit within 2 px of the editor's centre on both axes and
// use the editor's own look-and-feel object.
TEST_F (EditorDialogs, EveryDialogAndMessageBoxOpensOverTheEditor)
{
    auto& bar = editor->topBar;
    struct Case
    {
        const char* name;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"Save Preset", [&] { bar.showSaveDialog(); }},
        {"MIDI CC Mappings", [&] { bar.showCcMap(); }},
        {"failure", [&] { MessageBoxes::warn (&bar, "Save failed", "Couldn't write the preset file."); }},
        {"question",
         [&]
         {
             // Warns with a question icon, two buttons and an empty callback.
             MessageBoxes::ask (&bar, juce::MessageBoxIconType::QuestionIcon, "Overwrite Preset?", "Overwrite?",
                                "Overwrite", "Cancel", {});
         }},
        {"from the browser",
         [&]
         {
             bar.openPresetBrowser();
             // The drop should raise an alert from inside the browser rather than from the top
             // bar.
             bar.presetBrowser->performDrop ("f:Bass", "Bass/Sub");
         }},
    };
    // Taken once, before any case runs, so no case may move the editor.
    const auto centre = editor->getScreenBounds().getCentre();
    for (const auto& c : cases)
    {
        c.open();
        auto* alert = librarytest::shownAlert();
        ASSERT_NE (alert, nullptr) << c.name;
        const auto at = alert->getScreenBounds().getCentre();
        EXPECT_LE (std::abs (at.x - centre.x), 2)
            << c.name << " at " << at.toString() << ", editor at " << centre.toString();
        EXPECT_LE (std::abs (at.y - centre.y), 2) << c.name;
        // Compares addresses: the alert must use this very look-and-feel object, not just one of
        // the same kind.
        EXPECT_EQ (&alert->getLookAndFeel(), &editor->getLookAndFeel()) << c.name << " in the editor's look";
        // Closes the alert so that the next case's shownAlert cannot return this one.
        librarytest::dismissAll();
    }
}

// Without the desktop's opener each update link shows its address, selected to copy.
TEST_F (EditorDialogs, AnUpdateLinkThatCannotOpenShowsItsAddressToCopy)
{
    // The temporary path is made into an empty directory, and PATH then points only at it, so no
    // program on PATH can be found to open a link.
    const auto empty = juce::File::createTempFile ("no-opener");
    empty.createDirectory();
    // Kept so PATH can be restored after the cases.
    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", empty.getFullPathName().toRawUTF8(), 1);

    auto& bar = editor->topBar;
    bar.openUpdateDialog();
    ASSERT_NE (bar.updateDialog, nullptr);
    auto& dialog = *bar.updateDialog;
    // A successful check that reports an available update, with a version and a notes address.
    vesk::UpdateCheck::Result r;
    r.ok = r.updateAvailable = true;
    r.latestVersion = "1.22.0";
    r.notesUrl = "https://quenlow.com/brennik/notes-1.22";

    struct Case
    {
        const char* link;
        std::function<void()> press;
        const char* address;
    };
    const Case cases[] = {
        {"What's new",
         [&]
         {
             // Each press first shows its result, so the buttons are set up for that case; the
             // third case shows a default Result.
             dialog.showResult (r);
             // Calls the handler directly instead of simulating a mouse click.
             dialog.whatsNewButton.onClick();
         },
         "https://quenlow.com/brennik/notes-1.22"},
        {"Download",
         [&]
         {
             dialog.showResult (r);
             dialog.actionButton.onClick();
         },
         "https://quenlow.com/brennik/"},
        {"Open changelog",
         [&]
         {
             dialog.showResult ({});
             dialog.actionButton.onClick();
         },
         "https://quenlow.com/brennik/changelog"},
    };
    for (const auto& c : cases)
    {
        c.press();
        auto* alert = librarytest::shownAlert();
        ASSERT_NE (alert, nullptr) << c.link;
        // Null means the alert carries no text editor named "address".
        auto* field = alert->getTextEditor ("address");
        ASSERT_NE (field, nullptr) << c.link;
        EXPECT_EQ (field->getText(), c.address) << c.link;
        EXPECT_TRUE (field->isReadOnly()) << c.link;
        // The selection equals the whole address, so it is ready to copy.
        EXPECT_EQ (field->getHighlightedText(), c.address) << c.link << ": selected, to copy";
        librarytest::dismissAll();
    }
    ::setenv ("PATH", oldPath.toRawUTF8(), 1);
    // Deletes the temporary directory along with anything inside it.
    empty.deleteRecursively();
}

// The delete question as the editor draws it: its card, accent and a warning sign inside the box.
TEST_F (DialogSnapshot, DeleteQuestion)
{
    MessageBoxes::ask (&editor->topBar, juce::MessageBoxIconType::WarningIcon, "Delete preset",
                       "Delete \"Glass Lead\"? This can't be undone.", "Delete", "Cancel", {});
    auto* alert = librarytest::shownAlert();
    ASSERT_NE (alert, nullptr);
    const auto image = snapshot::render (*alert);
    EXPECT_TRUE (snapshot::write ("message-box-delete", image));
    // The icon area is computed from the alert's bounds alone, and must lie inside the alert.
    const auto icon = vesk::ui::BrennikLookAndFeel::alertIconArea (alert->getLocalBounds());
    EXPECT_TRUE (alert->getLocalBounds().toFloat().contains (icon));
    // Six pixels above the icon area's bottom, on its centre line, the warning sign is drawn in
    // the primary colour.
    EXPECT_PIXEL (image, juce::roundToInt (icon.getCentreX()), juce::roundToInt (icon.getBottom()) - 6,
                  Palette::primary);
    // Twelve pixels in from the right edge, halfway down: the card's elevated-surface fill.
    EXPECT_PIXEL (image, alert->getWidth() - 12, alert->getHeight() / 2, Palette::surfaceElev);
    // Row 1 across the middle: the primary accent along the top edge.
    EXPECT_PIXEL (image, alert->getWidth() / 2, 1, Palette::primary);
}

// The browser's title in its own font, the search text on the box's middle line, a dark scroll bar.
TEST_F (DialogSnapshot, BrowserTitleSearchAndScrollBar)
{
    auto& bar = editor->topBar;
    bar.openPresetBrowser();
    auto& browser = *bar.presetBrowser;
    // Lets the messages queued by opening the browser run before drawing.
    uitest::pumpMessages();
    // Moves focus to the editor, away from the search field, before rendering.
    editor->grabKeyboardFocus();
    const auto image = snapshot::render (*editor);
    EXPECT_TRUE (snapshot::write ("browser-title-search", image));

    // The title's ink is as tall and as wide as the 20-px display font draws "Presets" (13-px
    // label text is about 45 px wide).
    const auto title = browser.titleLabel.getBounds() + browser.getPosition();
    // Bounds start inverted, so the first ink pixel sets all four; if there is no ink, the
    // differences stay negative and both checks fail.
    int inkTop = title.getBottom(), inkBottom = title.getY(), inkLeft = title.getRight(), inkRight = title.getX();
    // The background is sampled 2 px in from the title's right edge and 1 px down, a spot with no
    // text.
    const auto titleBack = image.getPixelAt (title.getRight() - 2, title.getY() + 1);
    for (int y = title.getY(); y < title.getBottom(); ++y)
        for (int x = title.getX(); x < title.getRight(); ++x)
            if (!snapshot::near (image.getPixelAt (x, y), titleBack, 40))
            {
                inkTop = juce::jmin (inkTop, y);
                inkBottom = juce::jmax (inkBottom, y);
                inkLeft = juce::jmin (inkLeft, x);
                inkRight = juce::jmax (inkRight, x);
            }
    EXPECT_GE (inkBottom - inkTop, 10) << "the 20-px display font";
    // Sixty pixels separates the 20 px display font from 13 px label text, which is about 45 px
    // wide.
    EXPECT_GE (inkRight - inkLeft, 60) << "the 20-px display font";

    // The placeholder's ink is centred in the search box.
    const auto box = browser.searchBox.getBounds() + browser.getPosition();
    // The fill is sampled 4 px in from the box's right edge, on its middle row.
    const auto fill = image.getPixelAt (box.getRight() - 4, box.getCentreY());
    int top = box.getBottom(), bottom = box.getY();
    // Scans only the left 80 px, 2 px in from the top and bottom and 4 px from the left, to leave
    // out the border.
    for (int y = box.getY() + 2; y < box.getBottom() - 2; ++y)
        for (int x = box.getX() + 4; x < box.getX() + 80; ++x)
            if (!snapshot::near (image.getPixelAt (x, y), fill, 12))
            {
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
    ASSERT_LT (top, bottom) << "placeholder drawn";
    // The ink's midpoint must lie within 2 px of the box's centre; for example, ink from 104 to
    // 114 gives 109 against a centre of 110.
    EXPECT_LE (std::abs ((top + bottom) / 2 - box.getCentreY()), 2)
        << "ink from " << top << " to " << bottom << " in a box from " << box.getY() << " to " << box.getBottom();

    // Checks the colour the scroll bar resolves for its thumb, not pixels in the image.
    EXPECT_EQ (browser.presetViewport.getVerticalScrollBar().findColour (juce::ScrollBar::thumbColourId),
               Palette::outline);
}

// The keyboard's black keys in their own colour from end to end.
TEST_F (DialogSnapshot, KeyboardBlackKeys)
{
    auto& keys = editor->keyboard;
    const auto image = snapshot::render (*editor);
    EXPECT_TRUE (snapshot::write ("keyboard-black-keys", image));
    // These MIDI notes fall on black keys: 49 and 61 are C sharps and 70 is an A sharp.
    for (const int note : {49, 61, 70})
    {
        // Shifted by the keyboard's position to put the key in the editor's coordinates, the same
        // coordinates as the rendered image.
        const auto key = keys.getRectangleForKey (note).toNearestInt() + keys.getPosition();
        // Samples the key's centre column at 20, 50 and 80 % of its height; a 60 px key at y 500
        // is sampled at rows 512, 530 and 548.
        for (const float along : {0.2f, 0.5f, 0.8f})
            EXPECT_PIXEL (image, key.getCentreX(), key.getY() + juce::roundToInt (along * (float)key.getHeight()),
                          Palette::keyBlack)
                << "note " << note << " at " << along;
    }
}
