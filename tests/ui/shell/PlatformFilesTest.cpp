#include "ui/shell/Platform.h"

#include <gtest/gtest.h>

// The desktop's file drag starts only from a shown component with files to carry; otherwise it
// says so at once, and the caller never waits for a drop.
TEST (DesktopPlatform, FileDragWithoutAWindowOrFilesDoesNotStart)
{
    auto& desktop = vesk::ui::Platform::get();
    juce::Component unshown;
    bool finished = false;
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("drag.mid");
    EXPECT_FALSE (desktop.dragFilesOut ({file.getFullPathName()}, false, &unshown, [&finished] { finished = true; }));
    EXPECT_FALSE (desktop.dragFilesOut ({}, false, &unshown, {}));
    EXPECT_FALSE (finished);
}
