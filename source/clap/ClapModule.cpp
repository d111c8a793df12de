/*
 * Counts module inits under a lock. The JUCE GUI is started on the first init, with the calling
 * thread as its message thread, and shut down on the last matching deinit. getFactory serves
 * either the plug-in factory or the preset-discovery factory, and createPlugin builds a wrapper
 * only while an init is outstanding.
 */
#include "clap/ClapModule.h"

#include <juce_events/juce_events.h>

#include <cstring>
#include <mutex>
#include <new>

#include "clap/ClapPluginWrapper.h"
#include "clap/ClapPresetDiscovery.h"

namespace vesk
{
namespace
{
// CLAP expects the feature list to end with a null pointer.
const char* const features[] = {"instrument", "synthesizer", "chip tune", "8-bit", nullptr};

std::mutex initLock;
int initCount = 0;
} // namespace

const clap::PluginDescriptor ClapModule::descriptor{
    clap::clapVersion,
    "com.quenlow.brennik",
    "Brennik",
    "Quenlow",
    "https://quenlow.com",
    "",
    "",
    "1.21.0",
    "Chiptune synthesizer: NES 2A03 and VRC6 chip emulation and a polyphonic Modern engine",
    features,
};

const clap::PluginFactory ClapModule::factory{&ClapModule::getPluginCount, &ClapModule::getPluginDescriptor,
                                              &ClapModule::createPlugin};

bool ClapModule::init (const char*)
{
    const std::lock_guard<std::mutex> lock (initLock);

    // The post-increment means only the call that finds the count at zero starts the framework; a
    // second init just raises it to 2.
    if (initCount++ == 0)
    {
        juce::initialiseJuce_GUI();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

    return true;
}

void ClapModule::deinit()
{
    const std::lock_guard<std::mutex> lock (initLock);

    // A deinit without a matching init must not tear down a framework that others still use.
    if (initCount == 0)
        return;

    if (--initCount == 0)
        juce::shutdownJuce_GUI();
}

const void* ClapModule::getFactory (const char* factoryId)
{
    if (factoryId == nullptr)
        return nullptr;

    if (std::strcmp (factoryId, clap::pluginFactoryId) == 0)
        return &factory;

    if (std::strcmp (factoryId, clap::presetDiscoveryFactoryId) == 0 ||
        std::strcmp (factoryId, clap::presetDiscoveryFactoryIdCompat) == 0)
        return &ClapPresetDiscovery::factory;

    return nullptr;
}

std::uint32_t ClapModule::getPluginCount (const clap::PluginFactory*)
{
    return 1;
}

const clap::PluginDescriptor* ClapModule::getPluginDescriptor (const clap::PluginFactory*, std::uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}

const clap::Plugin* ClapModule::createPlugin (const clap::PluginFactory*, const clap::Host* host, const char* pluginId)
{
    // Refuses a null host or id, an id other than the descriptor's, or a host version that the ABI
    // check rejects.
    if (host == nullptr || pluginId == nullptr || std::strcmp (pluginId, descriptor.id) != 0 ||
        !clap::isVersionCompatible (host->clapVersion))
        return nullptr;

    {
        const std::lock_guard<std::mutex> lock (initLock);

        // With no outstanding init the framework is down, so no plug-in is built.
        if (initCount == 0)
            return nullptr;
    }

    // The nothrow new gives null when allocation fails, and that null reaches the host as a failed
    // create.
    if (auto* wrapper = new (std::nothrow) ClapPluginWrapper (*host, descriptor))
        return wrapper->getClapPlugin();

    return nullptr;
}
} // namespace vesk
