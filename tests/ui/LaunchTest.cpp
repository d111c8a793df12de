// The launch steps: crash-report offer, consent, first-run tour, and the update check and usage
// ping at most once in 20 hours. The steps are called in order here; one test runs the real
// schedule.
#include "FakePlatform.h"
#include "RecordingServices.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

using uitest::pumpMessages;

namespace
{
// Gives whole seconds since the epoch, the unit that "lastUpdateCheck" is stored and compared in.
juce::int64 nowSeconds()
{
    return juce::Time::getCurrentTime().toMilliseconds() / 1000;
}

// Members are built in declaration order. The fake desktop is installed before the editor fixture
// exists and is removed only after that fixture is destroyed.
struct Launch : testing::Test
{
    FakePlatform desktop{juce::Rectangle<int> (0, 0, 3840, 2400)};
    RecordingServices services;
    uitest::EditorFixture f;

    // A first launch: no settings file at all.
    Launch() { uitest::clearSettings(); }

    BrennikEditor& open() { return f.open(); }

    static juce::String setting (const char* key) { return BrennikEditor::readSetting (key, {}); }

    // The four steps as the schedule runs them, the tour only when no prompt is open.
    static void runSteps (BrennikEditor& e)
    {
        e.maybeOfferCrashReports();
        e.maybeAskTelemetryConsent();
        if (e.crashPrompt == nullptr && e.consentPrompt == nullptr)
            e.maybeStartFirstRunTour();
        // The update step runs on every call, and whether it checks or pings is decided inside it.
        e.runLaunchUpdateAndWhatsNew();
    }

    // The index i + 1 completes each name, so n up to 9 gives n distinct report files. These are
    // only listed by the services; none is created on disk.
    void addReports (int n)
    {
        for (int i = 0; i < n; ++i)
            services.reports.add (juce::File ("/tmp/crash-2026010" + juce::String (i + 1) + "-000000.txt"));
    }
};
} // namespace

// With no crash reports, a first launch shows only the consent prompt, covering the whole editor.
// The tour and the update check wait, and "lastSeenVersion" is written at once while
// "lastUpdateCheck" stays empty.
TEST_F (Launch, FirstLaunchAsksForConsentOnly)
{
    auto& e = open();
    runSteps (e);
    ASSERT_NE (e.consentPrompt, nullptr);
    EXPECT_EQ (e.consentPrompt->getBounds(), e.getLocalBounds());
    EXPECT_EQ (e.tourOverlay, nullptr);
    EXPECT_EQ (e.crashPrompt, nullptr);
    EXPECT_EQ (services.checksAsked, 0);
    EXPECT_TRUE (services.pings.empty());
    EXPECT_EQ (setting ("lastSeenVersion"), "1.21.0");
    EXPECT_EQ (setting ("lastUpdateCheck"), "");

    // Answering No turns usage data off but marks consent as seen, so the next opening skips the
    // prompt and starts the tour.
    e.consentPrompt->noButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (e.consentPrompt, nullptr) << "deleted on a later pass of the message loop";
    EXPECT_EQ (setting ("telemetryEnabled"), "0");
    EXPECT_EQ (setting ("telemetryConsentSeen"), "1");
    EXPECT_TRUE (services.pings.empty()) << "no ping at the answer";

    // The second opening starts the tour; the update step waits for it.
    f.close();
    auto& second = open();
    runSteps (second);
    EXPECT_EQ (second.consentPrompt, nullptr);
    ASSERT_NE (second.tourOverlay, nullptr);
    EXPECT_EQ (services.checksAsked, 0);
    // Finishing the tour is what lets the third opening skip it and reach the update check.
    second.tourOverlay->finish();
    pumpMessages();

    // The third runs the check; with usage data off there is no ping.
    f.close();
    auto& third = open();
    runSteps (third);
    EXPECT_EQ (third.tourOverlay, nullptr);
    // The services outlive each editor, so checksAsked counts across all three openings.
    EXPECT_EQ (services.checksAsked, 1);
    EXPECT_EQ (services.checkedVersion, "1.21.0");
    EXPECT_TRUE (services.pings.empty());
}

// Waiting reports take the first launch step and hold back consent. The title uses the count, so
// two reports give the plural form.
TEST_F (Launch, CrashReportsAreOfferedBeforeConsent)
{
    addReports (2);
    auto& e = open();
    runSteps (e);
    ASSERT_NE (e.crashPrompt, nullptr);
    EXPECT_EQ (e.crashPrompt->titleText, "2 crash reports are waiting");
    EXPECT_EQ (e.consentPrompt, nullptr) << "consent waits for another opening";
    EXPECT_EQ (e.tourOverlay, nullptr);
    EXPECT_EQ (services.checksAsked, 0);

    // View reveals the crash folder through the fake desktop and leaves the offer open for a later
    // answer.
    e.crashPrompt->viewButton.triggerClick();
    pumpMessages();
    ASSERT_EQ (desktop.revealed.size(), 1u);
    EXPECT_EQ (desktop.revealed[0], services.crashDirectory());
    ASSERT_NE (e.crashPrompt, nullptr) << "View leaves the offer open";

    // A report added after the offer opened is not sent. Send uses the list taken when the offer
    // opened, so two files go, not three.
    services.reports.add (juce::File ("/tmp/crash-20260109-000000.txt"));
    e.crashPrompt->sendButton.triggerClick();
    pumpMessages();
    ASSERT_EQ (services.sentReports.size(), 2u) << "the files listed when the offer opened";
    EXPECT_EQ (services.sentReports[0].getFileName(), "crash-20260101-000000.txt");
    EXPECT_EQ (services.sentVersion, "1.21.0");
    EXPECT_EQ (e.crashPrompt, nullptr);
}

// A single report gives the singular title. Later closes the offer without declining, so the next
// call offers again. Never sets declined, after which even new reports bring no offer, though
// consent can still be asked.
TEST_F (Launch, LaterOffersAgainAndNeverStopsTheOffers)
{
    addReports (1);
    auto& e = open();
    e.maybeOfferCrashReports();
    ASSERT_NE (e.crashPrompt, nullptr);
    EXPECT_EQ (e.crashPrompt->titleText, "Brennik crashed last time");
    e.crashPrompt->laterButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (e.crashPrompt, nullptr);
    EXPECT_FALSE (services.declined);
    EXPECT_TRUE (services.sentReports.empty());

    e.maybeOfferCrashReports();
    ASSERT_NE (e.crashPrompt, nullptr) << "offered again";
    e.crashPrompt->neverButton.triggerClick();
    pumpMessages();
    EXPECT_TRUE (services.declined);

    addReports (3);
    e.maybeOfferCrashReports();
    EXPECT_EQ (e.crashPrompt, nullptr) << "never again, new files or not";
    e.maybeAskTelemetryConsent();
    EXPECT_NE (e.consentPrompt, nullptr);
}

// Consent and the tour are marked as seen up front, so the first run goes straight to the check
// and one ping, with usage data on by default.
TEST_F (Launch, UpdateStepRunsAtMostOnceInTwentyHoursWithOnePing)
{
    BrennikEditor::writeSetting ("telemetryConsentSeen", "1");
    BrennikEditor::writeSetting ("tourSeen", "1");
    auto& e = open();
    runSteps (e);
    EXPECT_EQ (services.checksAsked, 1);
    ASSERT_EQ (services.pings.size(), 1u) << "usage data is on by default once asked";
    const auto id = setting ("installId");
    // The install id must survive a round trip through juce::Uuid as its 36-character dashed form.
    EXPECT_TRUE (juce::Uuid (id).toDashedString() == id && id.length() == 36) << id;
    EXPECT_EQ (services.pings[0].installId, id);
    EXPECT_EQ (services.pings[0].version, "1.21.0");
    EXPECT_EQ (services.pings[0].format, juce::AudioProcessor::getWrapperTypeDescription (f.processor.wrapperType));
    // The stored check time must be within 5 s of now, which allows for a slow run.
    EXPECT_NEAR (setting ("lastUpdateCheck").getLargeIntValue(), nowSeconds(), 5);

    e.runLaunchUpdateAndWhatsNew();
    EXPECT_EQ (services.checksAsked, 1) << "not again within 20 hours";
    EXPECT_EQ (services.pings.size(), 1u);

    // 72000 s is exactly 20 hours (20 × 3600), a stored time that counts as due. The next opening
    // therefore checks again and pings with the same id.
    BrennikEditor::writeSetting ("lastUpdateCheck", juce::String (nowSeconds() - 72000));
    f.close();
    auto& later = open();
    runSteps (later);
    EXPECT_EQ (services.checksAsked, 2);
    ASSERT_EQ (services.pings.size(), 2u);
    EXPECT_EQ (services.pings[1].installId, id) << "later pings reuse the id";
}

// A time in "lastUpdateCheck" later than now counts as due: a clock once set ahead must not stop
// the checks until it catches up.
TEST (UpdateCheckDue, TwentyHoursOrAnUnusableStoredTime)
{
    // A fixed now makes each stored time an exact distance from it.
    const juce::int64 now = 1'800'000'000;
    struct Case
    {
        juce::String stored;
        bool due;
    };
    // Stored 72000 s earlier is due, while 71999 s is one second short and not due, and now itself
    // is not due. A year ahead, an empty value or a non-number all count as due.
    const Case cases[] = {{juce::String (now - 72000), true},
                          {juce::String (now - 71999), false},
                          {juce::String (now), false},
                          {juce::String (now + 365 * 24 * 3600), true},
                          {"", true},
                          {"abc", true}};
    for (const auto& c : cases)
        EXPECT_EQ (BrennikEditor::updateCheckDue (c.stored, now), c.due) << "stored \"" << c.stored << "\"";
}

TEST_F (Launch, ATourFromTheHelpMenuSkipsThatLaunchsUpdateStep)
{
    BrennikEditor::writeSetting ("telemetryConsentSeen", "1");
    BrennikEditor::writeSetting ("tourSeen", "1");
    auto& e = open();
    // Help menu result 2 opens the tour. While it shows, the update step neither checks nor pings,
    // but still records the version.
    e.topBar.handleHelpMenuResult (2);
    ASSERT_NE (e.tourOverlay, nullptr);
    runSteps (e);
    EXPECT_EQ (services.checksAsked, 0);
    EXPECT_TRUE (services.pings.empty());
    EXPECT_EQ (setting ("lastSeenVersion"), "1.21.0");
}

// Yes turns usage data on, and the help menu's state follows the setting. A second ask shows
// nothing because consent is now seen.
TEST_F (Launch, ConsentYesEnablesPingsAndSettingsFollowTheHelpMenu)
{
    auto& e = open();
    e.maybeAskTelemetryConsent();
    ASSERT_NE (e.consentPrompt, nullptr);
    e.consentPrompt->yesButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (setting ("telemetryEnabled"), "1");
    EXPECT_TRUE (e.topBar.isTelemetryEnabled());
    e.maybeAskTelemetryConsent();
    EXPECT_EQ (e.consentPrompt, nullptr) << "asked once";
}

// Runs on real time with the real schedule. Consent must not be showing at 2.55 s and must be
// showing by 2.75 s. At 3.7 s the open prompt still keeps the tour and the check away.
TEST_F (Launch, RealScheduleShowsConsentAfterItsDelay)
{
    auto& e = open();
    const auto opened = juce::Time::getMillisecondCounterHiRes();
    // Pumps the message loop every 5 ms until ms have passed since opening, so delayed calls fire
    // on this thread.
    auto waitUntil = [&] (double ms)
    {
        while (juce::Time::getMillisecondCounterHiRes() - opened < ms)
        {
            pumpMessages();
            juce::Thread::sleep (5);
        }
    };
    waitUntil (2550.0);
    EXPECT_EQ (e.consentPrompt, nullptr) << "not before 2.65 s";
    waitUntil (2750.0);
    EXPECT_NE (e.consentPrompt, nullptr);
    waitUntil (3700.0);
    EXPECT_EQ (e.tourOverlay, nullptr);
    EXPECT_EQ (services.checksAsked, 0);
    EXPECT_EQ (setting ("lastSeenVersion"), "1.21.0");
}

// Closing before the delayed steps fire must leave no trace. After 3.8 s of pumping there is no
// settings file, so nothing was written, not even the seen version, and there was no check or
// ping.
TEST_F (Launch, ClosingWithinTheDelayLeavesNothing)
{
    addReports (1);
    open();
    f.close();
    const auto end = juce::Time::getMillisecondCounter() + 3800;
    while (juce::Time::getMillisecondCounter() < end)
    {
        pumpMessages();
        juce::Thread::sleep (10);
    }
    EXPECT_FALSE (BrennikEditor::getSettingsFile().exists());
    EXPECT_EQ (services.checksAsked, 0);
    EXPECT_TRUE (services.pings.empty());
}
