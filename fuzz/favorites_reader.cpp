// Reads arbitrary bytes as a favourites file; the keys read must come back unchanged from
// the file written for them.
#include "presets/PresetXml.h"
#include "presets/XmlFileIO.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto root = vesk::xmlfile::parseBytes (data, size);
    if (root == nullptr || !vesk::xmlfile::hasTag (*root, "Favorites"))
        return 0;

    const auto keys = vesk::readFavoritesXml (*root);
    auto reread = vesk::xmlfile::parseText (vesk::makeFavoritesXml (keys)->toString());
    if (reread == nullptr || vesk::readFavoritesXml (*reread) != keys)
        std::abort();
    return 0;
}
