// Reads arbitrary bytes as a bank and checks that every entry's group and name map to a
// file inside the preset folder.
#include "presets/PresetPaths.h"
#include "presets/PresetXml.h"
#include "presets/XmlFileIO.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto root = vesk::xmlfile::parseBytes (data, size);
    if (root == nullptr || !vesk::xmlfile::hasTag (*root, "BrennikBank"))
        return 0;

    // Only path names are built and compared here, so this folder need not exist.
    static const juce::File base ("/nonexistent/brennik-fuzz/Presets");
    // The trailing slash stops a sibling such as ".../PresetsX" from passing a plain startsWith
    // test.
    const auto prefix = base.getFullPathName() + "/";

    int n = 0;
    for (auto* child : root->getChildIterator())
    {
        if (!vesk::xmlfile::hasTag (*child, "BrennikPreset"))
            continue;
        // The fallback name counts only preset elements: the third BrennikPreset child gets
        // "Imported 3", whatever other tags come before it.
        const auto entry = vesk::readPresetXml (*child, "Imported " + juce::String (++n));
        const auto group = vesk::sanitizeGroupPath (child->getStringAttribute ("group"));
        const auto folder = vesk::groupDir (base, group);
        const auto stem = vesk::sanitizeFilename (entry.name);
        const auto file = vesk::childFile (folder, stem + ".xml");

        // The sanitized stem must be a single plain name that cannot step to another folder.
        if (stem.isEmpty() || stem.containsChar ('/') || stem == "." || stem == "..")
            std::abort();
        // An empty or fully sanitized-away group may land on the base itself; any other folder
        // must lie under it.
        if (folder != base && !folder.getFullPathName().startsWith (prefix))
            std::abort();
        // The file must sit directly in that folder as well as under the base.
        if (file.getParentDirectory() != folder || !file.getFullPathName().startsWith (prefix))
            std::abort();
    }
    return 0;
}
