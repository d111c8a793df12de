#pragma once

#include "clap/ClapAbi.h"

namespace vesk
{
// The preset-discovery factory of Brennik.clap: one provider that lists the factory presets as a
// location inside the plug-in (load key: the program number as text) and the user preset folder as a
// file location of ".xml" preset files, so that a host can browse and index both.
class ClapPresetDiscovery
{
public:
    static const clap::PresetDiscoveryFactory factory;
    static const clap::PresetProviderDescriptor descriptor;

private:
    static std::uint32_t count (const clap::PresetDiscoveryFactory*);
    static const clap::PresetProviderDescriptor* getDescriptor (const clap::PresetDiscoveryFactory*,
                                                                std::uint32_t index);
    static const clap::PresetProvider* create (const clap::PresetDiscoveryFactory*, const clap::PresetIndexer*,
                                               const char* providerId);
};
} // namespace vesk
