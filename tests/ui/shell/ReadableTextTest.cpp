// Text that has to be read stands out from what is behind it (at least 4.5:1, icons 3:1), and the import
// dialog's tick boxes are drawn whole.
#include "ui/Snapshot.h"
#include "ui/UiTestSupport.h"
#include "ui/browser/LibraryTestSupport.h"
#include "ui/browser/VgmImportDialog.h"
#include "ui/overlays/ManualComponent.h"
#include "ui/overlays/UpdateDialog.h"
#include "ui/panels/BarSections.h"
#include "ui/shell/BrennikUi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using vesk::ui::Palette;

namespace
{
// Linearises each 8-bit channel with the sRGB curve and weights the results, so green counts most.
// White gives 1.0 and black gives 0.
double luminance (juce::Colour c)
{
    // Values up to 0.04045 use the straight segment. For example v = 10 gives s ≈ 0.039 and ≈
    // 0.0030. v = 128 gives s ≈ 0.502, and ((0.502 + 0.055) / 1.055)^2.4 ≈ 0.216.
    auto channel = [] (juce::uint8 v)
    {
        const auto s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
}

// Divides the lighter luminance plus 0.05 by the darker plus 0.05, so argument order does not
// matter. The result runs from 1 (equal colours) to 21 (white on black: 1.05 / 0.05).
double contrast (juce::Colour a, juce::Colour b)
{
    const auto la = luminance (a), lb = luminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

// The best contrast any pixel of the area has against the background: the full strokes of text
// drawn there, or the background itself (1.0) where nothing is.
double brightestText (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    // Starting at 1.0 means an empty or zero-width area returns 1.0. That fails any threshold
    // above 1, so a misplaced probe area is reported rather than passed.
    double best = 1.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = juce::jmax (best, contrast (image.getPixelAt (x, y), background));
    return best;
}

// Minimum ratio for text that has to be read. Icons use the lower `icon` value further down.
constexpr double readable = 4.5;

} // namespace

// Checks colour pairs by value, with no drawing involved.
TEST (ReadableText, QuietTextColoursAgainstTheirBackgrounds)
{
    struct Pair
    {
        const char* what;
        juce::Colour text, background;
    };
    const auto card = Palette::surfaceElev;
    // The selected-row and drop-target backgrounds are blended onto the card with overlaidWith, so
    // each ratio is measured against the resulting opaque colour.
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

    // Keeping textDim under 2:1 means the test also fails if the dim grey is brightened into the
    // range meant for read text.
    EXPECT_LT (contrast (Palette::textDim, card), 2.0) << "the dim grey stays for what is not read";
}

TEST (ReadableText, ManualContentsHeadingAndVersionLine)
{
    // The close callback does nothing, because the manual is only rendered here.
    vesk::ManualComponent manual{[] {}};
    manual.setBounds (0, 0, 1280, 980);
    const auto image = snapshot::render (manual);
    const auto list = manual.sectionList.getBounds();
    const auto panel = manual.panelBounds();

    // The heading strip is 120 x 14 px. It starts 2 px right of the section list's left edge and
    // 18 px above its top.
    const juce::Rectangle<int> contents (list.getX() + 2, list.getY() - 18, 120, 14);
    EXPECT_GE (brightestText (image, contents, Palette::surfaceElev), readable) << "C O N T E N T S";
    // The version line is right-aligned: 200 px wide, ending 20 px inside the panel's right edge
    // and starting 16 px below its top.
    const juce::Rectangle<int> version (panel.getRight() - 20 - 200, panel.getY() + 16, 200, 18);
    EXPECT_GE (brightestText (image, version, Palette::surfaceElev), readable) << "version line";
}

// The empty subclass only gives these library tests their own suite name.
class ReadableLibrary : public librarytest::LibraryFixture
{
};

TEST_F (ReadableLibrary, BrowserHintAndFolderCounts)
{
    addUserPreset ("Soft Keys", "Keys");
    auto& b = openBrowser();
    // The hint label's colour is checked by value. The folder counts below are measured in the
    // rendered picture.
    EXPECT_GE (contrast (b.hintLabel.findColour (juce::Label::textColourId), Palette::surfaceElev), readable);

    const auto image = snapshot::render (b);
    int probed = 0;
    for (auto& row : b.folderRows)
    {
        // Rows with no count are skipped, as is the selected row, whose background is not the
        // plain card. isSelected is a callable and is tested for emptiness before it is called.
        if (row->count <= 0 || (row->isSelected && row->isSelected()))
            continue;
        const auto bounds = b.getLocalArea (row.get(), row->getLocalBounds());
        // Keeps the 34 px just left of an 8 px right margin. For a 200 px row, trimming the left
        // by 158 leaves 42 px, and trimming 8 from the right leaves 34.
        const auto countArea = bounds.withTrimmedLeft (bounds.getWidth() - 8 - 34).withTrimmedRight (8);
        EXPECT_GE (brightestText (image, countArea, Palette::surfaceElev), readable) << row->name;
        ++probed;
    }
    // At least one row must be measured, so the loop cannot pass by skipping every row.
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
    // The ASSERT confirms the two synchronous ticks reached the dialog's count before its picture
    // is measured.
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
        // Row 0 (ticked) and row 1 (unticked) are probed at the centre of their toggles, in dialog
        // coordinates.
        const auto cy = box.getCentreY();
        const auto cx = box.getCentreX();
        if (i == 0)
        {
            // The pixels at cx - 7 and cx + 5 must both be the fill colour, so the filled box
            // reaches past the centre on both sides.
            EXPECT_PIXEL (image, cx - 7, cy, Palette::primary);
            EXPECT_PIXEL (image, cx + 5, cy, Palette::primary);
            // Scans the middle column from cy - 6 to cy + 6 for one pixel at 3:1 against the fill.
            double best = 1.0; // the check mark's stroke crosses the box's middle column
            for (int y = cy - 6; y <= cy + 6; ++y)
                best = juce::jmax (best, contrast (image.getPixelAt (cx, y), Palette::primary));
            EXPECT_GE (best, 3.0) << "check mark";
        }
        else
        {
            // An unticked box is empty in the middle, showing the surface colour.
            EXPECT_PIXEL (image, cx, cy, Palette::surface);
            // Each 4 x 1 strip, one starting at cx - 9 and one at cx + 5, must hold an outline
            // pixel at 3:1 against the card.
            EXPECT_GE (brightestText (image, {cx - 9, cy, 4, 1}, Palette::surfaceElev), 3.0) << "left edge";
            EXPECT_GE (brightestText (image, {cx + 5, cy, 4, 1}, Palette::surfaceElev), 3.0) << "right edge";
        }
    }
}

namespace
{
// Carries its own minimum, so text (4.5) and icon (3.0) pairs can share one list.
struct Pair
{
    juce::String what;
    juce::Colour text, background;
    double minimum;
};

// Every text and icon colour the editor's own parts draw, on each background they draw it on:
// the colours are read from the parts where they hold them, the backgrounds are the lightest
// each place has (the worst case for light text).
void checkPairs (const std::vector<Pair>& pairs)
{
    // A failure prints both colours, so the offending pair can be found without rerunning the
    // test.
    for (const auto& p : pairs)
        EXPECT_GE (contrast (p.text, p.background), p.minimum)
            << p.what << ": " << p.text.toDisplayString (false) << " on " << p.background.toDisplayString (false);
}

constexpr double icon = 3.0;

// Depth-first, pre-order walk over every descendant of parent, not including parent itself. Each
// child is visited before its own children.
template <typename Visit> void forEachChild (juce::Component& parent, Visit&& visit)
{
    for (auto* child : parent.getChildren())
    {
        visit (*child);
        forEachChild (*child, visit);
    }
}

// The editor's own text buttons, off and (where they can be on) on, each on its face.
void addButtons (std::vector<Pair>& pairs, juce::Component& within, const juce::String& where)
{
    // Hidden, zero-width and textless buttons are skipped, so only what the current tab or engine
    // shows is counted. The face is blended onto the card (off) or surfaceHi (on), so translucent
    // face colours become the opaque colour the text sits on.
    forEachChild (within,
                  [&] (juce::Component& c)
                  {
                      auto* b = dynamic_cast<juce::TextButton*> (&c);
                      if (b == nullptr || b->getButtonText().isEmpty() || !b->isVisible() || b->getWidth() == 0)
                          return;
                      const auto name = where + " button " + b->getButtonText();
                      const auto face = b->findColour (juce::TextButton::buttonColourId);
                      pairs.push_back ({name, b->findColour (juce::TextButton::textColourOffId),
                                        Palette::surfaceElev.overlaidWith (face), readable});
                      // A button that toggles, belongs to a radio group or is joined to a
                      // neighbour can be drawn on, so its on-text is also checked.
                      if (b->getClickingTogglesState() || b->getRadioGroupId() != 0 || b->isConnectedOnLeft() ||
                          b->isConnectedOnRight())
                          pairs.push_back (
                              {name + " (on)", b->findColour (juce::TextButton::textColourOnId),
                               Palette::surfaceHi.overlaidWith (b->findColour (juce::TextButton::buttonOnColourId)),
                               readable});
                  });
}
} // namespace

TEST (ReadableText, EveryTextAndIconColourOnItsBackground)
{
    uitest::EditorFixture f;
    auto& editor = f.open();
    auto& bar = editor.topBar;
    std::vector<Pair> pairs;

    // The top bar's gradient is lightest at its top edge.
    const auto barTop = Palette::surface.brighter (0.06f);
    for (auto* label : {&bar.volumeLabel, &bar.tuneLabel, &bar.velocityLabel, &bar.bendLabel, &bar.versionLabel})
        pairs.push_back (
            {"top bar " + label->getText(), label->findColour (juce::Label::textColourId), barTop, readable});
    for (juce::ComboBox* box : std::initializer_list<juce::ComboBox*>{&bar.presetBox, &bar.engineBox, &bar.regionBox,
                                                                      &bar.midiModeBox, &bar.scaleBox})
        pairs.push_back ({"top bar box " + box->getText(), box->findColour (juce::ComboBox::textColourId),
                          Palette::surfaceHi, readable});
    pairs.push_back ({"VRC6 switch", bar.vrc6Toggle.findColour (juce::ToggleButton::textColourId), barTop, readable});
    addButtons (pairs, bar, "top bar");

    // Strip titles on the header, lightest while the mouse is over it or the details are open.
    for (int type = 0; type < 8; ++type)
    {
        auto& strip = editor.channelStrips.getStrip ((vesk::ChannelType)type);
        const auto header = Palette::surfaceAlt.brighter (0.05f);
        forEachChild (strip,
                      [&] (juce::Component& c)
                      {
                          // Each visible strip label is checked against three backgrounds: the
                          // plain header, and the header with surfaceHi blended in at 0.4 (hover)
                          // and 0.65 (details open).
                          if (auto* label = dynamic_cast<juce::Label*> (&c); label != nullptr && label->isVisible())
                              for (const auto& [state, background] :
                                   {std::pair{"", header},
                                    {" (hover)", header.overlaidWith (Palette::surfaceHi.withAlpha (0.4f))},
                                    {" (details)", header.overlaidWith (Palette::surfaceHi.withAlpha (0.65f))}})
                                  pairs.push_back ({"strip label " + label->getText() + state,
                                                    label->findColour (juce::Label::textColourId), background,
                                                    readable});
                      });
    }
    // Every other text button of the editor, on each bottom tab and with either engine.
    for (int tab = 0; tab < 3; ++tab)
    {
        // Buttons on hidden tabs fail addButtons' visibility check, so each tab is shown in turn.
        // A button seen on more than one tab is just added again.
        editor.setBottomTab (tab);
        addButtons (pairs, editor, "tab " + juce::String (tab));
    }
    // Switches the engine mode parameter and calls timerCallback directly, so the top bar
    // refreshes without waiting for its timer. Mode 0 is restored afterwards.
    uitest::setParameter (f.processor, "engineMode", 1.0f);
    uitest::pumpMessages();
    bar.timerCallback();
    addButtons (pairs, editor, "modern");
    uitest::setParameter (f.processor, "engineMode", 0.0f);
    bar.timerCallback();
    checkPairs (pairs);

    // Every label of the bottom panels and the Modern panel, measured in the picture against the
    // colour most of its area has.
    int labels = 0;
    // Renders the editor once per call, then measures each visible, non-empty label against the
    // most common colour in its own area. Labels owned by combo boxes or sliders are skipped.
    auto labelsIn = [&] (juce::Component& panel, const juce::String& where)
    {
        const auto image = snapshot::render (editor);
        forEachChild (
            panel,
            [&] (juce::Component& c)
            {
                auto* label = dynamic_cast<juce::Label*> (&c);
                bool shown = label != nullptr;
                // isVisible is only the component's own flag, so every ancestor up to the editor
                // is checked as well.
                for (juce::Component* p = label; shown && p != nullptr && p != &editor; p = p->getParentComponent())
                    shown = p->isVisible();
                if (!shown || label->getText().trim().isEmpty() ||
                    dynamic_cast<juce::ComboBox*> (label->getParentComponent()) != nullptr ||
                    dynamic_cast<juce::Slider*> (label->getParentComponent()) != nullptr)
                    return;
                // The label's bounds are clipped to the editor, so no pixel outside the image is
                // read.
                const auto area =
                    editor.getLocalArea (label, label->getLocalBounds()).getIntersection (editor.getLocalBounds());
                // Counts each ARGB value in the area. The value with the highest count is used as
                // the background. The map is never empty here, because brightestText would report
                // an empty area anyway.
                std::map<juce::uint32, int> counts;
                for (int y = area.getY(); y < area.getBottom(); ++y)
                    for (int x = area.getX(); x < area.getRight(); ++x)
                        ++counts[image.getPixelAt (x, y).getARGB()];
                const auto most = std::max_element (counts.begin(), counts.end(),
                                                    [] (auto& a, auto& b) { return a.second < b.second; });
                EXPECT_GE (brightestText (image, area, juce::Colour (most->first)), readable)
                    << where << " label " << label->getText();
                ++labels;
            });
    };
    // With every section on: an off section's controls are dimmed as out of use.
    for (juce::Component* panel :
         std::initializer_list<juce::Component*>{&editor.effectsBar, &editor.modulationBar, &editor.seqPanel})
        forEachChild (*panel,
                      [] (juce::Component& c)
                      {
                          if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&c))
                              toggle->setToggleState (true, juce::sendNotificationSync);
                      });
    for (int tab = 0; tab < 3; ++tab)
    {
        editor.setBottomTab (tab);
        labelsIn (editor, "tab " + juce::String (tab));
    }
    uitest::setParameter (f.processor, "engineMode", 1.0f);
    uitest::pumpMessages();
    bar.timerCallback();
    labelsIn (editor, "modern");
    uitest::setParameter (f.processor, "engineMode", 0.0f);
    bar.timerCallback();
    // More than 20 labels must be measured, so the filters above cannot skip nearly all of them
    // and still pass.
    EXPECT_GT (labels, 20);

    // Painted ones, measured in the picture: the MASTER caption, the version line and the empty star.
    const auto image = snapshot::render (bar);
    // The background is sampled 120 px left of and 30 px above the volume label.
    const auto background = image.getPixelAt (bar.volumeLabel.getX() - 120, bar.volumeLabel.getY() - 30);
    // The caption box starts 82 px left of the volume label and is 76 px wide. It runs from y = 63
    // down to 3 px above the bar's bottom.
    const juce::Rectangle<int> master (bar.volumeLabel.getX() - 82, 63, 76, bar.getHeight() - 66);
    EXPECT_GE (brightestText (image, master, background), readable) << "M A S T E R";
    const auto star = bar.starButton.getBounds();
    // The star's background is sampled 1 px inside its top-left corner.
    const auto starBack = image.getPixelAt (star.getX() + 1, star.getY() + 1);
    EXPECT_GE (brightestText (image, star, starBack), icon) << "empty favourite star";

    // The effects sections' names while they are off (as they start).
    const auto effects = snapshot::render (editor.effectsBar);
    // The first section title is taken as 80 px wide from the title inset, spanning the header's
    // height.
    const juce::Rectangle<int> crush (vesk::ui::BarSections::titleInset, 0, 80, vesk::ui::BarSections::headerHeight);
    // The band colour is sampled 20 px right of that title, at its vertical centre.
    const auto band = effects.getPixelAt (crush.getRight() + 20, crush.getCentreY());
    EXPECT_GE (brightestText (effects, crush, band), readable) << "CRUSH, off";
}

TEST (ReadableText, DialogAndOverlayTexts)
{
    std::vector<Pair> pairs;

    // The update dialog is given a version string and a no-op callback, then sized like the
    // editor.
    vesk::UpdateDialog update ("1.21.0", [] {});
    update.setBounds (0, 0, 1280, 980);
    for (auto* label : {&update.titleLabel, &update.bodyLabel, &update.versionLabel})
        pairs.push_back ({"update dialog " + label->getText(), label->findColour (juce::Label::textColourId),
                          Palette::surfaceElev, readable});
    addButtons (pairs, update, "update dialog");

    checkPairs (pairs);

    // The manual's search placeholder as drawn.
    vesk::ManualComponent manual{[] {}};
    manual.setBounds (0, 0, 1280, 980);
    // The text is cleared so the placeholder is what gets drawn.
    manual.searchBox.setText ({});
    const auto manualImage = snapshot::render (manual);
    const auto box = manual.searchBox.getBounds();
    // The probe is the search box inset by 6 px horizontally and 8 px vertically, cut to its first
    // 120 px.
    EXPECT_GE (brightestText (manualImage, box.reduced (6, 8).withWidth (120), Palette::background), readable)
        << "Search the manual...";
}

class ReadableBrowser : public librarytest::LibraryFixture
{
};

TEST_F (ReadableBrowser, SearchPlaceholderStarsAndArrows)
{
    addUserPreset ("Soft Keys", "Keys");
    auto& b = openBrowser();
    // Selecting the first folder fills the preset list, which gives the stars something to probe.
    b.selectFolder (0);
    const auto image = snapshot::render (b);
    const auto box = b.searchBox.getBounds();
    EXPECT_GE (brightestText (image, box.reduced (6, 6).withWidth (60), Palette::surface), readable) << "Search";

    int stars = 0;
    for (auto& row : b.presetRows)
    {
        // Favourite and highlighted rows are drawn differently and are skipped. At most three
        // plain rows are probed.
        if (row->favorite || row->highlighted)
            continue;
        const auto bounds = b.getLocalArea (row.get(), row->getLocalBounds());
        // The star sits in the square at the row's right end, whose width equals the row's height.
        const auto starArea = bounds.withTrimmedLeft (bounds.getWidth() - bounds.getHeight());
        EXPECT_GE (brightestText (image, starArea, Palette::surfaceElev), icon) << row->name;
        if (++stars == 3)
            break;
    }
    EXPECT_GT (stars, 0);

    int arrows = 0;
    for (auto& row : b.folderRows)
        if (row->collapseState >= 0 && !(row->isSelected && row->isSelected()))
        {
            const auto bounds = b.getLocalArea (row.get(), row->getLocalBounds());
            // The arrow is 12 px wide, indented 8 + 12 px per depth level. Depth 2, for example,
            // puts it at x 32 to 44 of the row.
            EXPECT_GE (brightestText (image, bounds.withTrimmedLeft (8 + row->depth * 12).withWidth (12),
                                      Palette::surfaceElev),
                       icon)
                << "arrow of " << row->name;
            ++arrows;
        }
    EXPECT_GT (arrows, 0);
}
