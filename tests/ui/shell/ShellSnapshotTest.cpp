// Pictures of the editor's launch prompts, tour, manual, help menu and keyboard toast in
// build-tests/snapshots/, each with a few pixels checked against the colours its painting gives.
#include "ui/FakePlatform.h"
#include "ui/RecordingServices.h"
#include "ui/Snapshot.h"
#include "ui/overlays/CrashPromptComponent.h"
#include "ui/overlays/ManualComponent.h"
#include "ui/overlays/TelemetryConsentComponent.h"
#include "ui/shell/BrennikUi.h"
#include "ui/topbar/TopBarSupport.h"

#include <gtest/gtest.h>

using vesk::ui::Palette;

namespace
{
// Each test gets a fresh editor on a large fake desktop, with recording services that let a test
// add crash reports before a prompt is asked for.
class ShellSnapshot : public testing::Test
{
protected:
    ShellSnapshot()
    {
        // Sizing the editor before pumping lets its layout and any posted messages settle before a
        // test reads bounds.
        editor = &f.open();
        editor->setSize (1280, 980);
        uitest::pumpMessages();
    }

    ~ShellSnapshot() override
    {
        // Closes any popup a test left open, such as the help menu, and pumps so the close is
        // handled before the editor and the fake desktop are destroyed.
        juce::PopupMenu::dismissAllActiveMenus();
        uitest::pumpMessages();
    }

    juce::Image shoot (const char* name)
    {
        // Rendered at the editor's current scale; a failed write fails the test, and the image is
        // still returned for pixel probes.
        const auto image = snapshot::render (*editor, editor->currentScale);
        EXPECT_TRUE (snapshot::write (name, image));
        return image;
    }

    // The same picture without the overlay: what the overlay is drawn over.
    juce::Image under (juce::Component& overlay)
    {
        // The overlay is shown again afterwards, so a test can take the plain picture after its
        // shot and still probe the overlay's own bounds.
        overlay.setVisible (false);
        const auto image = snapshot::render (*editor, editor->currentScale);
        overlay.setVisible (true);
        return image;
    }

    vesk::ui::TourOverlay& tourAt (int step)
    {
        // Tour steps are counted from 1 here and from 0 in showStep.
        editor->startTour();
        auto& tour = *editor->tourOverlay;
        // The fade-in is cancelled and the alpha is forced to 1, so the shot shows the step fully
        // drawn rather than partly faded.
        juce::Desktop::getInstance().getAnimator().cancelAnimation (&tour, true);
        tour.setAlpha (1.0f);
        tour.showStep (step - 1, false);
        uitest::pumpMessages();
        return tour;
    }

    void probeTour (const char* name, int step)
    {
        auto& tour = tourAt (step);
        const auto image = shoot (name);
        const auto plain = under (tour);
        const auto spot = tour.spotlight.toNearestInt();
        const auto card = tour.cardBounds;

        // Dimmed outside the spotlight and the card: black at 0.74 over the editor.
        const juce::Point<int> outside = card.getY() > spot.getBottom() ? juce::Point<int> (8, card.getBottom() + 12)
                                                                        : juce::Point<int> (8, card.getY() - 12);
        // The point must clear the spotlight by at least 6 px, or the dim check would land on
        // undimmed editor.
        EXPECT_FALSE (spot.expanded (6).contains (outside));
        // The expected colour is the plain picture's pixel with black at alpha 0.74 drawn over it.
        EXPECT_PIXEL (image, outside.x, outside.y,
                      plain.getPixelAt (outside.x, outside.y).overlaidWith (juce::Colours::black.withAlpha (0.74f)));

        // The editor as it is inside the spotlight.
        const auto inside = spot.getCentre();
        EXPECT_PIXEL (image, inside.x, inside.y, plain.getPixelAt (inside.x, inside.y));

        // The card's surface, below its title and right of the body.
        EXPECT_PIXEL (image, card.getRight() - 8, card.getY() + 112, Palette::surface);
    }

    // The members are built in order, so the fake platform and the services exist before the
    // editor opens and are destroyed after it.
    FakePlatform desktop{juce::Rectangle<int> (0, 0, 3840, 2400)};
    RecordingServices services;
    uitest::EditorFixture f;
    BrennikEditor* editor = nullptr;
};
} // namespace

TEST_F (ShellSnapshot, TourStep1)
{
    probeTour ("tour-step-01", 1);
}

TEST_F (ShellSnapshot, TourStep5)
{
    probeTour ("tour-step-05", 5);
}

TEST_F (ShellSnapshot, TourStep13)
{
    probeTour ("tour-step-13", 13);
    // Showing step 13 leaves the first bottom tab selected.
    EXPECT_EQ (editor->currentBottomTab, 0);
}

TEST_F (ShellSnapshot, TourStep16)
{
    probeTour ("tour-step-16", 16);
}

namespace
{
// The prompt's dim, its card and the accent stripe at the card's top.
void probePrompt (const juce::Image& image, const juce::Image& plain, const vesk::ui::PromptCard& prompt)
{
    // The corner at 20,20 lies outside the card, so it shows the prompt's dim: black at 0.62 over
    // the plain picture, lighter than the tour's 0.74.
    EXPECT_PIXEL (image, 20, 20, plain.getPixelAt (20, 20).overlaidWith (juce::Colours::black.withAlpha (0.62f)));
    const auto card = prompt.cardBounds();
    // 2 px below the card's top, at its middle, lies in the accent stripe; 44 px down near the
    // right edge is the card's raised surface.
    EXPECT_PIXEL (image, card.getX() + card.getWidth() / 2, card.getY() + 2, Palette::primary);
    EXPECT_PIXEL (image, card.getRight() - 6, card.getY() + 44, Palette::surfaceElev);
}
} // namespace

TEST_F (ShellSnapshot, CrashOfferOneReport)
{
    services.reports.add (juce::File ("/tmp/crash-20260101-000000.txt"));
    // With a report on the services' list, the editor is expected to create the crash prompt.
    editor->maybeOfferCrashReports();
    ASSERT_NE (editor->crashPrompt, nullptr);
    probePrompt (shoot ("crash-offer-1"), under (*editor->crashPrompt), *editor->crashPrompt);
}

TEST_F (ShellSnapshot, CrashOfferTwoReports)
{
    services.reports.add (juce::File ("/tmp/crash-20260101-000000.txt"));
    services.reports.add (juce::File ("/tmp/crash-20260102-000000.txt"));
    editor->maybeOfferCrashReports();
    ASSERT_NE (editor->crashPrompt, nullptr);
    const auto image = shoot ("crash-offer-2");
    probePrompt (image, under (*editor->crashPrompt), *editor->crashPrompt);
    const auto send = editor->crashPrompt->sendButton.getBounds();
    // 4 px inside the Send button's left edge, at mid-height, must show the primary colour.
    EXPECT_PIXEL (image, send.getX() + 4, send.getCentreY(), Palette::primary);
}

TEST_F (ShellSnapshot, ConsentPrompt)
{
    BrennikEditor::writeSetting ("telemetryConsentSeen", "");
    // With the consent-seen setting cleared, the editor is expected to create the consent prompt.
    editor->maybeAskTelemetryConsent();
    ASSERT_NE (editor->consentPrompt, nullptr);
    probePrompt (shoot ("consent-prompt"), under (*editor->consentPrompt), *editor->consentPrompt);
}

namespace
{
void probeManual (const juce::Image& image, const vesk::ManualComponent& manual)
{
    const auto panel = manual.panelBounds();
    // 3 px below the panel's top, 10 px in lands on a dash of the band and 20 px in lands in the
    // gap after it.
    EXPECT_PIXEL (image, panel.getX() + 10, panel.getY() + 3, Palette::primary) << "a dash of the top band";
    EXPECT_PIXEL (image, panel.getX() + 20, panel.getY() + 3, Palette::surfaceElev) << "between two dashes";
    EXPECT_PIXEL (image, panel.getRight() - 4, panel.getBottom() - 6, Palette::surfaceElev);
}
} // namespace

TEST_F (ShellSnapshot, ManualSection1)
{
    editor->topBar.openManual();
    ASSERT_NE (editor->topBar.manualOverlay, nullptr);
    uitest::pumpMessages();
    const auto image = shoot ("manual-section-01");
    auto& manual = *editor->topBar.manualOverlay;
    probeManual (image, manual);
    const auto row = manual.sectionList.getBounds();
    // The section list's left edge, 14 px down, shows the first row's selection bar in the hot
    // colour.
    EXPECT_PIXEL (image, row.getX(), row.getY() + 14, Palette::hot) << "the selected row's bar";
}

TEST_F (ShellSnapshot, ManualSearchSplit)
{
    editor->topBar.openManual();
    auto& manual = *editor->topBar.manualOverlay;
    // Setting the text with a notification runs the search as typing would; split should match at
    // least one row and highlight a region of the content.
    manual.searchBox.setText ("split", true);
    uitest::pumpMessages();
    EXPECT_GE (manual.getNumRows(), 1);
    EXPECT_FALSE (manual.contentView.getHighlightedRegion().isEmpty());
    probeManual (shoot ("manual-search-split"), manual);
}

TEST_F (ShellSnapshot, ManualNoMatch)
{
    editor->topBar.openManual();
    auto& manual = *editor->topBar.manualOverlay;
    manual.searchBox.setText ("qqqq", true);
    uitest::pumpMessages();
    // A string expected to match nothing leaves no rows, which brings up the no-match message.
    EXPECT_EQ (manual.getNumRows(), 0);
    const auto image = shoot ("manual-no-match");
    probeManual (image, manual);
    // Some text of the message lies over the middle of the empty view.
    const auto panel = manual.panelBounds();
    int lit = 0;
    // Counts the bright pixels in a 240 by 16 band at the panel's centre; more than 30 is taken to
    // mean the message is drawn.
    for (int x = panel.getCentreX() - 120; x < panel.getCentreX() + 120; ++x)
        for (int y = panel.getCentreY() - 8; y < panel.getCentreY() + 8; ++y)
            lit += image.getPixelAt (x, y).getBrightness() > 0.4f ? 1 : 0;
    EXPECT_GT (lit, 30) << "the no-match message";
}

TEST_F (ShellSnapshot, HelpMenu)
{
    topbartest::tolerateXErrors();
    editor->topBar.helpButton.triggerClick();
    uitest::pumpMessages();
    // The help menu opens in a window of its own, found afterwards as the newest menu window.
    auto* menu = topbartest::newestMenuWindow();
    ASSERT_NE (menu, nullptr);

    // The menu is not part of the editor's render, so the shot is composed by hand. The canvas
    // covers both the editor image and the menu's bounds, moved into editor coordinates and filled
    // with the background colour. The editor is drawn first and the menu over it. For a menu 10 px
    // left of the editor, area.getX() is -10, so the editor is drawn at x 10 and the menu at x 0.
    auto image = snapshot::render (*editor, editor->currentScale);
    const auto origin = editor->getScreenPosition();
    const auto at = menu->getScreenPosition() - origin;
    const auto area =
        juce::Rectangle<int> (0, 0, image.getWidth(), image.getHeight()).getUnion (menu->getBounds().withPosition (at));
    juce::Image composed (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics g (composed);
        g.fillAll (Palette::background);
        g.drawImageAt (image, -area.getX(), -area.getY());
        g.drawImageAt (snapshot::render (*menu), at.x - area.getX(), at.y - area.getY());
    }
    EXPECT_TRUE (snapshot::write ("help-menu", composed));
    const auto menuImage = snapshot::render (*menu);
    // The menu is probed in its own render: 4 px from its right edge and 3 px down is its surface.
    EXPECT_PIXEL (menuImage, menuImage.getWidth() - 4, 3, Palette::surface);
}

TEST_F (ShellSnapshot, Toast)
{
    // '=' raises the keyboard velocity, which shows the toast.
    editor->keyPressed (juce::KeyPress ('='));
    ASSERT_TRUE (editor->kbToast.isVisible());
    const auto image = shoot ("keyboard-toast");
    const auto toast = editor->kbToast.getBounds();
    // 6 px inside the toast's left edge, at mid-height, is its surface.
    EXPECT_PIXEL (image, toast.getX() + 6, toast.getCentreY(), Palette::surface);
}
