// The help menu, the manual and update-dialog overlays, and the manual and launch update checks.
#include "ui/FakePlatform.h"
#include "ui/RecordingServices.h"
#include "ui/UiTestSupport.h"
#include "ui/overlays/ManualComponent.h"
#include "ui/overlays/UpdateDialog.h"

#include <gtest/gtest.h>

namespace
{
// One popup-menu entry reduced to the three things the help-menu tests check: its label, whether
// it can be chosen and whether it shows a tick.
struct Item
{
    juce::String text;
    bool enabled, ticked;
};

// Walks only the top level of the menu, because the iterator is built without recursion, and
// copies each entry in display order. Sub-menu contents are therefore never listed.
std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.push_back ({it.getItem().text, it.getItem().isEnabled, it.getItem().isTicked});
    return items;
}

// The fake 3840 by 2400 desktop and the recording services are members declared before the editor
// fixture, so both exist before SetUp opens the editor.
struct Help : testing::Test
{
    FakePlatform desktop{juce::Rectangle<int> (0, 0, 3840, 2400)};
    RecordingServices services;
    uitest::EditorFixture f;
    BrennikEditor* e = nullptr;

    void SetUp() override { e = &f.open(); }
    vesk::TopBarComponent& bar() { return e->topBar; }

    // Builds a canned update-check answer. The latest version follows the availability flag, so
    // with available true the result reports "1.22.0" and otherwise "1.21.0".
    static vesk::UpdateCheck::Result result (bool ok, bool available)
    {
        vesk::UpdateCheck::Result r;
        r.ok = ok;
        r.updateAvailable = available;
        r.latestVersion = available ? "1.22.0" : "1.21.0";
        return r;
    }
};
} // namespace

TEST_F (Help, MenuItemsTheirEnablingAndTheUsageDataTick)
{
    // With both the tour callback and the telemetry query set, the menu holds three entries, and
    // usage data starts ticked.
    auto items = itemsOf (bar().buildHelpMenu());
    ASSERT_EQ (items.size(), 3u);
    EXPECT_EQ (items[0].text, "Open manual");
    EXPECT_EQ (items[1].text, "Take the tour");
    EXPECT_TRUE (items[1].enabled);
    EXPECT_EQ (items[2].text, "Send anonymous usage data");
    EXPECT_TRUE (items[2].ticked) << "on by default";

    // Menu results are 1-based positions, so 3 is the usage-data entry. Choosing it from the
    // default on state stores "0" under telemetryEnabled.
    bar().handleHelpMenuResult (3);
    EXPECT_EQ (BrennikEditor::readSetting ("telemetryEnabled", {}), "0");
    EXPECT_FALSE (itemsOf (bar().buildHelpMenu())[2].ticked);
    // A second choice brings the tick back, so each choice flips the stored state rather than
    // writing one fixed value.
    bar().handleHelpMenuResult (3);
    EXPECT_TRUE (itemsOf (bar().buildHelpMenu())[2].ticked);

    // A result of 0 is what a dismissed JUCE popup menu returns, and it must open neither the
    // manual nor the tour.
    bar().handleHelpMenuResult (0); // dismissed
    EXPECT_EQ (bar().manualOverlay, nullptr);
    EXPECT_EQ (e->tourOverlay, nullptr);

    // With both callbacks cleared, the usage-data entry disappears and the tour entry stays but is
    // disabled, which leaves two items.
    bar().onStartTour = nullptr;
    bar().isTelemetryEnabled = nullptr;
    items = itemsOf (bar().buildHelpMenu());
    ASSERT_EQ (items.size(), 2u);
    EXPECT_FALSE (items[1].enabled);
}

TEST_F (Help, ManualOpensOnceOverTheEditorAndClosesAfterItsKey)
{
    bar().handleHelpMenuResult (1);
    ASSERT_NE (bar().manualOverlay, nullptr);
    auto* manual = bar().manualOverlay.get();
    // The manual is a child of the editor and covers its whole local area.
    EXPECT_EQ (manual->getParentComponent(), e);
    EXPECT_EQ (manual->getBounds(), e->getLocalBounds());
    bar().openManual();
    EXPECT_EQ (bar().manualOverlay.get(), manual) << "one at a time";

    // The Escape key is consumed here, but the overlay goes away only when the message loop runs,
    // which is why the pump comes before the null check.
    EXPECT_TRUE (manual->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (bar().manualOverlay.get(), manual) << "deleted only after the key handling";
    uitest::pumpMessages();
    EXPECT_EQ (bar().manualOverlay, nullptr);
}

TEST_F (Help, UpdatesShowsTheCheckResultInItsDialog)
{
    // Button::triggerClick posts its click through the message queue, so the dialog exists only
    // after the pump.
    bar().updatesButton.triggerClick();
    uitest::pumpMessages();
    ASSERT_NE (bar().updateDialog, nullptr);
    EXPECT_EQ (bar().updateDialog->getState(), vesk::UpdateDialog::Checking);
    // checksAsked counts the requests the bar sends to the services. Each answer is held until the
    // test calls answerCheck.
    EXPECT_EQ (services.checksAsked, 1);
    bar().checkForUpdates();
    EXPECT_EQ (services.checksAsked, 1) << "a second click while the dialog is open does nothing";

    services.answerCheck (result (true, false));
    uitest::pumpMessages();
    EXPECT_EQ (bar().updateDialog->getState(), vesk::UpdateDialog::UpToDate);

    // Closing the dialog releases it, so the next checkForUpdates builds a fresh dialog and asks
    // the services again.
    bar().updateDialog->closeButton.triggerClick();
    uitest::pumpMessages();
    EXPECT_EQ (bar().updateDialog, nullptr);
    bar().checkForUpdates();
    ASSERT_NE (bar().updateDialog, nullptr);
    EXPECT_EQ (services.checksAsked, 2) << "a fresh dialog and a new check";
    // A result that is not ok ends in CheckFailed, whatever its availability flag says.
    services.answerCheck (result (false, false));
    uitest::pumpMessages();
    EXPECT_EQ (bar().updateDialog->getState(), vesk::UpdateDialog::CheckFailed);
}

TEST_F (Help, LaunchCheckShowsADialogOnlyForAnUpdate)
{
    // The launch check stays silent for an up-to-date answer and for a failed one. Only ok
    // together with available opens the dialog, and it opens already in the Available state.
    for (const auto& r : {result (true, false), result (false, false)})
    {
        bar().autoCheckForUpdates();
        services.answerCheck (r);
        uitest::pumpMessages();
        EXPECT_EQ (bar().updateDialog, nullptr);
    }
    bar().autoCheckForUpdates();
    services.answerCheck (result (true, true));
    uitest::pumpMessages();
    ASSERT_NE (bar().updateDialog, nullptr);
    EXPECT_EQ (bar().updateDialog->getState(), vesk::UpdateDialog::Available);
}

// Updates pressed while the launch check runs: the button's own check is refused, and the launch
// check's result goes to the dialog that waits for it.
TEST_F (Help, UpdatesPressedDuringTheLaunchCheckGetsItsResult)
{
    bar().autoCheckForUpdates();
    bar().checkForUpdates();
    ASSERT_NE (bar().updateDialog, nullptr);
    EXPECT_EQ (services.checksAsked, 2);
    // A single answer is enough to move the waiting dialog out of Checking.
    services.answerCheck (result (true, false));
    uitest::pumpMessages();
    EXPECT_EQ (bar().updateDialog->getState(), vesk::UpdateDialog::UpToDate);
}

TEST_F (Help, ResultsAfterTheTopBarWentAreIgnored)
{
    bar().autoCheckForUpdates();
    // The pending answer callback is taken out of the services so it can still be called after the
    // editor fixture has closed. SUCCEED only records that the call returned.
    auto held = std::move (services.heldCheck);
    f.close();
    held (result (true, true)); // must not touch the deleted top bar
    SUCCEED();
}
