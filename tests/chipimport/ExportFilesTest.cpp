/*
 * Checks the export helpers against a temporary root that the fixture points TMPDIR at.
 * exportDirectory must give a per-user folder that only its owner can open, and must refuse a link
 * or a file that already holds its name. exportFilePath and freshExportFile must turn any display
 * name into a plain file name inside that folder, and freshExportFile also clears whatever already
 * sits at that path. openExportStream must only open a file that does not exist yet.
 */
#include "chipimport/ExportFiles.h"

#include "ExportTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace vesk
{
namespace
{
using ExportFiles = test::ExportFixture;

// Returns the raw st_mode of the path, or 0 when the path cannot be examined, so a missing folder
// fails the permission checks below.
mode_t modeOf (const juce::File& f)
{
    struct stat info = {};
    // lstat rather than stat, so a symbolic link reports its own mode instead of its target's.
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode : 0;
}

TEST_F (ExportFiles, FolderIsPrivateToTheUser)
{
    const auto folder = exportDirectory();
    ASSERT_TRUE (folder.isDirectory());
    // The folder sits directly in the redirected temporary root and is named after the numeric
    // user id, so two users on one machine never share it.
    EXPECT_EQ (folder.getParentDirectory(), temp.root);
    EXPECT_EQ (folder.getFileName(), "Brennik-" + juce::String ((juce::uint64)::getuid()));
    // Only the permission bits are compared: owner read, write and enter, nothing for group or
    // others.
    EXPECT_EQ (modeOf (folder) & 0777, 0700u);

    // An existing folder that others can enter is closed again.
    ::chmod (folder.getFullPathName().toRawUTF8(), 0777);
    // Calling it again returns the same folder and resets its permissions rather than failing or
    // making a second folder.
    EXPECT_EQ (exportDirectory(), folder);
    EXPECT_EQ (modeOf (folder) & 0777, 0700u);
}

TEST_F (ExportFiles, FolderNameTakenByALinkOrFileIsRefused)
{
    const auto name = "Brennik-" + juce::String ((juce::uint64)::getuid());
    const auto elsewhere = temp.root.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    // createSymbolicLink is called on the target, so this puts a link at the folder's name
    // pointing to "elsewhere"; an empty File means refusal.
    ASSERT_TRUE (elsewhere.createSymbolicLink (temp.root.getChildFile (name), false));
    EXPECT_EQ (exportDirectory(), juce::File());

    temp.root.getChildFile (name).deleteFile();
    // A plain file under the folder's name is refused too, and freshExportFile passes that refusal
    // on as an empty File.
    ASSERT_TRUE (temp.root.getChildFile (name).replaceWithText ("x"));
    EXPECT_EQ (exportDirectory(), juce::File());
    EXPECT_EQ (freshExportFile ("a", "b", ".mid"), juce::File());
}

TEST_F (ExportFiles, FreshFileReplacesStaleFilesAndLinks)
{
    const auto target = exportDirectory().getChildFile ("Take.wav");
    ASSERT_TRUE (target.replaceWithText ("old"));
    // The returned path is the one an earlier export used, and the stale file there is already
    // gone when the call returns.
    EXPECT_EQ (freshExportFile ("Take", "x", ".wav"), target);
    EXPECT_FALSE (target.exists());

    const auto victim = temp.root.getChildFile ("victim.txt");
    ASSERT_TRUE (victim.replaceWithText ("keep"));
    // A link at the target path is removed as a link: the file it points to keeps its text.
    ASSERT_TRUE (victim.createSymbolicLink (target, false));
    EXPECT_EQ (freshExportFile ("Take", "x", ".wav"), target);
    EXPECT_FALSE (target.isSymbolicLink());
    EXPECT_EQ (victim.loadFileAsString(), "keep");

    // An empty name falls back to the second argument.
    EXPECT_EQ (freshExportFile ({}, "Fallback", ".wav").getFileName(), "Fallback.wav");
}

TEST_F (ExportFiles, NameIsNeverReadAsAPath)
{
    // A leading "~" would name a home folder, or with no such user a file in the working folder.
    const auto folder = exportDirectory();
    // Each of these would leave the folder if used as a path; the name must still land directly in
    // the export folder.
    for (const juce::String name : {"~", "~x", "~/x", "..", "../x", "/etc/x"})
    {
        const auto file = freshExportFile (name, "Fallback", ".mid");
        EXPECT_EQ (file.getParentDirectory().getFullPathName(), folder.getFullPathName()) << name;
        // exportFilePath and freshExportFile must agree on the path for the same name.
        EXPECT_EQ (exportFilePath (name, "Fallback", ".mid"), file) << name;
    }
}

TEST_F (ExportFiles, NamesLoseControlAndInvisibleCharacters)
{
    const auto ch = [] (juce::juce_wchar c) { return juce::String::charToString (c); };
    struct Case
    {
        juce::String name, fileName;
    };
    // Invisible format characters vanish without a trace, a tab becomes a space, and a name that
    // is only invisible characters falls back to "Fallback".
    const Case cases[] = {
        {"Take" + ch (0x61c) + "One", "TakeOne.mid"},
        {"Take" + ch (0x200b) + "One", "TakeOne.mid"},
        {"Take" + ch (0x2060) + "One", "TakeOne.mid"},
        {ch (0xfeff) + "Take One", "Take One.mid"},
        {"Take" + ch (0xad) + "One", "TakeOne.mid"},
        {"Take" + ch (0x202e) + "dim.exe", "Takedim.exe.mid"},
        {"Take\tOne", "Take One.mid"},
        {ch (0x200b) + ch (0x2066) + ch (0xfeff) + "\t", "Fallback.mid"},
        // A joiner inside an emoji joins it and stays.
        {"Take " + ch (0x1f469) + ch (0x200d) + ch (0x1f3a4),
         "Take " + ch (0x1f469) + ch (0x200d) + ch (0x1f3a4) + ".mid"},
    };
    // Only the file name is compared; the folder is covered by the tests above.
    for (const auto& c : cases)
        EXPECT_EQ (exportFilePath (c.name, "Fallback", ".mid").getFileName(), c.fileName) << c.name;
}

TEST_F (ExportFiles, NamesNeverMakeAHiddenFileOrALookAlike)
{
    const auto ch = [] (juce::juce_wchar c, int n = 1)
    { return juce::String::repeatedString (juce::String::charToString (c), n); };
    struct Case
    {
        juce::String name, fileName;
    };
    // Leading dots and spaces go, while dots inside or at the end stay, which is why "Bass." gives
    // "Bass..wav" once the extension is added.
    const Case cases[] = {
        // No leading dot: the file would be hidden.
        {".", "Fallback.wav"},
        {"..", "Fallback.wav"},
        {" . .", "Fallback.wav"},
        {".hidden", "hidden.wav"},
        {". Bass", "Bass.wav"},
        {ch (0x200b) + ".Bass", "Bass.wav"},
        {"Brennik .", "Brennik ..wav"},
        {"Brennik ..", "Brennik ...wav"},
        {"Bass.", "Bass..wav"},
        // What draws nothing where it stands is dropped, so that look-alikes share a name.
        {"Bass" + ch (0xfe0f), "Bass.wav"},
        {"Bass" + ch (0x34f), "Bass.wav"},
        {"Bass" + ch (0xe0100), "Bass.wav"},
        {"Bass" + ch (0x180b) + ch (0x17b4), "Bass.wav"},
        {ch (0x3164), "Fallback.wav"},
        {ch (0x115f) + ch (0x1160), "Fallback.wav"},
        {"Brennik " + ch (0x2764) + ch (0xfe0f), "Brennik " + ch (0x2764) + ch (0xfe0f) + ".wav"},
        // Cleaned before it is cut: invisible text takes no room from the name.
        {"Brennik " + ch (0x200b, 90) + "Bass", "Brennik Bass.wav"},
        {"Brennik " + ch (0xfe0f, 200) + ch (0x200b, 200), "Brennik.wav"},
    };
    // Each case runs through exportFilePath, which builds the path without creating anything.
    for (const auto& c : cases)
        EXPECT_EQ (exportFilePath (c.name, "Fallback", ".wav").getFileName(), c.fileName) << c.name;

    // The fallback is cleaned alike.
    EXPECT_EQ (exportFilePath (".", ".Fallback", ".wav").getFileName(), juce::String ("Fallback.wav"));
}

TEST_F (ExportFiles, StreamNeverAppendsToExistingData)
{
    const auto file = exportDirectory().getChildFile ("busy.mid");
    ASSERT_TRUE (file.replaceWithText ("older"));
    // An existing file, even one holding data, makes the stream refuse rather than append to it.
    EXPECT_EQ (openExportStream (file, 1024), nullptr);
    file.deleteFile();
    // Once the path is free, the same call opens a stream.
    EXPECT_NE (openExportStream (file, 1024), nullptr);
}

} // namespace
} // namespace vesk
