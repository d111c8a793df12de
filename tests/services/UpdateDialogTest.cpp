/*
 * Tests the update dialog by hosting it over the whole of a 1280 x 980 host that carries the
 * shell's look-and-feel, with the download root pointed at a local test server when that server
 * runs. Each test drives the dialog the way the editor would: it feeds it a check result through
 * showResult, clicks, presses keys or fires button handlers. Downloads finish asynchronously, so
 * those tests pump messages until a label or state changes. The snapshot suite reuses the same
 * fixture, writes one image per state and checks three pixels of each.
 */
#include <gtest/gtest.h>

#include "services/LocalServer.h"
#include "services/RecordingProgram.h"
#include "ui/Snapshot.h"
#include "ui/overlays/UpdateDialog.h"
#include "ui/shell/BrennikLookAndFeel.h"
#include "ui/shell/BrennikUi.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstdlib>

using vesk::UpdateCheck;
using vesk::UpdateDialog;
using vesk::ui::Palette;

namespace
{
// Stands in for the editor: the look-and-feel and a plain background under the dialog.
struct Host : juce::Component
{
    // The destructor clears the look-and-feel before the member it points to is destroyed, which
    // happens only after the destructor body ends.
    Host() { setLookAndFeel (&look); }
    ~Host() override { setLookAndFeel (nullptr); }
    void paint (juce::Graphics& g) override { g.fillAll (Palette::background); }
    vesk::ui::BrennikLookAndFeel look;
};

// TearDown destroys the dialog before the scratch folder goes, so any download it still holds is
// dropped first.
struct DialogFixture : ::testing::Test
{
    void SetUp() override
    {
        endpoints = vesk::ServiceEndpoints::builtIn();
        // Without a running server the built-in endpoints stay in place, so each test that
        // downloads first asserts that the server runs.
        if (server.isRunning())
            endpoints.downloadRoot = server.url ("/");
        host.setSize (1280, 980);
        // Every call of the dialog's close callback is counted in closes, so a test can tell how
        // many ways out fired.
        dialog = std::make_unique<UpdateDialog> (
            "1.21.0", [this] { ++closes; }, endpoints);
        host.addAndMakeVisible (*dialog);
        // The dialog covers the whole host, so a click outside the card still lands on the dialog
        // as a click on the backdrop.
        dialog->setBounds (host.getLocalBounds());
    }

    void TearDown() override
    {
        dialog.reset();
        scratch.deleteRecursively();
    }

    // The event names the dialog as both its target and its originator, with a click count of one,
    // and goes straight to mouseDown without a real window. Because the dialog fills the host,
    // host and dialog coordinates are the same.
    void click (juce::Point<int> at)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto p = at.toFloat();
        const auto now = juce::Time::getCurrentTime();
        dialog->mouseDown (juce::MouseEvent (source, p, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, dialog.get(), dialog.get(),
                                             now, p, now, 1, false));
    }

    // Builds a result that offers 1.22.0 over the running 1.21.0. With an installer, the file's
    // URL is on the local server and its hash has the 64-character hex form; the test that lets
    // the installer run replaces that hash with the real digest.
    UpdateCheck::Result available (bool withInstaller) const
    {
        UpdateCheck::Result r;
        r.ok = r.updateAvailable = true;
        r.latestVersion = "1.22.0";
        if (withInstaller)
        {
            r.installerUrl = server.url ("/releases/brennik-1.22.0.run");
            r.installerSha256 = juce::String::repeatedString ("0", 64);
        }
        return r;
    }

    // The pixel at (10, 10) must be the background under 62% black. One pixel inside the card's
    // lower-left corner must be the raised surface colour, and two pixels below the card's top
    // centre must be the accent colour.
    juce::Image shoot (const char* name)
    {
        const auto image = snapshot::render (host);
        EXPECT_TRUE (snapshot::write (name, image));
        // Backdrop, card, accent bar.
        const auto card = dialog->panelBounds();
        EXPECT_PIXEL (image, 10, 10, Palette::background.overlaidWith (juce::Colours::black.withAlpha (0.62f)));
        EXPECT_PIXEL (image, card.getX() + 8, card.getBottom() - 4, Palette::surfaceElev);
        EXPECT_PIXEL (image, card.getCentreX(), card.getY() + 2, Palette::primary);
        return image;
    }

    LocalServer server;
    vesk::ServiceEndpoints endpoints;
    Host host;
    std::unique_ptr<UpdateDialog> dialog;
    int closes = 0;
    juce::File scratch = freshTempFolder ("brennik-dialog-test");
};
} // namespace

TEST_F (DialogFixture, OpensCheckingWithOnlyCancel_AndEveryWayOutCallsOnClose)
{
    EXPECT_EQ (dialog->titleLabel.getText(), "Checking for updates");
    EXPECT_EQ (dialog->closeButton.getButtonText(), "Cancel");
    EXPECT_TRUE (dialog->closeButton.isVisible());
    EXPECT_FALSE (dialog->actionButton.isVisible() || dialog->whatsNewButton.isVisible());
    EXPECT_TRUE (dialog->getWantsKeyboardFocus());

    const auto card = dialog->panelBounds();
    // Clicks inside the card, even two pixels from its corner, and keys other than Escape must not
    // close the dialog, and keyPressed leaves those keys unconsumed.
    click (card.getCentre());
    click ({card.getX() + 2, card.getY() + 2});
    EXPECT_FALSE (dialog->keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (closes, 0);

    EXPECT_TRUE (dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    click ({5, 5});
    click ({card.getRight() + 1, card.getCentreY()});
    dialog->closeButton.onClick();
    // Escape, the two backdrop clicks and the close button each close once, which makes four.
    EXPECT_EQ (closes, 4);
}

// All cases run in turn on one dialog, so each showResult must also reset the buttons that the
// previous state showed. A failed check wins over a found update, and the last two cases differ
// only in whether an installer is offered.
TEST_F (DialogFixture, StateTexts)
{
    struct Case
    {
        bool ok, update, installer;
        const char *title, *body, *version, *action, *close;
        bool whatsNew;
    };
    const Case cases[] = {
        {false, true, true, "Couldn't check",
         "Couldn't reach the download server. Check your connection, or see the changelog on the website.",
         "You have 1.21.0", "Open changelog", "Close", false},
        {true, false, true, "Up to date", "You are running the latest version of Brennik.", "You have 1.21.0", "",
         "Close", false},
        {true, true, true, "Update available",
         "Upgrade downloads the installer and runs it. It updates every format at once, so quit this host when the "
         "installer asks.",
         "You have 1.21.0   ->   latest is 1.22.0", "Upgrade", "Close", true},
        {true, true, false, "Update available",
         "Open the download page to get the new version, then install over the top.",
         "You have 1.21.0   ->   latest is 1.22.0", "Download", "Close", true},
    };
    for (const auto& c : cases)
    {
        auto r = available (c.installer);
        r.ok = c.ok;
        r.updateAvailable = c.update;
        r.downloadUrl = "https://quenlow.com/brennik/get";
        dialog->showResult (r);
        EXPECT_EQ (dialog->titleLabel.getText(), c.title);
        EXPECT_EQ (dialog->bodyLabel.getText(), c.body) << c.title;
        EXPECT_EQ (dialog->versionLabel.getText(), c.version) << c.title;
        // The action button shows exactly when a case names an action; the up-to-date case has
        // none.
        EXPECT_EQ (dialog->actionButton.isVisible(), juce::String (c.action).isNotEmpty()) << c.title;
        if (dialog->actionButton.isVisible())
        {
            EXPECT_EQ (dialog->actionButton.getButtonText(), c.action);
        }
        EXPECT_EQ (dialog->whatsNewButton.isVisible(), c.whatsNew) << c.title;
        EXPECT_EQ (dialog->closeButton.getButtonText(), c.close);
    }
}

TEST_F (DialogFixture, CardGeometryAt1280)
{
    dialog->showResult (available (true));
    const auto card = dialog->panelBounds();
    // The card is 420 wide and centred: (1280 - 420) / 2 = 430. Content starts at 450 with a 20 px
    // inset and is 380 wide, so its right edge is 830.
    EXPECT_EQ (card.getWidth(), 420);
    EXPECT_EQ (card.getX(), 430);
    EXPECT_EQ (card.getY(), (980 - card.getHeight()) / 2);
    // The height must lie between 182 and 214.
    EXPECT_GT (card.getHeight(), 154 + 2 * 14); // the body wraps to two lines at 380 px
    EXPECT_LT (card.getHeight(), 154 + 3 * 20);

    // Rows from the top, buttons from the right.
    EXPECT_EQ (dialog->titleLabel.getBounds(), juce::Rectangle<int> (450, card.getY() + 20, 380, 28));
    // The button row sits 20 px above the card's bottom and is 34 high. Buttons leave 8 px gaps:
    // the action button is 120 wide, so the next ends at 830 - 128, and the one after that at 830
    // - 128 - 118.
    const auto rowY = card.getBottom() - 20 - 34;
    EXPECT_EQ (dialog->actionButton.getBounds(), juce::Rectangle<int> (830 - 120, rowY, 120, 34));
    EXPECT_EQ (dialog->whatsNewButton.getBounds(), juce::Rectangle<int> (830 - 128 - 110, rowY, 110, 34));
    EXPECT_EQ (dialog->closeButton.getBounds(), juce::Rectangle<int> (830 - 128 - 118 - 90, rowY, 90, 34));

    // Narrow: the card is W - 40 wide and the close button gives way first.
    host.setSize (400, 600);
    dialog->parentSizeChanged();
    EXPECT_EQ (dialog->getBounds(), host.getLocalBounds());
    EXPECT_EQ (dialog->panelBounds().getWidth(), 360);
    // At 400 wide the content is 320 wide. The two fixed buttons keep their widths, so the close
    // button shrinks from 90 to 320 - 128 - 118 = 74.
    EXPECT_EQ (dialog->closeButton.getWidth(), 320 - 128 - 118);
}

TEST_F (DialogFixture, LinksReachTheDesktopOpenerAsOneArgument)
{
    // A recording program put first on PATH under the desktop opener's name catches every URL the
    // dialog opens.
    RecordingProgram opener (scratch, "xdg-open");
    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", (scratch.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    auto r = available (false);
    // The notes URL carries a shell substitution, a space and an ampersand. The expected list
    // below contains only the changelog address for both the What's New button and the
    // failed-check action, so this URL must never reach the opener.
    r.notesUrl = "https://quenlow.com/notes?a=1&b=$(touch x) y";
    r.downloadUrl = "https://quenlow.com/brennik/get?v=1.22.0&y=2";
    dialog->showResult (r);
    dialog->whatsNewButton.onClick();
    dialog->actionButton.onClick();
    // A default-constructed result is a failed check, whose action opens the changelog.
    dialog->showResult ({});
    dialog->actionButton.onClick();
    // The opener may run after onClick returns, so PATH is restored only after three runs have
    // been recorded.
    ASSERT_TRUE (opener.waitForRuns (3, patienceMs));
    ::setenv ("PATH", oldPath.toRawUTF8(), 1);

    juce::StringArray opened;
    for (const auto& run : opener.runs())
    {
        // argv is the program plus exactly one argument, so the query's ampersand is not split
        // into a second argument.
        EXPECT_EQ (run["argv"].getArray()->size(), 2);
        opened.add ((*run["argv"].getArray())[1].toString());
    }
    // sort(false) is a case-sensitive ascending sort, which makes the comparison independent of
    // the order in which the runs happened.
    opened.sort (false);
    EXPECT_EQ (opened.joinIntoString ("\n"),
               juce::StringArray ({"https://quenlow.com/brennik/changelog", "https://quenlow.com/brennik/changelog",
                                   "https://quenlow.com/brennik/get?v=1.22.0&y=2"})
                   .joinIntoString ("\n"));
}

TEST_F (DialogFixture, UpgradeShowsProgress_FailureOffersTheDownloadPage)
{
    ASSERT_TRUE (server.isRunning());
    auto stall = LocalServer::route (200, juce::String::repeatedString ("x", 65536), "stall");
    // Sending 65536 of the 142470 announced bytes gives 65536 / 142470 ≈ 0.46, so the test expects
    // progress to rest at 46%.
    stall.getDynamicObject()->setProperty ("length", 142470); // 65536 of it is 46%
    server.setRoute ("/releases/brennik-1.22.0.run", stall);

    dialog->showResult (available (true));
    dialog->actionButton.onClick();
    EXPECT_EQ (dialog->getState(), UpdateDialog::Upgrading);
    EXPECT_EQ (dialog->titleLabel.getText(), "Upgrading");
    EXPECT_EQ (dialog->versionLabel.getText(), "Installing 1.22.0");
    EXPECT_EQ (dialog->bodyLabel.getText(), "Downloading the installer... 0%");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return !dialog->bodyLabel.getText().endsWith (" 0%"); }, patienceMs));
    EXPECT_EQ (dialog->bodyLabel.getText(), "Downloading the installer... 46%");
    EXPECT_FALSE (dialog->actionButton.isVisible() || dialog->whatsNewButton.isVisible());

    // Closing cancels the download and leaves no file.
    EXPECT_TRUE (dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // Closing during the download must leave the updates folder with no files.
    EXPECT_EQ (vesk::InstallerUpdate::updatesDirectory().getNumberOfChildFiles (juce::File::findFiles), 0);

    server.setRoute ("/releases/brennik-1.22.0.run", LocalServer::route (404, ""));
    dialog->showResult (available (true));
    dialog->actionButton.onClick();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return dialog->titleLabel.getText() == "Upgrade failed"; }, patienceMs));
    EXPECT_EQ (dialog->bodyLabel.getText(),
               "The download did not complete. You can still download it from the website.");
    EXPECT_EQ (dialog->versionLabel.getText(), "You have 1.21.0");
    EXPECT_TRUE (dialog->actionButton.isVisible());
    EXPECT_EQ (dialog->actionButton.getButtonText(), "Download");
    EXPECT_FALSE (dialog->whatsNewButton.isVisible());
    // After a failed download the title and buttons change, but the state stays Upgrading.
    EXPECT_EQ (dialog->getState(), UpdateDialog::Upgrading);
}

TEST_F (DialogFixture, AVerifiedUpgradeEndsWithTheInstallerRunning)
{
    ASSERT_TRUE (server.isRunning());
    scratch.createDirectory();
    const auto script = RecordingProgram::scriptText (scratch.getChildFile ("runs"));
    server.setRoute ("/releases/brennik-1.22.0.run", LocalServer::route (200, script));
    auto r = available (true);
    // The hash and the size are taken from the served script itself, so the download passes both
    // checks and the installer starts.
    r.installerSha256 = juce::SHA256 (script.toUTF8()).toHexString();
    r.installerBytes = (juce::int64)script.getNumBytesAsUTF8();
    dialog->showResult (r);
    dialog->actionButton.onClick();
    ASSERT_TRUE (
        pumpMessagesUntil ([this] { return dialog->getState() == UpdateDialog::InstallerRunning; }, patienceMs));
    EXPECT_EQ (dialog->titleLabel.getText(), "Installer running");

    // The started installer's file is no longer the dialog's to delete.
    const auto file = vesk::InstallerUpdate::updatesDirectory().getChildFile ("brennik-1.22.0.run");
    dialog->closeButton.onClick();
    EXPECT_TRUE (file.existsAsFile());
    // A second recorder pointed at the same runs file waits for the script's one recorded run,
    // which shows the installer really ran.
    RecordingProgram record (scratch, "unused");
    record.record = scratch.getChildFile ("runs");
    EXPECT_TRUE (record.waitForRuns (1, patienceMs));
}

// One picture per state, in build-tests/snapshots/ (scripts/snapshots.sh runs every *Snapshot suite).
using UpdateDialogSnapshot = DialogFixture;

TEST_F (UpdateDialogSnapshot, UpdateAvailable)
{
    dialog->showResult (available (true));
    shoot ("update-available");
}

TEST_F (UpdateDialogSnapshot, Upgrading)
{
    ASSERT_TRUE (server.isRunning());
    auto stall = LocalServer::route (200, juce::String::repeatedString ("x", 65536), "stall");
    stall.getDynamicObject()->setProperty ("length", 142470);
    server.setRoute ("/releases/brennik-1.22.0.run", stall);
    dialog->showResult (available (true));
    dialog->actionButton.onClick();
    // The snapshot is taken only once progress shows the 46% that the stalled route allows.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return dialog->bodyLabel.getText().endsWith ("46%"); }, patienceMs));
    shoot ("upgrading");
}

TEST_F (UpdateDialogSnapshot, UpgradeFailed)
{
    ASSERT_TRUE (server.isRunning());
    server.setRoute ("/releases/brennik-1.22.0.run", LocalServer::route (404, ""));
    dialog->showResult (available (true));
    dialog->actionButton.onClick();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return dialog->titleLabel.getText() == "Upgrade failed"; }, patienceMs));
    shoot ("upgrade-failed");
}

TEST_F (UpdateDialogSnapshot, CheckFailed)
{
    // A default result renders the failed-check state.
    dialog->showResult ({});
    shoot ("check-failed");
}
