// The launch steps: crash-report offer, consent, first-run tour, and the update check and usage
// ping at most once in 20 hours, run by the editor's own schedule on a clock the tests step.
#include "ui/FakePlatform.h"
#include "ui/ManualClock.h"
#include "ui/RecordingServices.h"
#include "ui/UiTestSupport.h"
#include "ui/overlays/CrashPromptComponent.h"
#include "ui/overlays/TelemetryConsentComponent.h"

#include <gtest/gtest.h>

using uitest::pumpMessages;

namespace
{
// The schedule's last step comes this long after the editor was built.
constexpr int lastStepMs = 3600;

// C++ builds members in declaration order, so desktop, services and clock exist before f and
// outlive it, and any editor f opens runs while they are alive.
struct Launch : testing::Test
{
    // Records each path the editor asks the desktop to reveal, which the crash-offer tests read
    // back.
    FakePlatform desktop{juce::Rectangle<int> (0, 0, 3840, 2400)};
    // Counts update checks and collects pings, crash report files, sent reports and the declined
    // flag, so the tests can read what the editor asked for.
    RecordingServices services;
    ManualClock clock;
    uitest::EditorFixture f;

    // A first launch: no settings file at all.
    Launch() { uitest::clearSettings(); }

    // Each test takes a fresh reference from open() after every f.close() rather than keeping an
    // earlier one.
    BrennikEditor& open() { return f.open(); }

    // Passes an empty default, so a key that was never written compares equal to "".
    static juce::String setting (const char* key) { return BrennikEditor::readSetting (key, {}); }

    // Runs the schedule of the editor opened last through to its last step.
    void runSchedule() { clock.advance (lastStepMs); }

    // Adds n report files whose names differ in the digit i + 1; n = 0 adds nothing, so a test can
    // ask for "no reports" through the same call.
    void addReports (int n)
    {
        for (int i = 0; i < n; ++i)
            services.reports.add (juce::File ("/tmp/crash-2026010" + juce::String (i + 1) + "-000000.txt"));
    }
};
} // namespace

// A first launch with no crash reports shows only the consent prompt, sized to the whole editor,
// and stores lastSeenVersion even though no update check or ping runs.
TEST_F (Launch, FirstLaunchAsksForConsentOnly)
{
    auto& e = open();
    runSchedule();
    ASSERT_NE (e.consentPrompt, nullptr);
    EXPECT_EQ (e.consentPrompt->getBounds(), e.getLocalBounds());
    EXPECT_EQ (e.tourOverlay, nullptr);
    EXPECT_EQ (e.crashPrompt, nullptr);
    EXPECT_EQ (services.checksAsked, 0);
    EXPECT_TRUE (services.pings.empty());
    EXPECT_EQ (setting ("lastSeenVersion"), "1.21.0");
    EXPECT_EQ (setting ("lastUpdateCheck"), "");

    // The prompt is deleted on a later pass of the message loop, so pumpMessages must run before
    // the pointer and the stored settings are checked.
    e.consentPrompt->noButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (e.consentPrompt, nullptr) << "deleted on a later pass of the message loop";
    EXPECT_EQ (setting ("telemetryEnabled"), "0");
    EXPECT_EQ (setting ("telemetryConsentSeen"), "1");
    EXPECT_TRUE (services.pings.empty()) << "no ping at the answer";

    // The second opening starts the tour; the update step waits for it.
    f.close();
    auto& second = open();
    runSchedule();
    EXPECT_EQ (second.consentPrompt, nullptr);
    ASSERT_NE (second.tourOverlay, nullptr);
    EXPECT_EQ (services.checksAsked, 0);
    // Finishing the tour and pumping lets tourSeen be stored before the editor closes, so the
    // third opening skips the tour and reaches the update step.
    second.tourOverlay->finish();
    pumpMessages();

    // The third runs the check; with usage data off there is no ping.
    f.close();
    auto& third = open();
    runSchedule();
    EXPECT_EQ (third.tourOverlay, nullptr);
    EXPECT_EQ (services.checksAsked, 1);
    EXPECT_EQ (services.checkedVersion, "1.21.0");
    EXPECT_TRUE (services.pings.empty());
}

// With reports waiting, the crash offer takes this launch and consent waits; the title counts the
// files listed.
TEST_F (Launch, CrashReportsAreOfferedBeforeConsent)
{
    addReports (2);
    auto& e = open();
    runSchedule();
    ASSERT_NE (e.crashPrompt, nullptr);
    EXPECT_EQ (e.crashPrompt->titleText, "2 crash reports are waiting");
    EXPECT_EQ (e.consentPrompt, nullptr) << "consent waits for another opening";
    EXPECT_EQ (e.tourOverlay, nullptr);
    EXPECT_EQ (services.checksAsked, 0);

    // View reveals the crash directory once and keeps the offer open for a later choice.
    e.crashPrompt->viewButton.triggerClick();
    pumpMessages();
    ASSERT_EQ (desktop.revealed.size(), 1u);
    EXPECT_EQ (desktop.revealed[0], services.crashDirectory());
    ASSERT_NE (e.crashPrompt, nullptr) << "View leaves the offer open";

    // A file added after the offer opened is not sent, because Send uses the list taken when the
    // offer opened, so two reports go out, the first one added first.
    services.reports.add (juce::File ("/tmp/crash-20260109-000000.txt"));
    e.crashPrompt->sendButton.triggerClick();
    pumpMessages();
    ASSERT_EQ (services.sentReports.size(), 2u) << "the files listed when the offer opened";
    EXPECT_EQ (services.sentReports[0].getFileName(), "crash-20260101-000000.txt");
    EXPECT_EQ (services.sentVersion, "1.21.0");
    EXPECT_EQ (e.crashPrompt, nullptr);
}

// Calls maybeOfferCrashReports directly rather than through the schedule; with a single report the
// title wording changes.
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
    // Never sets services.declined, after which no offer opens whatever files arrive, while the
    // consent question is still asked.
    e.crashPrompt->neverButton.triggerClick();
    pumpMessages();
    EXPECT_TRUE (services.declined);

    addReports (3);
    e.maybeOfferCrashReports();
    EXPECT_EQ (e.crashPrompt, nullptr) << "never again, new files or not";
    e.maybeAskTelemetryConsent();
    EXPECT_NE (e.consentPrompt, nullptr);
}

// With consent and tour already seen, the first run reaches the update step, which checks once and
// sends one ping.
TEST_F (Launch, UpdateStepRunsAtMostOnceInTwentyHoursWithOnePing)
{
    BrennikEditor::writeSetting ("telemetryConsentSeen", "1");
    BrennikEditor::writeSetting ("tourSeen", "1");
    auto& e = open();
    runSchedule();
    EXPECT_EQ (services.checksAsked, 1);
    ASSERT_EQ (services.pings.size(), 1u) << "usage data is on by default once asked";
    const auto id = setting ("installId");
    // Parsing the id as a juce::Uuid and printing it dashed must give back the same 36-character
    // string.
    EXPECT_TRUE (juce::Uuid (id).toDashedString() == id && id.length() == 36) << id;
    EXPECT_EQ (services.pings[0].installId, id);
    EXPECT_EQ (services.pings[0].version, "1.21.0");
    EXPECT_EQ (services.pings[0].format, juce::AudioProcessor::getWrapperTypeDescription (f.processor.wrapperType));
    // lastUpdateCheck holds the clock's seconds since the epoch at the moment of the step.
    EXPECT_EQ (setting ("lastUpdateCheck"), juce::String (clock.secondsSinceEpoch())) << "the time of the step";

    // Running the step again at once checks nothing, because zero seconds have passed since the
    // stored time.
    e.runLaunchUpdateAndWhatsNew();
    EXPECT_EQ (services.checksAsked, 1) << "not again within 20 hours";
    EXPECT_EQ (services.pings.size(), 1u);

    f.close();
    open();
    // Written after open() but before the schedule runs: when the step comes lastStepMs later,
    // exactly 71999 s have passed, one short of 20 h = 72000 s.
    BrennikEditor::writeSetting ("lastUpdateCheck", juce::String (clock.secondsSinceEpochAfter (lastStepMs) - 71999));
    runSchedule();
    EXPECT_EQ (services.checksAsked, 1) << "71999 s after the last check";

    f.close();
    open();
    // At exactly 72000 s the check is due, so a second check and a second ping follow.
    BrennikEditor::writeSetting ("lastUpdateCheck", juce::String (clock.secondsSinceEpochAfter (lastStepMs) - 72000));
    runSchedule();
    EXPECT_EQ (services.checksAsked, 2) << "72000 s after the last check";
    ASSERT_EQ (services.pings.size(), 2u);
    EXPECT_EQ (services.pings[1].installId, id) << "later pings reuse the id";
}

// A time in "lastUpdateCheck" later than now counts as due: a clock once set ahead must not stop
// the checks until it catches up.
TEST (UpdateCheckDue, TwentyHoursOrAnUnusableStoredTime)
{
    const juce::int64 now = 1'800'000'000;
    struct Case
    {
        juce::String stored;
        bool due;
    };
    // Boundaries against now: 72000 s back is due, 71999 s back and now itself are not, a year
    // ahead is due, and empty or non-numeric text is due.
    const Case cases[] = {{juce::String (now - 72000), true},
                          {juce::String (now - 71999), false},
                          {juce::String (now), false},
                          {juce::String (now + 365 * 24 * 3600), true},
                          {"", true},
                          {"abc", true}};
    for (const auto& c : cases)
        EXPECT_EQ (BrennikEditor::updateCheckDue (c.stored, now), c.due) << "stored \"" << c.stored << "\"";
}

// Help-menu result 2 opens the tour; a tour already open when the update step comes skips the
// check and the ping, but lastSeenVersion is still stored.
TEST_F (Launch, ATourFromTheHelpMenuSkipsThatLaunchsUpdateStep)
{
    BrennikEditor::writeSetting ("telemetryConsentSeen", "1");
    BrennikEditor::writeSetting ("tourSeen", "1");
    auto& e = open();
    e.topBar.handleHelpMenuResult (2);
    ASSERT_NE (e.tourOverlay, nullptr);
    runSchedule();
    EXPECT_EQ (services.checksAsked, 0);
    EXPECT_TRUE (services.pings.empty());
    EXPECT_EQ (setting ("lastSeenVersion"), "1.21.0");
}

// Yes stores telemetryEnabled as 1, the top bar's state follows it, and a second call asks nothing
// because consent was seen.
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

// Each step comes at its own delay after the editor was built, not a millisecond sooner.
TEST_F (Launch, EachStepComesAtItsDelay)
{
    struct Case
    {
        const char* step;
        int dueMs;
        int crashReports;
        std::vector<const char*> seen; // settings stored as "1" before the opening
        // Checked a millisecond before and at dueMs to tell whether the step has run.
        std::function<bool (BrennikEditor&)> happened;
    };
    // The seeded settings skip every earlier step, so each case waits on its own delay: 2500,
    // 2650, 2800, then 3600, which is lastStepMs.
    const Case cases[] = {
        {"crash offer", 2500, 1, {}, [] (BrennikEditor& e) { return e.crashPrompt != nullptr; }},
        {"consent", 2650, 0, {}, [] (BrennikEditor& e) { return e.consentPrompt != nullptr; }},
        {"tour", 2800, 0, {"telemetryConsentSeen"}, [] (BrennikEditor& e) { return e.tourOverlay != nullptr; }},
        {"update step",
         3600,
         0,
         {"telemetryConsentSeen", "tourSeen"},
         [this] (BrennikEditor&) { return services.checksAsked == 1 && setting ("lastSeenVersion") == "1.21.0"; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.step);
        // Each case closes the previous editor and resets settings, reports and the check count,
        // so it starts as a new launch holding only its own settings.
        f.close();
        uitest::clearSettings();
        services.reports.clear();
        services.checksAsked = 0;
        addReports (c.crashReports);
        for (auto* key : c.seen)
            BrennikEditor::writeSetting (key, "1");

        auto& e = open();
        // Advancing dueMs − 1 and then 1 pins the step to its exact millisecond.
        clock.advance (c.dueMs - 1);
        EXPECT_FALSE (c.happened (e)) << "a millisecond early";
        clock.advance (1);
        EXPECT_TRUE (c.happened (e)) << "at " << c.dueMs << " ms";
    }
}

// A first launch: consent at its delay, then the tour held back by it, then the version stored
// while the prompt is open and no update check.
TEST_F (Launch, RealScheduleShowsConsentAfterItsDelay)
{
    auto& e = open();
    // Steps of 2649 + 1 = 2650 ms, then +150 = 2800, +799 = 3599 and +1 = 3600 land just before
    // and on the consent, tour and update delays.
    clock.advance (2649);
    EXPECT_EQ (e.consentPrompt, nullptr) << "not before 2.65 s";
    clock.advance (1);
    EXPECT_NE (e.consentPrompt, nullptr);
    clock.advance (2800 - 2650);
    EXPECT_EQ (e.tourOverlay, nullptr) << "not over the consent prompt";
    clock.advance (3599 - 2800);
    EXPECT_EQ (setting ("lastSeenVersion"), "");
    clock.advance (1);
    EXPECT_EQ (setting ("lastSeenVersion"), "1.21.0");
    EXPECT_EQ (e.tourOverlay, nullptr);
    EXPECT_EQ (services.checksAsked, 0);
}

// Closing at 2499 ms, one millisecond before the crash offer, leaves no pending step to run later:
// no settings file, no check, no ping, nothing revealed.
TEST_F (Launch, ClosingWithinTheDelayLeavesNothing)
{
    addReports (1);
    open();
    clock.advance (2499);
    f.close();
    // Advancing lastStepMs more after the close passes every step's delay.
    clock.advance (lastStepMs);
    EXPECT_FALSE (BrennikEditor::getSettingsFile().exists());
    EXPECT_EQ (services.checksAsked, 0);
    EXPECT_TRUE (services.pings.empty());
    EXPECT_EQ (desktop.revealed.size(), 0u);
}
