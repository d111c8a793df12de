/*
 * Checks where the preset manager and the crash handler place their data folder under the XDG
 * base-directory convention. A fixture points HOME at a fresh temporary folder, clears
 * XDG_CONFIG_HOME, and restores both variables when each test ends, so each case sets
 * XDG_CONFIG_HOME for itself. The tests cover which XDG values are followed, that a library
 * already under HOME's .config is kept until the XDG folder exists, and that presets, favourites
 * and crash files all live in the chosen folder.
 */
#include "presets/PresetManager.h"
#include "services/CrashHandler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
// Sets HOME and XDG_CONFIG_HOME for one test and puts both back afterwards.
class AppDataFolderTest : public ::testing::Test
{
protected:
    // createTempFile only picks a unique name, so the folder is made here. The old variable values
    // are read before setenv replaces them.
    AppDataFolderTest()
        : root (juce::File::createTempFile ("brennik-xdg"))
    {
        root.createDirectory();
        home = root.getChildFile ("home");
        home.createDirectory();
        savedHome = read ("HOME");
        savedXdg = read ("XDG_CONFIG_HOME");
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_CONFIG_HOME");
    }

    // Restores both variables first, then removes the whole temporary tree, including any XDG
    // folder a test created under it.
    ~AppDataFolderTest() override
    {
        restore ("HOME", savedHome);
        restore ("XDG_CONFIG_HOME", savedXdg);
        root.deleteRecursively();
    }

    // Copies the value into a string, because later setenv calls may invalidate the pointer that
    // getenv returned.
    static std::optional<std::string> read (const char* name)
    {
        if (const char* value = std::getenv (name))
            return std::string (value);
        return std::nullopt;
    }

    // An empty optional means the variable was absent before, so it is removed rather than set to
    // an empty string.
    static void restore (const char* name, const std::optional<std::string>& value)
    {
        if (value)
            setenv (name, value->c_str(), 1);
        else
            unsetenv (name);
    }

    // The folder expected whenever XDG_CONFIG_HOME is not followed: the app's folder under .config
    // in the test's HOME.
    juce::File classic() const { return home.getChildFile (".config/Brennik"); }

    juce::File root, home;
    std::optional<std::string> savedHome, savedXdg;
};

TEST_F (AppDataFolderTest, FollowsXdgConfigHomeOnlyWhenAbsolute)
{
    const auto xdg = root.getChildFile ("xdg");
    struct Case
    {
        const char* what;
        std::optional<juce::String> value;
        juce::File expected;
    };
    // Only an absolute path is followed, and a trailing slash makes no difference. Unset, empty,
    // relative and tilde values all fall back to the classic folder.
    const Case cases[] = {
        {"unset", std::nullopt, classic()},
        {"empty", juce::String(), classic()},
        {"absolute", xdg.getFullPathName(), xdg.getChildFile ("Brennik")},
        {"absolute with trailing slash", xdg.getFullPathName() + "/", xdg.getChildFile ("Brennik")},
        {"relative", juce::String ("relative/config"), classic()},
        {"tilde is not expanded", juce::String ("~/elsewhere"), classic()},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.value)
            setenv ("XDG_CONFIG_HOME", c.value->toRawUTF8(), 1);
        else
            unsetenv ("XDG_CONFIG_HOME");
        EXPECT_EQ (vesk::PresetManager::defaultAppDataFolder(), c.expected);
        // None of the expected folders exist beforehand, so this shows that the lookup itself
        // creates nothing.
        EXPECT_FALSE (c.expected.exists()) << "looking the folder up creates nothing";
    }
}

TEST_F (AppDataFolderTest, KeepsAnExistingLibraryInDotConfigUntilTheXdgFolderExists)
{
    const auto xdg = root.getChildFile ("xdg");
    setenv ("XDG_CONFIG_HOME", xdg.getFullPathName().toRawUTF8(), 1);

    const auto oldPreset = classic().getChildFile ("Presets/Mine.xml");
    ASSERT_TRUE (oldPreset.getParentDirectory().createDirectory());
    ASSERT_TRUE (oldPreset.replaceWithText ("<?xml version=\"1.0\"?>\n<BrennikPreset name=\"Mine\"/>\n"));

    // The classic folder holds a preset and the XDG folder does not exist yet, so the classic
    // folder is still chosen.
    EXPECT_EQ (vesk::PresetManager::defaultAppDataFolder(), classic());
    {
        vesk::PresetManager manager;
        // The old preset is loaded after the factory presets, so the count is factoryCount + 1 and
        // the preset sits at index factoryCount.
        ASSERT_EQ (manager.getNumPresets(), (int)manager.factoryCount + 1);
        EXPECT_EQ (manager.getPresetName ((int)manager.factoryCount), "Mine");
    }
    EXPECT_TRUE (oldPreset.existsAsFile()) << "nothing is moved";
    EXPECT_FALSE (xdg.getChildFile ("Brennik").exists());

    // Once the XDG folder exists it wins, even though the old library is still there.
    ASSERT_TRUE (xdg.getChildFile ("Brennik").createDirectory());
    EXPECT_EQ (vesk::PresetManager::defaultAppDataFolder(), xdg.getChildFile ("Brennik"));
}

TEST_F (AppDataFolderTest, LibraryFavouritesAndCrashFilesLiveInTheXdgFolder)
{
    const auto xdg = root.getChildFile ("xdg");
    setenv ("XDG_CONFIG_HOME", xdg.getFullPathName().toRawUTF8(), 1);
    const auto folder = xdg.getChildFile ("Brennik");

    vesk::PresetManager manager;
    // The preset folder, the favourites file and the crash folder all sit under the same XDG
    // folder, and the classic folder is never made.
    EXPECT_EQ (manager.getUserPresetDirectory(), folder.getChildFile ("Presets"));
    EXPECT_EQ (manager.favoritesFile().getParentDirectory(), folder);
    EXPECT_EQ (vesk::crash::crashDirectory(), folder.getChildFile ("Crashes"));
    EXPECT_FALSE (classic().exists());
}
} // namespace
