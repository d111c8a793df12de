// The scale box shows the scale the editor is drawn at: the stored one, or the one the display
// holds it to.
#include "ui/FakePlatform.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

TEST (ScaleBox, ShowsTheScaleInForce)
{
    struct Case
    {
        const char* stored;
        juce::Rectangle<int> userArea;
        const char* shown;
    };
    const Case cases[] = {
        {"2", {0, 0, 3840, 1993}, "183%"}, // held to 0.9 x 1993 / 980 by the display
        {"2", {0, 0, 1920, 1080}, "99%"},
        {"1.3", {0, 0, 3840, 2400}, "130%"}, // a stored scale the menu does not offer
        {"1.5", {0, 0, 3840, 2400}, "150%"},
        {"2", {0, 0, 3840, 2400}, "200%"},
    };
    for (const auto& c : cases)
    {
        FakePlatform desktop (c.userArea);
        uitest::EditorFixture f;
        BrennikEditor::writeSetting ("uiScale", c.stored);
        auto& e = f.open();
        const auto where = juce::String (c.stored) + " on " + c.userArea.toString();
        EXPECT_EQ (e.topBar.scaleBox.getText(), juce::String (c.shown)) << where;
        EXPECT_EQ (e.topBar.scaleBox.getText(), juce::String (juce::roundToInt (e.currentScale * 100.0f)) + "%")
            << where;

        // Any entry chosen then applies, the one that looked chosen included.
        for (const int id : {4, 1})
        {
            e.topBar.scaleBox.setSelectedId (id, juce::sendNotificationSync);
            EXPECT_FLOAT_EQ (e.currentScale, id == 4 ? 2.0f : 1.0f) << where << ", id " << id;
            EXPECT_EQ (e.topBar.scaleBox.getText(), id == 4 ? "200%" : "100%") << where;
        }
        f.close();
        uitest::clearSettings();
    }
}
