#pragma once

#include "presets/Preset.h"

#include <vector>

namespace vesk
{
class PresetManager;

// The factory library in program order, each made from the manager's default table.
std::vector<Preset> makeFactoryPresets (const PresetManager& manager);
} // namespace vesk
