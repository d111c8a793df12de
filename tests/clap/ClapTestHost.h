#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clap/ClapAbi.h"

namespace vesk::test
{
// A minimal CLAP host: it loads a CLAP module with dlopen, offers the host extensions that
// Brennik asks for (params, state, gui, timer-support, posix-fd-support, thread-check, preset-load)
// and records what the plug-in requests through them. Every call into it other than request_callback
// must come from its main thread, the one that made it; the host fails the test otherwise.
class ClapTestHost
{
public:
    // What the host's main loop offers the plug-in besides the callbacks it asks for.
    struct MainLoop
    {
        bool timers = true;
        bool fds = true;
    };

    ClapTestHost();
    explicit ClapTestHost (MainLoop offered);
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

    // One turn of a host's main loop per tick: the plug-in's on_main_thread when it asked for a
    // callback, on_fd for every registered file descriptor that has data and on_timer for every
    // registered timer.
    void runTimers (const clap::Plugin* plugin, int ticks);

    // The host functions that the plug-in called off the main thread, by name.
    std::vector<std::string> offMainThreadCalls() const;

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
    std::atomic<int> callbackRequests{0};

private:
    static const void* getExtension (const clap::Host*, const char* id);
    static ClapTestHost& from (const clap::Host*);
    // The host's side of a call from the plug-in: notes a call that came off the main thread.
    static ClapTestHost& called (const clap::Host*, const char* function);

    MainLoop offered;
    std::atomic<bool> callbackRequested{false};
    mutable std::mutex offMainThreadLock;
    std::vector<std::string> offMainThread;
    void* module = nullptr;
    bool entryInitialised = false;
    std::thread::id mainThread;
    clap::Id nextTimerId = 1;
};

// Every main loop a host may offer, by name, for behaviour that must hold with each.
struct HostMainLoopKind
{
    const char* name;
    ClapTestHost::MainLoop mainLoop;
};
inline const HostMainLoopKind hostMainLoopKinds[] = {
    {"timers and file descriptors", {true, true}},
    {"timers only", {true, false}},
    {"file descriptors only", {false, true}},
    {"neither timers nor file descriptors", {false, false}},
};
} // namespace vesk::test
