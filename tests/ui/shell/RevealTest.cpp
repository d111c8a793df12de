// Revealing a file hands its folder to the desktop's opener as one argument, never through a shell.
#include "ui/UiTestSupport.h"
#include "ui/shell/Platform.h"

#include <gtest/gtest.h>

#include "services/ProcessLauncher.h"

#include <cstdlib>
#include <set>
#include <unistd.h>

namespace
{
// The processes this one started that still exist, zombies included.
std::set<int> childProcesses()
{
    std::set<int> children;
    const auto self = (int)::getpid();
    for (const auto& entry :
         juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        // "pid (name) state ppid ...": the name may hold blanks and brackets, so count from its end.
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        juce::StringArray fields;
        fields.addTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
        fields.removeEmptyStrings();
        if (fields.size() > 1 && fields[1].getIntValue() == self)
            children.insert (entry.getFile().getFileName().getIntValue());
    }
    return children;
}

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
    for (int i = 0; i < 18000 && !record.existsAsFile(); ++i)
        juce::Thread::sleep (10);
    cwd.setAsCurrentWorkingDirectory();

    juce::StringArray lines;
    lines.addLines (record.loadFileAsString().trimEnd());
    EXPECT_EQ (lines, juce::StringArray (juce::String ("1"), folder.getFullPathName()));
    EXPECT_EQ (root.findChildFiles (juce::File::findFilesAndDirectories, true, "PWNED").size(), 0);
    EXPECT_FALSE (cwd.getChildFile ("PWNED").exists());
}

TEST_F (RevealTest, WithoutAnOpenerNothingIsStarted)
{
    setenv ("PATH", bin.getFullPathName().toRawUTF8(), 1);
    // The opener is looked for on the PATH, which holds none.
    ASSERT_FALSE (vesk::ProcessLauncher::openWithDesktop (root.getFullPathName()));

    // Whether anything starts is settled before reveal returns: a program it started would be a child
    // of this process until it was reaped.
    const auto before = childProcesses();
    vesk::ui::Platform::get().reveal (root);
    std::set<int> started;
    for (const auto pid : childProcesses())
        if (before.count (pid) == 0)
            started.insert (pid);
    EXPECT_TRUE (started.empty()) << started.size() << " programs started";
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1); // bin alone
}
} // namespace
