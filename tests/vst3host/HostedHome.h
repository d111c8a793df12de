#pragma once

#include "HostedEditor.h"
#include "services/LocalServer.h"

#include <cmath>
#include <memory>

namespace hosted
{
// A home of the test's own for a plug-in it loads (HOME and XDG_CONFIG_HOME point there while it lives), with the
// user library the plug-in keeps there.
struct FreshHome
{
    explicit FreshHome (const juce::String& stem)
        : home (freshTempFolder (stem))
        , homeVariable ("HOME", home.getFullPathName())
        , configVariable ("XDG_CONFIG_HOME", config().getFullPathName())
    {
    }
    ~FreshHome()
    {
        if (home != juce::File())
            home.deleteRecursively();
    }

    bool isReady() const { return home != juce::File(); }
    juce::File config() const { return home.getChildFile (".config"); }
    juce::File library() const { return config().getChildFile ("Brennik").getChildFile ("Presets"); }

    // The files in the user library, by their path inside it.
    juce::StringArray libraryFiles() const
    {
        juce::StringArray names;
        for (const auto& file : library().findChildFiles (juce::File::findFiles, true))
            names.add (file.getRelativePathFrom (library()));
        names.sort (true);
        return names;
    }

    const juce::File home;
    ScopedVariable homeVariable, configVariable;
};

// A normalised value as the plug-in shows it, "none" for a value that is not there.
inline juce::String plain (juce::RangedAudioParameter& parameter, float normalised)
{
    return std::isnan (normalised) ? juce::String ("none") : juce::String (parameter.convertFrom0to1 (normalised));
}

// The preset a saved state names as the current one.
inline juce::String currentPresetIn (const juce::XmlElement* state)
{
    const auto* current = state != nullptr ? state->getChildByName ("CurrentPreset") : nullptr;
    return current != nullptr ? current->getStringAttribute ("name") : juce::String();
}
} // namespace hosted
