// Text that has to be read stands out from what is behind it (at least 4.5:1), and the import
// dialog's tick boxes are drawn whole.
#include "ui/Snapshot.h"
#include "ui/browser/LibraryTestSupport.h"
#include "ui/browser/VgmImportDialog.h"
#include "ui/overlays/ManualComponent.h"
#include "ui/shell/BrennikUi.h"

#include <gtest/gtest.h>

#include <cmath>

using vesk::ui::Palette;

namespace
{
double luminance (juce::Colour c)
{
    auto channel = [] (juce::uint8 v)
    {
        const auto s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
}

double contrast (juce::Colour a, juce::Colour b)
{
    const auto la = luminance (a), lb = luminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

// The best contrast any pixel of the area has against the background: the full strokes of text
// drawn there, or the background itself (1.0) where nothing is.
double brightestText (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    double best = 1.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = juce::jmax (best, contrast (image.getPixelAt (x, y), background));
    return best;
}

constexpr double readable = 4.5;

} // namespace

TEST (ReadableText, QuietTextColoursAgainstTheirBackgrounds)
{
    struct Pair
    {
        const char* what;
        juce::Colour text, background;
    };
    const auto card = Palette::surfaceElev;
    const Pair pairs[] = {
        {"hint on a card", Palette::textHint, card},
        {"folder count on a selected row", Palette::textHint, card.overlaidWith (Palette::primary.withAlpha (0.18f))},
        {"folder count on a drop target", Palette::textHint, card.overlaidWith (Palette::hotBright.withAlpha (0.22f))},
        {"hint on a panel", Palette::textHint, Palette::surface},
        {"hint on the window", Palette::textHint, Palette::background},
        {"main text on a card", Palette::textPrimary, card},
        {"unticked box outline on a card", Palette::textHint, card},
    };
    for (const auto& p : pairs)
        EXPECT_GE (contrast (p.text, p.background), readable) << p.what;

    EXPECT_LT (contrast (Palette::textDim, card), 2.0) << "the dim grey stays for what is not read";
}

TEST (ReadableText, ManualContentsHeadingAndVersionLine)
{
    vesk::ManualComponent manual{[] {}};
    manual.setBounds (0, 0, 1280, 980);
    const auto image = snapshot::render (manual);
    const auto list = manual.sectionList.getBounds();
    const auto panel = manual.panelBounds();

    const juce::Rectangle<int> contents (list.getX() + 2, list.getY() - 18, 120, 14);
    EXPECT_GE (brightestText (image, contents, Palette::surfaceElev), readable) << "C O N T E N T S";
    const juce::Rectangle<int> version (panel.getRight() - 20 - 200, panel.getY() + 16, 200, 18);
    EXPECT_GE (brightestText (image, version, Palette::surfaceElev), readable) << "version line";
}

class ReadableLibrary : public librarytest::LibraryFixture
{
};

TEST_F (ReadableLibrary, BrowserHintAndFolderCounts)
{
    addUserPreset ("Soft Keys", "Keys");
    auto& b = openBrowser();
    EXPECT_GE (contrast (b.hintLabel.findColour (juce::Label::textColourId), Palette::surfaceElev), readable);

    const auto image = snapshot::render (b);
    int probed = 0;
    for (auto& row : b.folderRows)
    {
        if (row->count <= 0 || (row->isSelected && row->isSelected()))
            continue;
        const auto bounds = b.getLocalArea (row.get(), row->getLocalBounds());
        const auto countArea = bounds.withTrimmedLeft (bounds.getWidth() - 8 - 34).withTrimmedRight (8);
        EXPECT_GE (brightestText (image, countArea, Palette::surfaceElev), readable) << row->name;
        ++probed;
    }
    EXPECT_GT (probed, 0);
}

TEST_F (ReadableLibrary, BrowserHeadingsAndDetailsOnTheCard)
{
    addUserPreset ("Soft Keys", "Keys");
    auto& b = openBrowser();
    const std::pair<const char*, juce::Label*> labels[] = {
        {"FOLDERS", &b.foldersHeader}, {"PRESETS", &b.presetsHeader}, {"SELECTED", &b.selectedHeader},
        {"Name", &b.nameLabel},        {"Folder", &b.folderLabel},    {"details", &b.infoLabel},
        {"no match", &b.emptyLabel},
    };
    for (const auto& [name, label] : labels)
        EXPECT_GE (contrast (label->findColour (juce::Label::textColourId), Palette::surfaceElev), readable) << name;
}

TEST_F (ReadableLibrary, ImportDialogSummaryAndWholeTicks)
{
    vesk::VgmImportDialog dialog (
        librarytest::fiveInstrumentScan(), [] (const auto&, const auto&) {}, [] {});
    dialog.setBounds (0, 0, 1280, 980);
    dialog.setAll (false);
    for (int i : {0, 2})
        dialog.instrumentRows[(size_t)i]->toggle.setToggleState (true, juce::sendNotificationSync);
    ASSERT_EQ (dialog.summaryLabel.getText(), "2 of 5 selected");
    EXPECT_GE (contrast (dialog.summaryLabel.findColour (juce::Label::textColourId), Palette::surfaceElev), readable);

    const auto image = snapshot::render (dialog);
    for (int i : {0, 1})
    {
        const auto& row = *dialog.instrumentRows[(size_t)i];
        const auto box = dialog.getLocalArea (&row, row.toggle.getBounds());
        // A box of at least 14 px, whole inside the toggle: filled with its edges on both sides
        // when ticked; outlined on both sides, empty in the middle, when not.
        ASSERT_GE (box.getWidth(), 16) << i;
        const auto cy = box.getCentreY();
        const auto cx = box.getCentreX();
        if (i == 0)
        {
            EXPECT_PIXEL (image, cx - 7, cy, Palette::primary);
            EXPECT_PIXEL (image, cx + 5, cy, Palette::primary);
            double best = 1.0; // the check mark's stroke crosses the box's middle column
            for (int y = cy - 6; y <= cy + 6; ++y)
                best = juce::jmax (best, contrast (image.getPixelAt (cx, y), Palette::primary));
            EXPECT_GE (best, 3.0) << "check mark";
        }
        else
        {
            EXPECT_PIXEL (image, cx, cy, Palette::surface);
            EXPECT_GE (brightestText (image, {cx - 9, cy, 4, 1}, Palette::surfaceElev), 3.0) << "left edge";
            EXPECT_GE (brightestText (image, {cx + 5, cy, 4, 1}, Palette::surfaceElev), 3.0) << "right edge";
        }
    }
}
