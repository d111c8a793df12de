// Revealing a file hands its folder to the desktop's opener as one argument, never through a shell.
#include "ui/UiTestSupport.h"
#include "ui/shell/Platform.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
class RevealTest : public testing::Test
{
protected:
    RevealTest()
    {
        root.createDirectory();
        bin.createDirectory();
        if (const char* path = std::getenv ("PATH"))
            oldPath = path;
    }

    ~RevealTest() override
    {
        setenv ("PATH", oldPath.toRawUTF8(), 1);
        unsetenv ("BRENNIK_TEST_RECORD");
        root.deleteRecursively();
    }

    // An xdg-open that writes its argument count and arguments, one a line, to the record file.
    void installRecordingOpener()
    {
        const auto opener = bin.getChildFile ("xdg-open");
        opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$BRENNIK_TEST_RECORD.part\"\n"
                                "mv \"$BRENNIK_TEST_RECORD.part\" \"$BRENNIK_TEST_RECORD\"\n",
                                false, false, "\n");
        opener.setExecutePermission (true);
        setenv ("BRENNIK_TEST_RECORD", record.getFullPathName().toRawUTF8(), 1);
    }

    const juce::File root = juce::File::createTempFile ("brennik-reveal");
    const juce::File bin = root.getChildFile ("bin");
    const juce::File record = root.getChildFile ("argv.txt");
    juce::String oldPath;
};

TEST_F (RevealTest, AFolderNamedLikeACommandIsOneArgumentAndRunsNothing)
{
    installRecordingOpener();
    setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    const auto folder = root.getChildFile ("VGM").getChildFile ("$(touch PWNED)");
    ASSERT_TRUE (folder.createDirectory());
    const auto preset = folder.getChildFile ("Lead.xml");
    preset.replaceWithText ("<x/>");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    root.setAsCurrentWorkingDirectory();
    vesk::ui::Platform::get().reveal (preset);
    // The opener runs in a process of its own; on a loaded machine it may take a while to start.
    for (int i = 0; i < 3000 && !record.existsAsFile(); ++i)
        juce::Thread::sleep (10);
    cwd.setAsCurrentWorkingDirectory();

    juce::StringArray lines;
    lines.addLines (record.loadFileAsString().trimEnd());
    EXPECT_EQ (lines, juce::StringArray (juce::String ("1"), folder.getFullPathName()));
    EXPECT_EQ (root.findChildFiles (juce::File::findFilesAndDirectories, true, "PWNED").size(), 0);
    EXPECT_FALSE (cwd.getChildFile ("PWNED").exists());
}

TEST_F (RevealTest, WithoutAnOpenerNothingHappens)
{
    setenv ("PATH", bin.getFullPathName().toRawUTF8(), 1);
    vesk::ui::Platform::get().reveal (root);
    SUCCEED();
}
} // namespace
