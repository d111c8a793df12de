/*
 * Builds a library holding the single preset "Init", made by the manager with an empty argument
 * and placed in Basics.
 */
#include "presets/FactoryPresets.h"

#include "presets/PresetManager.h"

namespace vesk
{
std::vector<Preset> makeFactoryPresets (const PresetManager& manager)
{
    std::vector<Preset> library;

    auto init = manager.makePreset ("Init", {});
    init.category = "Basics";
    library.push_back (std::move (init));

    return library;
}
} // namespace vesk
