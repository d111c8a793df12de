/*
 * Test helpers for the preset tests. ParameterHost reads and writes parameters in their own units.
 * LibraryFixture gives each test a fresh application-data folder and writes preset files into its
 * Presets subfolder. userNames lists the user presets that follow a manager's factory presets.
 */
#pragma once

#include "presets/PresetManager.h"
#include "support/ParameterTreeHost.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace vesk::test
{
// The shared parameter-tree host, read and written in plain values.
class ParameterHost : public testsupport::ParameterTreeHost
{
public:
    float plain (const juce::String& id)
    {
        auto* p = apvts.getParameter (id);
        // An unknown id reads as -9999 instead of crashing, so a comparison against any real value
        // fails visibly.
        return p == nullptr ? -9999.0f : p->convertFrom0to1 (p->getValue());
    }

    void setPlain (const juce::String& id, float value)
    {
        // An unknown id is ignored; otherwise the plain value is mapped into 0..1 through the
        // parameter's range and sent with host notification, so listeners hear the change.
        if (auto* p = apvts.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
};

// A temporary application-data folder, removed with the fixture.
class LibraryFixture : public ::testing::Test
{
protected:
    // createTempFile only yields an unused path in the temporary folder; the constructor body
    // turns that path into a directory.
    LibraryFixture()
        : appData (juce::File::createTempFile ("brennik-presets"))
    {
        appData.createDirectory();
    }

    ~LibraryFixture() override { appData.deleteRecursively(); }

    juce::File presetDir() const { return appData.getChildFile ("Presets"); }

    // Each call builds a new manager over the same folder, so tests can compare independent
    // managers reading one library.
    std::unique_ptr<PresetManager> makeManager() { return std::make_unique<PresetManager> (appData); }

    static void writeText (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (text));
    }

    // A preset file holding just a name (and optionally one parameter).
    void writePreset (const juce::String& relative, const juce::String& name, const juce::String& extra = {})
    {
        // The name is spliced into the XML text without escaping, so names passed here must hold
        // no quotes or ampersands.
        writeText (presetDir().getChildFile (relative),
                   "<?xml version=\"1.0\"?>\n<BrennikPreset name=\"" + name + "\">" + extra + "</BrennikPreset>\n");
    }

    juce::File appData;
};

inline std::vector<juce::String> userNames (const PresetManager& m)
{
    std::vector<juce::String> names;
    // User presets follow the factory ones in presets, so the scan starts at factoryCount; with no
    // user presets the result is empty.
    for (size_t i = m.factoryCount; i < m.presets.size(); ++i)
        names.push_back (m.presets[i].name);
    return names;
}
} // namespace vesk::test
