// The launch prompts and the keyboard shortcuts as hosts show them: Brennik.vst3 and Brennik.clap
// opened on the X server the tests run on, read from the screen and typed at through XTEST.
#include "HostedEditor.h"
#include "Vst3Window.h"
#include "ui/Snapshot.h"

#include <gtest/gtest.h>

#if BRENNIK_HAS_CLAP
#include "ClapWindow.h"
#endif

namespace
{
const juce::Colour surface (0xff222222);
const juce::Colour surfaceElev (0xff383838);
const juce::Colour primary (0xffb82030);

// The consent card at the design size: 520 x 200 in the middle of the editor, and its "No thanks".
const juce::Rectangle<int> consentCard (380, 390, 520, 200);
const juce::Point<int> noThanks (400 + 178 + 60, 390 + 146 + 17);

// The tour's first card, below the top bar.
const juce::Rectangle<int> firstTourCard (440, 156, 400, 172);

// Waits for the consent card and checks it came no sooner than its launch delay after the moment
// the editor was asked for, with its elevated surface and the accent stripe along its top. A
// loaded machine may show it any time later.
void expectConsentCard (hosted::Screen& screen, unsigned long window, double openedMs,
                        const std::function<void()>& idle, const char* picture)
{
    juce::Image image;
    double shownAfterMs = 0.0;
    const auto cardShown = [&]
    {
        image = screen.grab (window, 1280, 980);
        shownAfterMs = juce::Time::getMillisecondCounterHiRes() - openedMs;
        return snapshot::near (image.getPixelAt (consentCard.getCentreX(), consentCard.getY() + 1), primary) &&
               snapshot::near (image.getPixelAt (consentCard.getRight() - 8, consentCard.getY() + 44), surfaceElev);
    };
    ASSERT_TRUE (hosted::waitFor (cardShown, idle)) << "no consent card";
    EXPECT_GE (shownAfterMs, 2650.0) << "not before the launch delay";
    EXPECT_TRUE (snapshot::write (picture, image));
}

// Answers the consent card with "No thanks".
void declineConsent (hosted::Screen& screen, unsigned long window, const std::function<void()>& idle)
{
    ASSERT_TRUE (screen.click (window, noThanks.x, noThanks.y, idle))
        << "No thanks is on the screen, under no other window";
    const auto cardGone = [&]
    {
        const auto stripe =
            screen.grab (window, 1280, 980).getPixelAt (consentCard.getCentreX(), consentCard.getY() + 1);
        return !snapshot::near (stripe, primary);
    };
    EXPECT_TRUE (hosted::waitFor (cardGone, idle)) << "the card stays after No thanks";
}

// The next opening shows the tour's first card, no sooner than its launch delay.
void expectTourCard (hosted::Screen& screen, unsigned long window, double openedMs, const std::function<void()>& idle)
{
    double shownAfterMs = 0.0;
    const auto shown = [&]
    {
        const auto image = screen.grab (window, 1280, 980);
        shownAfterMs = juce::Time::getMillisecondCounterHiRes() - openedMs;
        return snapshot::near (image.getPixelAt (firstTourCard.getRight() - 8, firstTourCard.getY() + 112), surface);
    };
    ASSERT_TRUE (hosted::waitFor (shown, idle)) << "no tour at the second opening";
    EXPECT_GE (shownAfterMs, 2800.0) << "not before the launch delay";
}

// The toast for "]" over the keyboard's left edge, and Ctrl+S opening the save dialog. The
// click on the tab row's empty end gives the editor the keyboard focus, as a user's would.
void expectKeysReachTheEditor (hosted::Screen& screen, unsigned long window, const std::function<void()>& idle)
{
    const juce::Point<int> toastEdge (10, 784 + 4 + 9);
    const auto toastShown = [&] { return snapshot::near (screen.pixel (window, toastEdge.x, toastEdge.y), surface); };
    EXPECT_FALSE (toastShown());

    ASSERT_TRUE (screen.click (window, 700, 589, idle)) << "the tab row is on the screen, under no other window";
    ASSERT_TRUE (hosted::waitFor ([&] { return screen.keysGoTo (window); }, idle))
        << "the click gives the editor the keyboard focus";
    screen.typeKey ("bracketright", false, idle);
    EXPECT_TRUE (hosted::waitFor (toastShown, idle)) << "no toast over the keyboard";

    screen.typeKey ("s", true, idle);
    EXPECT_TRUE (hosted::waitFor ([&] { return screen.hasWindowTitled ("Save Preset"); }, idle)) << "no save dialog";
    screen.typeKey ("Escape", false, idle);
    hosted::waitFor ([&] { return !screen.hasWindowTitled ("Save Preset"); }, idle);
}
} // namespace

// A first run asks for consent; after the answer the next opening shows the tour.
TEST (HostedEditor, Vst3FirstLaunchAsksConsentThenShowsTheTour)
{
    hosted::Screen screen;
    if (!screen.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    {
        Vst3Window host ({}, Vst3Window::Settings::firstLaunch);
        ASSERT_NE (host.editor, nullptr);
        expectConsentCard (screen, host.window(), host.openedMs, runHostMessages, "vst3-hosted-consent");
        declineConsent (screen, host.window(), runHostMessages);
    }
    Vst3Window again ({}, Vst3Window::Settings::asLeft);
    ASSERT_NE (again.editor, nullptr);
    expectTourCard (screen, again.window(), again.openedMs, runHostMessages);
}

TEST (HostedEditor, Vst3KeysShowTheToastAndSave)
{
    hosted::Screen screen;
    if (!screen.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    Vst3Window host ({});
    ASSERT_NE (host.editor, nullptr);
    const auto missing = host.waitUntilShown (screen);
    ASSERT_TRUE (missing.isEmpty()) << "the editor never showed " << missing;
    expectKeysReachTheEditor (screen, host.window(), runHostMessages);
}

#if BRENNIK_HAS_CLAP
TEST (HostedEditor, ClapFirstLaunchAsksConsentThenShowsTheTour)
{
    hosted::Screen screen;
    if (!screen.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    hosted::clearSettings();
    {
        ClapWindow clap (screen, BRENNIK_CLAP_PATH);
        ASSERT_TRUE (clap.isOpen());
        expectConsentCard (screen, clap.window, clap.openedMs, clap.idle, "clap-hosted-consent");
        declineConsent (screen, clap.window, clap.idle);
    }
    ClapWindow again (screen, BRENNIK_CLAP_PATH);
    ASSERT_TRUE (again.isOpen());
    expectTourCard (screen, again.window, again.openedMs, again.idle);
}

TEST (HostedEditor, ClapKeysShowTheToastAndSave)
{
    hosted::Screen screen;
    if (!screen.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    hosted::seedSettings ({});
    ClapWindow clap (screen, BRENNIK_CLAP_PATH);
    ASSERT_TRUE (clap.isOpen());
    const auto missing = clap.waitUntilShown();
    ASSERT_TRUE (missing.isEmpty()) << "the editor never showed " << missing;
    expectKeysReachTheEditor (screen, clap.window, clap.idle);
}
#endif
