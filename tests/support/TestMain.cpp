#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace
{
// Everything the plug-in keeps per user (settings, presets, favourites, crash files) lives
// below the home folder; the tests use a fresh one so they never touch the user's own files.
std::string makePrivateHome()
{
    std::string pattern = "/tmp/brennik-tests-XXXXXX";
    if (mkdtemp (pattern.data()) == nullptr)
        return {};
    setenv ("HOME", pattern.c_str(), 1);
    // The user's XDG_CONFIG_HOME would take the files out of that home; tests that need it set
    // it themselves.
    unsetenv ("XDG_CONFIG_HOME");
    return pattern;
}
} // namespace

// JUCE objects in the tests need the framework initialised and a message manager
// on the main thread, as a host provides it.
int main (int argc, char** argv)
{
    const auto privateHome = makePrivateHome();
    testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    if (! privateHome.empty())
        juce::File (privateHome).deleteRecursively();
    return result;
}
