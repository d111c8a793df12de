#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "clap/ClapAbi.h"

namespace vesk::test
{
// A minimal CLAP host: it loads a CLAP module with dlopen, offers the host extensions that
// Brennik asks for (params, state, gui, timer-support, thread-check, preset-load) and records
// what the plug-in requests through them.
class ClapTestHost
{
public:
    ClapTestHost();
    ~ClapTestHost();

    // dlopen, find clap_entry and call its init; false (with a message in error) on failure.
    bool load (const char* path);
    // deinit and dlclose.
    void unload();

    const clap::PluginEntry* entry = nullptr;
    const clap::PluginFactory* factory = nullptr;
    std::string error;

    // Creates and initialises the plug-in; null on failure.
    const clap::Plugin* createPlugin (const char* id = "com.quenlow.brennik");

    template <typename Extension> const Extension* extension (const clap::Plugin* plugin, const char* id) const
    {
        return static_cast<const Extension*> (plugin->getExtension (plugin, id));
    }

    // One turn of a host's main loop per tick: the plug-in's on_timer for every registered timer
    // and on_fd for every registered file descriptor that has data.
    void runTimers (const clap::Plugin* plugin, int ticks);

    clap::Host host{};

    int flushRequests = 0;
    std::vector<std::uint32_t> rescans; // the flags of each params rescan, in order
    int dirtyMarks = 0;
    int restartRequests = 0;
    int resizeRequests = 0;
    std::vector<std::pair<clap::Id, std::uint32_t>> timers; // id, period
    std::vector<int> fds;
    int fdCallbacks = 0;
    std::vector<std::string> presetLoadErrors;
    int presetsLoaded = 0;

private:
    static const void* getExtension (const clap::Host*, const char* id);
    static ClapTestHost& from (const clap::Host*);

    void* module = nullptr;
    bool entryInitialised = false;
    std::thread::id mainThread;
    clap::Id nextTimerId = 1;
};
} // namespace vesk::test
