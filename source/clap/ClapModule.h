#pragma once

#include "clap/ClapAbi.h"

namespace vesk
{
// The module-wide side of Brennik.clap: the entry's init and deinit, which bring the framework up
// on the first init and down on the last deinit, and the plug-in factory with its one descriptor.
class ClapModule
{
public:
    static bool init (const char* pluginPath);
    static void deinit();
    static const void* getFactory (const char* factoryId);

    static const clap::PluginDescriptor descriptor;

private:
    static std::uint32_t getPluginCount (const clap::PluginFactory*);
    static const clap::PluginDescriptor* getPluginDescriptor (const clap::PluginFactory*, std::uint32_t index);
    static const clap::Plugin* createPlugin (const clap::PluginFactory*, const clap::Host*, const char* pluginId);

    static const clap::PluginFactory factory;
};
} // namespace vesk
