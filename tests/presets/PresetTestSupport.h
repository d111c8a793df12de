#pragma once

#include "presets/PresetManager.h"
#include "support/ParameterHost.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace vesk::test
{
using vesk::testsupport::ParameterHost;

// A temporary application-data folder, removed with the fixture.
class LibraryFixture : public ::testing::Test
{
protected:
    LibraryFixture()
        : appData (juce::File::createTempFile ("brennik-presets"))
    {
        appData.createDirectory();
    }

    ~LibraryFixture() override { appData.deleteRecursively(); }

    juce::File presetDir() const { return appData.getChildFile ("Presets"); }

    std::unique_ptr<PresetManager> makeManager() { return std::make_unique<PresetManager> (appData); }

    static void writeText (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (text));
    }

    // A preset file holding just a name (and optionally one parameter).
    void writePreset (const juce::String& relative, const juce::String& name, const juce::String& extra = {})
    {
        writeText (presetDir().getChildFile (relative),
                   "<?xml version=\"1.0\"?>\n<BrennikPreset name=\"" + name + "\">" + extra + "</BrennikPreset>\n");
    }

    juce::File appData;
};

inline std::vector<juce::String> userNames (const PresetManager& m)
{
    std::vector<juce::String> names;
    for (size_t i = m.factoryCount; i < m.presets.size(); ++i)
        names.push_back (m.presets[i].name);
    return names;
}
} // namespace vesk::test
