// Choosing a UI scale in Brennik.vst3's hosted editor, as a user at the X server does, after the
// editor opened at a scale of none of the menu's entries (a display too small for the stored
// scale gives one, and so does a settings file from elsewhere).
#include "HostedEditor.h"
#include "Vst3Window.h"

#include <gtest/gtest.h>

namespace
{
// The scale box's middle and the menu's first entry ("100%") right below the box, in the editor's
// own units.
constexpr int scaleBoxX = 1148, scaleBoxY = 48;
constexpr int firstScaleX = 1134, firstScaleY = 73;
constexpr int menuEdgeX = 1118; // left of the entry's text, on the menu's background
} // namespace

// At a scale that maps the editor to no whole number of pixels, the host and the plug-in round its
// size back and forth; choosing 100 % gives the design size, not one grown by that rounding.
TEST (HostedEditor, Vst3ChoosingAScaleAfterAnOddOneGivesTheDesignSize)
{
    hosted::Screen screen;
    if (!screen.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";

    // 1.83 is about what a display of 1993 pixels' height holds a stored 200 % to.
    for (const juce::String stored : {"1.3", "1.83"})
    {
        SCOPED_TRACE (stored.toStdString());
        const float odd = stored.getFloatValue();
        Vst3Window host (stored);
        ASSERT_NE (host.editor, nullptr);
        const auto at = [odd] (int units) { return juce::roundToInt ((float)units * odd); };
        juce::String missing;
        const auto shows = [&]
        {
            missing = hosted::editorLooksOpen ([&] (int x, int y)
                                               { return screen.pixel (host.window(), at (x) + 1, at (y) + 1); });
            return missing.isEmpty();
        };
        ASSERT_TRUE (hosted::waitFor (shows, runHostMessages)) << "the editor never showed: " << missing;
        EXPECT_NEAR (host.editor->getWidth(), 1280 * odd, 4.0f);

        const auto menuSpot = [&] { return screen.pixel (host.window(), at (menuEdgeX), at (firstScaleY)); };
        const auto underTheMenu = menuSpot();
        ASSERT_TRUE (screen.click (host.window(), at (scaleBoxX), at (scaleBoxY), runHostMessages))
            << "the scale box is on the screen, under no other window";
        ASSERT_TRUE (hosted::waitFor ([&] { return menuSpot() != underTheMenu; }, runHostMessages)) << "the menu opens";
        ASSERT_TRUE (screen.chooseMenuEntry (host.window(), at (firstScaleX), at (firstScaleY), runHostMessages))
            << "the menu's 100 % never showed the pointer: " << menuSpot().toDisplayString (false);

        const auto designSize = [&] { return host.editor->getWidth() == 1280 && host.editor->getHeight() == 980; };
        EXPECT_TRUE (hosted::waitFor (designSize, runHostMessages))
            << "at 100 % the editor is " << host.editor->getWidth() << " x " << host.editor->getHeight();
    }
}
