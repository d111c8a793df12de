// The guided tour: its card layout, the spotlight's moves, the steps and every way it ends.
#include "ui/FakePlatform.h"
#include "ui/ManualClock.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

using vesk::ui::TourOverlay;

namespace
{
// Builds one step per rectangle. Each lambda captures its rectangle by value, so `targetBounds()`
// keeps returning that fixed area whatever else is laid out.
std::vector<TourOverlay::Step> stepsAt (std::vector<juce::Rectangle<int>> areas)
{
    std::vector<TourOverlay::Step> steps;
    for (auto r : areas)
        steps.push_back ({[r] { return r; }, "Title", "Body", {}});
    return steps;
}

// Each test starts with an editor that is already open and showing the tour, set up in SetUp, on a
// 3840 by 2400 fake desktop with a clock that moves only when told.
struct Tour : testing::Test
{
    FakePlatform desktop{juce::Rectangle<int> (0, 0, 3840, 2400)};
    ManualClock clock;
    uitest::EditorFixture f;
    // Points into the fixture's editor and is set only in SetUp, so it must not be used before
    // SetUp runs.
    BrennikEditor* e = nullptr;

    void SetUp() override
    {
        e = &f.open();
        e->startTour();
        ASSERT_NE (e->tourOverlay, nullptr);
        // Moving the overlay to the end of its fade-in means no test starts partway through the
        // fade.
        juce::Desktop::getInstance().getAnimator().cancelAnimation (e->tourOverlay.get(), true); // faded in
    }

    TourOverlay& tour() { return *e->tourOverlay; }

    // Clicks Next, then pumps the message loop so that anything the click posts has run before the
    // test checks state.
    void next()
    {
        tour().nextButton.triggerClick();
        uitest::pumpMessages();
    }

    // One timer tick, `ms` after the one before.
    void tickAfter (int ms)
    {
        // The clock moves before `advance()` is called, so the tick reads the new time; the
        // spotlight's position comes from elapsed time, not from the number of ticks.
        clock.advance (ms);
        tour().advance();
    }
};
} // namespace

// The spotlight is the step's area grown by 8 pixels on each side: (-8, -8, 1296, 148) comes from
// an area of (0, 0, 1280, 132). The card is centred, at x = (1280 - 400) / 2 = 440, and sits below
// the spotlight at 140 + 16 = 156. The buttons sit 16 pixels in from the card's left and right
// edges (456 and 824) and end 12 pixels above its bottom (290 + 26 = 316, against 328).
TEST_F (Tour, FirstStepCardAtTheDesignSize)
{
    EXPECT_EQ (tour().steps.size(), 16u);
    EXPECT_EQ (tour().getBounds(), e->getLocalBounds());
    EXPECT_EQ (tour().spotlight, juce::Rectangle<float> (-8.0f, -8.0f, 1296.0f, 148.0f));
    EXPECT_EQ (tour().cardBounds, juce::Rectangle<int> (440, 156, 400, 172));
    EXPECT_EQ (tour().skipButton.getBounds(), juce::Rectangle<int> (456, 290, 86, 26));
    EXPECT_EQ (tour().backButton.getBounds(), juce::Rectangle<int> (668, 290, 74, 26));
    EXPECT_EQ (tour().nextButton.getBounds(), juce::Rectangle<int> (750, 290, 74, 26));
    EXPECT_FALSE (tour().backButton.isEnabled());
    EXPECT_EQ (tour().nextButton.getButtonText(), "Next");
    EXPECT_FALSE (tour().isMoving());
    e->startTour();
    EXPECT_EQ (e->getNumChildComponents(), tour().getParentComponent()->getNumChildComponents())
        << "a second start changes nothing";
}

TEST_F (Tour, StepsTitlesAndTheirAreas)
{
    const char* titles[] = {"Welcome to Brennik",
                            "Presets",
                            "Your library",
                            "Generate & bounce",
                            "Compare & perform",
                            "Engine & region",
                            "MIDI routing",
                            "VRC6 expansion",
                            "Global controls",
                            "Updates, help & scale",
                            "The voices",
                            "Bottom panels",
                            "Effects",
                            "Modulation",
                            "Step sequencer",
                            "Play it"};
    // The titles are checked in order, so inserting or reordering a step shows up here before any
    // index-based test.
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ (tour().steps[i].title, juce::String (titles[i]));

    auto& bar = e->topBar;
    // The preset box and its two arrows are in top-bar coordinates, so their union is moved by the
    // bar's position to match the step's area.
    const auto presets = bar.presetBox.getBounds()
                             .getUnion (bar.prevPresetButton.getBounds())
                             .getUnion (bar.nextPresetButton.getBounds()) +
                         bar.getPosition();
    EXPECT_EQ (tour().steps[1].targetBounds(), presets);
    EXPECT_EQ (tour().steps[8].targetBounds(), bar.volumeKnob.getBounds()
                                                   .getUnion (bar.tuneKnob.getBounds())
                                                   .getUnion (bar.velocityKnob.getBounds())
                                                   .getUnion (bar.bendKnob.getBounds()));
    EXPECT_EQ (tour().steps[10].targetBounds(), e->channelStrips.getBounds());
    EXPECT_EQ (tour().steps[15].targetBounds(), e->keyboard.getBounds());
}

// A move lasts 32/90 s of the clock however many ticks arrive: at 90 Hz it takes 32 ticks, and
// on a busy message thread one late tick puts the spotlight where the time says.
TEST_F (Tour, AMoveFollowsTheClockNotTheTicks)
{
    // Going from step 0 to step 1 starts a move and enables Back.
    next();
    EXPECT_EQ (tour().currentIndex, 1);
    EXPECT_TRUE (tour().isMoving());
    EXPECT_TRUE (tour().backButton.isEnabled());
    const auto from = tour().fromSpot;
    const auto to = tour().targetSpot;

    // A move lasts 32/90 s ≈ 355.6 ms, so 178 ms is t ≈ 0.5006. There the smoothstep is about
    // 0.5009, well within the 1-pixel tolerance of the midpoint.
    tickAfter (178); // half the move: the smoothstep is half-way too
    EXPECT_TRUE (tour().isMoving());
    EXPECT_NEAR (tour().spotlight.getX(), (from.getX() + to.getX()) / 2, 1.0f);
    EXPECT_NEAR (tour().spotlight.getWidth(), (from.getWidth() + to.getWidth()) / 2, 2.0f);

    tickAfter (1000); // a tick a second late
    // Once the elapsed time passes the move's length, the move ends and the spotlight lands
    // exactly on its target rather than overshooting.
    EXPECT_FALSE (tour().isMoving());
    EXPECT_EQ (tour().spotlight, tour().targetSpot);

    next();
    int ticks = 0;
    // Gives the whole millisecond at which tick n falls due, rounded up. With 90 ticks a second,
    // tick 1 is due at 12 ms and tick 2 at 23 ms, so the steps alternate between 11 and 12 ms and
    // never drift from the true schedule.
    auto dueMs = [] (int tick)
    { return (tick * 1000 + TourOverlay::ticksPerSecond - 1) / TourOverlay::ticksPerSecond; };
    // The limit of 100 ticks keeps the loop bounded even if the move never reports that it has
    // finished.
    while (tour().isMoving() && ticks < 100)
    {
        ++ticks;
        tickAfter (dueMs (ticks) - dueMs (ticks - 1)); // on time at 90 Hz
    }
    // After 31 ticks the clock reads ceil(31000 / 90) = 345 ms, which is short of 355.6 ms. After
    // 32 ticks it reads 356 ms, so the move ends exactly on tick 32.
    EXPECT_EQ (ticks, 32);
    EXPECT_EQ (tour().spotlight, tour().targetSpot);
}

TEST_F (Tour, BackFromFourteenToThirteenSelectsEffects)
{
    // The indices here are zero-based, while the messages count steps from 1: index 13 is step 14,
    // Modulation.
    while (tour().currentIndex < 13)
        next();
    EXPECT_EQ (e->currentBottomTab, 1) << "step 14 shows Modulation";
    tour().backButton.triggerClick();
    uitest::pumpMessages();
    // Going back to index 12, Effects, switches the bottom tab back to 0.
    EXPECT_EQ (tour().currentIndex, 12);
    EXPECT_EQ (e->currentBottomTab, 0);
    // Index 11 ("Bottom panels") does not set a tab, so the tab stays where step 13 left it.
    tour().backButton.triggerClick();
    uitest::pumpMessages();
    EXPECT_EQ (e->currentBottomTab, 0) << "step 12 leaves the tab";
}

TEST_F (Tour, LastStepReadsDoneAndNextEndsIt)
{
    while (tour().currentIndex < 15)
        next();
    // Only the last step labels its button "Done". That step is "Play it", which leaves the bottom
    // tab on 0.
    EXPECT_EQ (tour().nextButton.getButtonText(), "Done");
    EXPECT_EQ (e->currentBottomTab, 0);
    next();
    // Finishing the tour destroys the editor's overlay and stores the "tourSeen" setting as "1".
    EXPECT_EQ (e->tourOverlay, nullptr);
    EXPECT_EQ (BrennikEditor::readSetting ("tourSeen", {}), "1");
}

// Escape, Skip, a click in the dimmed area and Right on the last step all end the tour the same way.
TEST (TourEndings, EveryEndingStoresTourSeenAndEndsOnEffects)
{
    FakePlatform desktop{juce::Rectangle<int> (0, 0, 3840, 2400)};
    // Each ending receives the live overlay and must end the tour from step 14, with the SEQ tab
    // showing.
    const std::vector<std::pair<const char*, std::function<void (TourOverlay&)>>> endings{
        {"escape", [] (TourOverlay& t) { EXPECT_TRUE (t.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); }},
        {"skip", [] (TourOverlay& t) { t.skipButton.triggerClick(); }},
        {"dim click",
         [] (TourOverlay& t)
         {
             // (20, 900) is meant to fall in the dimmed area, away from both the step's spotlight
             // and the card.
             const juce::Point<float> at (20.0f, 900.0f);
             t.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f,
                                            0.0f, 0.0f, &t, &t, juce::Time::getCurrentTime(), at,
                                            juce::Time::getCurrentTime(), 1, false));
         }},
        {"right on the last",
         [] (TourOverlay& t)
         {
             // The test jumps to the last step so that Right ends the tour instead of moving on to
             // another step.
             t.showStep (15, false);
             EXPECT_TRUE (t.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
         }},
    };
    for (const auto& [name, end] : endings)
    {
        // A new editor for each ending, with "tourSeen" cleared first, so no result can carry over
        // from the ending before it.
        uitest::EditorFixture f;
        BrennikEditor::writeSetting ("tourSeen", "");
        auto& e = f.open();
        e.startTour();
        e.tourOverlay->showStep (14, false); // the SEQ tab
        // Starting on tab 2 means each ending has to move the tab itself for the check against 0
        // to pass.
        ASSERT_EQ (e.currentBottomTab, 2);
        end (*e.tourOverlay);
        uitest::pumpMessages();
        EXPECT_EQ (e.tourOverlay, nullptr) << name;
        EXPECT_EQ (e.currentBottomTab, 0) << name;
        EXPECT_EQ (BrennikEditor::readSetting ("tourSeen", {}), "1") << name;
    }
}

TEST (TourOverlayAlone, FinishTwiceCallsBackOnce)
{
    int finished = 0;
    // A tour with a single step and a counting callback.
    TourOverlay tour (stepsAt ({{100, 100, 50, 50}}), [&finished] { ++finished; });
    tour.setBounds (0, 0, 1280, 980);
    tour.start();
    // Calling `finish()` a second time must not call the callback again; the overlay stays hidden.
    tour.finish();
    tour.finish();
    EXPECT_EQ (finished, 1);
    EXPECT_FALSE (tour.isVisible());

    int empty = 0;
    TourOverlay none ({}, [&empty] { ++empty; });
    // With no steps at all, `start()` ends the tour straight away and runs the callback once.
    none.start();
    EXPECT_EQ (empty, 1) << "a tour without steps ends at once";
}

TEST (TourOverlayAlone, EmptyAreaGetsASixteenPixelSpotlight)
{
    TourOverlay tour (stepsAt ({{300, 400, 0, 0}}), nullptr);
    tour.setBounds (0, 0, 1280, 980);
    tour.start();
    // A 0 by 0 area grown by 8 pixels on each side gives a 16 by 16 spotlight centred on (300,
    // 400).
    EXPECT_EQ (tour.spotlight, juce::Rectangle<float> (292.0f, 392.0f, 16.0f, 16.0f));
}

TEST (TourOverlayAlone, CardTopIsHeldBetweenSixteenAndHeightLess188)
{
    struct Case
    {
        juce::Rectangle<int> area;
        int height, top;
        bool below;
    };
    // The card is 172 tall. It goes below when the spotlight's bottom + 16 leaves room for it;
    // otherwise it goes above, at the spotlight's top - 188. The result is held between 16 and H -
    // 188, and 16 wins when H - 188 is smaller. For example, area 30..50 gives a spotlight 22..58,
    // so the card goes below at 74. Area 800..900 gives 792..908, so the card goes above at 604.
    const Case cases[] = {
        {{0, 10, 400, 900}, 980, 16, false},   // no room above or below: held at 16, over the spotlight
        {{0, 1000, 400, 50}, 980, 792, false}, // an area below the editor: held at H - 188
        {{0, 30, 400, 20}, 980, 74, true},     // below: spotlight bottom 58 + 16
        {{0, 800, 400, 100}, 980, 604, false}, // above: spotlight top 792 - 188
        {{0, 100, 400, 80}, 180, 16, false},   // H - 188 below 16: held at 16
    };
    for (const auto& c : cases)
    {
        TourOverlay tour (stepsAt ({c.area}), nullptr);
        tour.setBounds (0, 0, 1280, c.height);
        tour.start();
        EXPECT_EQ (tour.cardBelow, c.below) << c.area.toString();
        EXPECT_EQ (tour.cardBounds.getY(), c.top) << c.area.toString();
    }
}

TEST (TourOverlayAlone, KeysAndClicksInsideCardOrSpotlight)
{
    int finished = 0;
    TourOverlay tour (stepsAt ({{100, 100, 200, 100}, {500, 500, 100, 100}}), [&finished] { ++finished; });
    tour.setBounds (0, 0, 1280, 980);
    tour.start();
    // Keys the tour does not use return false, so they reach the editor. Left on the first step is
    // one of them.
    EXPECT_FALSE (tour.keyPressed (juce::KeyPress (juce::KeyPress::leftKey))) << "Left on the first step passes";
    EXPECT_FALSE (tour.keyPressed (juce::KeyPress ('a')));
    auto press = [&tour] (juce::Point<int> p)
    {
        const auto at = p.toFloat();
        tour.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f,
                                          0.0f, 0.0f, &tour, &tour, juce::Time::getCurrentTime(), at,
                                          juce::Time::getCurrentTime(), 1, false));
    };
    // (150, 150) is inside the first step's spotlight, which covers 92..308 by 92..208.
    press ({150, 150});
    press (tour.cardBounds.getCentre());
    EXPECT_EQ (finished, 0) << "clicks in the spotlight or on the card are swallowed";
    EXPECT_TRUE (tour.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    uitest::pumpMessages();
    EXPECT_EQ (tour.currentIndex, 1);
    EXPECT_TRUE (tour.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    uitest::pumpMessages();
    EXPECT_EQ (tour.currentIndex, 0);
    // (5, 5) is outside both the spotlight and the card, so the click ends the tour.
    press ({5, 5});
    EXPECT_EQ (finished, 1);
}

// A tick repaints only where the move changed the overlay's picture: the old picture with the
// repainted area painted anew is the new picture.
TEST_F (Tour, ATickRepaintsEverythingItChanged)
{
    next(); // from the top bar to the presets
    // The loop checks ticks 1, 6, 11 and so on up to 31 of the 32-tick move, taking a snapshot
    // around each one. Each tick is 11 ms apart.
    for (int tick = 0; tick < 32; tick += 5)
    {
        const auto before = tour().createComponentSnapshot (tour().getLocalBounds());
        tickAfter (11);
        const auto after = tour().createComponentSnapshot (tour().getLocalBounds());
        // The patch first clears the repainted area and then draws the new picture into that area
        // only. Without the clear, old pixels would show through wherever the new picture is
        // translucent.
        juce::Image patched = before.createCopy();
        for (const auto& r : tour().lastMoveArea)
            patched.clear (r);
        {
            juce::Graphics g (patched);
            g.reduceClipRegion (tour().lastMoveArea);
            g.drawImageAt (after, 0, 0);
        }
        int differing = 0;
        juce::Rectangle<int> where;
        // The check looks at every second pixel in each direction, a quarter of the overlay. Any
        // pixel that differs was changed outside `lastMoveArea`.
        for (int y = 0; y < after.getHeight(); y += 2)
            for (int x = 0; x < after.getWidth(); x += 2)
                if (patched.getPixelAt (x, y) != after.getPixelAt (x, y))
                {
                    ++differing;
                    where = where.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : where.getUnion ({x, y, 1, 1});
                }
        EXPECT_EQ (differing, 0) << "tick " << tick << ", in " << where.toString();
        // Four more ticks, so that each pass of the loop moves five ticks in all.
        for (int i = 0; i < 4; ++i)
            tickAfter (11);
    }
}
