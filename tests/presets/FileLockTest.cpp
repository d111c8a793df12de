#include "presets/FileLock.h"

#include <gtest/gtest.h>

namespace
{
TEST (FileLock, AHeldLockIsWaitedForOnlyUpToTheBound)
{
    const auto folder = juce::File::createTempFile ("brennik-lock");
    folder.createDirectory();
    const auto lockFile = folder.getChildFile ("shared.xml.lock");
    {
        const vesk::FileLock held (lockFile);
        ASSERT_TRUE (held.isLocked());

        // Each lock opens the file anew, so a second one in this process waits as another process
        // would, and gives up after the bound instead of blocking the message thread for good.
        const vesk::FileLock waiting (lockFile, 20);
        EXPECT_FALSE (waiting.isLocked());
    }
    const vesk::FileLock after (lockFile, 20);
    EXPECT_TRUE (after.isLocked());

    // A lock file that can't be made gives no lock and no wait.
    const vesk::FileLock nowhere (folder.getChildFile ("missing/x.lock"));
    EXPECT_FALSE (nowhere.isLocked());
    folder.deleteRecursively();
}
} // namespace
