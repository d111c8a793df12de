/*
 * Turns a CLAP preset location and load key into a program change on the processor.
 * `factoryIndexFromKey` and `fileAt` check the two forms of address, and `fromLocation` picks
 * between them. On false, it leaves a readable reason in `failure`.
 */
#include "clap/ClapPresetLoad.h"

#include "processor/BrennikProcessor.h"

namespace vesk
{
int ClapPresetLoad::factoryIndexFromKey (const char* loadKey, int factoryCount)
{
    if (loadKey == nullptr || *loadKey == 0)
        return -1;

    // Parses only plain decimal digits, with no sign or spaces; leading zeros are accepted. It
    // stops as soon as the value already reaches `factoryCount` before another digit, which also
    // keeps `index` from overflowing. With 12 presets: "7" gives 7, "12" gives -1, and "123" fails
    // on its third digit.
    long index = 0;
    for (auto* c = loadKey; *c != 0; ++c)
    {
        if (*c < '0' || *c > '9' || index >= factoryCount)
            return -1;
        index = index * 10 + (*c - '0');
    }
    return index < factoryCount ? (int)index : -1;
}

juce::File ClapPresetLoad::fileAt (const char* location)
{
    // Only absolute paths are accepted; a relative or empty location gives an empty `File`.
    if (location == nullptr || location[0] != '/')
        return {};
    return juce::File (juce::String::fromUTF8 (location));
}

juce::String ClapPresetLoad::unreadableMessage (const juce::File& file)
{
    return "\"" + file.getFullPathName() + "\" is not a Brennik preset that can be read.";
}

bool ClapPresetLoad::fromLocation (BrennikProcessor& processor, std::uint32_t locationKind, const char* location,
                                   const char* loadKey, juce::String& failure)
{
    auto& presets = processor.presetManager;

    if (locationKind == clap::presetLocationPlugin)
    {
        const int index = factoryIndexFromKey (loadKey, (int)presets.factoryCount);
        if (index < 0)
        {
            failure = "Brennik has no factory preset with the key \"" + juce::String::fromUTF8 (loadKey) + "\".";
            return false;
        }
        processor.setCurrentProgram (index);
        return true;
    }

    const auto file = fileAt (location);
    if (locationKind != clap::presetLocationFile || file == juce::File())
    {
        failure = "Brennik loads factory presets and preset files given by their full path.";
        return false;
    }
    // The file is read first, so an unreadable file is reported as such rather than as missing
    // from the folder.
    if (!presets.loadPresetFromFile (file).has_value())
    {
        failure = unreadableMessage (file);
        return false;
    }

    // The file becomes a program only as a member of the user library; one saved since the list was
    // last read (by another instance, say) appears after a reload.
    int index = presets.indexOfPresetFile (file);
    // The list is reloaded only when the first lookup misses, and the file is then looked up once
    // more.
    if (index < 0)
    {
        presets.refreshUserPresets();
        index = presets.indexOfPresetFile (file);
    }
    if (index < 0)
    {
        failure = "\"" + file.getFullPathName() + "\" is not in Brennik's user preset folder.";
        return false;
    }

    processor.setCurrentProgram (index);
    return true;
}
} // namespace vesk
