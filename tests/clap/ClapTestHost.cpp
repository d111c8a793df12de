/*
 * Implements the test host. The constructor fills in a clap::Host whose hostData points back at
 * this object, and every callback the plug-in can reach recovers the object with from and goes
 * through called, which records calls made off the thread that built the host. load and unload
 * manage the module and its entry, and createPlugin hands out only instances that initialised.
 * runTimers stands in for the main loop, turning callback requests, ready file descriptors and
 * registered timers into plug-in calls. getExtension serves static tables shared by every host and
 * withholds timer and fd support when the MainLoop given does not offer them.
 */
#include "ClapTestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>

namespace vesk::test
{
ClapTestHost::ClapTestHost()
    : ClapTestHost (MainLoop{})
{
}

// The thread that constructs the host becomes its main thread; every check in called and
// thread_check compares against it.
ClapTestHost::ClapTestHost (MainLoop mainLoop)
    : offered (mainLoop)
    , mainThread (std::this_thread::get_id())
{
    host.clapVersion = clap::clapVersion;
    host.hostData = this;
    host.name = "Brennik test host";
    host.vendor = "Quenlow";
    host.url = "";
    host.version = "1.0";
    host.getExtension = &getExtension;
    // called returns the host, so the counter is updated in the same expression, after the thread
    // check.
    host.requestRestart = [] (const clap::Host* h) { ++called (h, "request_restart").restartRequests; };
    host.requestProcess = [] (const clap::Host* h) { called (h, "request_process"); };
    // The one call that may come from any thread.
    host.requestCallback = [] (const clap::Host* h)
    {
        auto& self = from (h);
        ++self.callbackRequests;
        self.callbackRequested.store (true);
    };
}

ClapTestHost::~ClapTestHost()
{
    // Unloading first lets host calls made during deinit be recorded before the list is reported;
    // each off-main call becomes its own non-fatal failure.
    unload();

    for (const auto& function : offMainThreadCalls())
        ADD_FAILURE() << "the plug-in called " << function << " off the host's main thread";
}

ClapTestHost& ClapTestHost::from (const clap::Host* h)
{
    // The constructor set hostData to this object, so the clap::Host handed to the plug-in maps
    // back to it.
    return *static_cast<ClapTestHost*> (h->hostData);
}

ClapTestHost& ClapTestHost::called (const clap::Host* h, const char* function)
{
    auto& self = from (h);

    // Calls on the main thread are not stored; off-main names are appended under the lock because
    // they arrive from another thread.
    if (std::this_thread::get_id() != self.mainThread)
    {
        const std::lock_guard<std::mutex> lock (self.offMainThreadLock);
        self.offMainThread.emplace_back (function);
    }

    return self;
}

std::vector<std::string> ClapTestHost::offMainThreadCalls() const
{
    // Returns a copy taken under the lock, so the caller can read it while the plug-in may still
    // be appending.
    const std::lock_guard<std::mutex> lock (offMainThreadLock);
    return offMainThread;
}

bool ClapTestHost::load (const char* path)
{
    // RTLD_NOW resolves every symbol at open, so a module with unresolved references fails here
    // rather than later; RTLD_LOCAL keeps its symbols out of the global namespace.
    module = dlopen (path, RTLD_NOW | RTLD_LOCAL);

    if (module == nullptr)
    {
        error = dlerror();
        return false;
    }

    // On this failure and the next, the module stays open until unload closes it.
    entry = static_cast<const clap::PluginEntry*> (dlsym (module, "clap_entry"));

    if (entry == nullptr)
    {
        error = "no clap_entry";
        return false;
    }

    if (!entry->init (path))
    {
        error = "entry init failed";
        return false;
    }

    // Set only after init succeeded, so unload calls deinit only for an initialised entry, even
    // when getting the factory then fails.
    entryInitialised = true;
    factory = static_cast<const clap::PluginFactory*> (entry->getFactory (clap::pluginFactoryId));
    return factory != nullptr;
}

void ClapTestHost::unload()
{
    // After the first call every pointer is null, so a second unload, as from TearDown and then
    // the destructor, does nothing.
    if (entry != nullptr && entryInitialised)
        entry->deinit();

    entryInitialised = false;
    entry = nullptr;
    factory = nullptr;

    if (module != nullptr)
        dlclose (module);

    module = nullptr;
}

const clap::Plugin* ClapTestHost::createPlugin (const char* id)
{
    // factory must be non-null, which holds only after load returned true.
    const auto* plugin = factory->createPlugin (factory, &host, id);

    if (plugin == nullptr)
        return nullptr;

    // An instance whose init fails is destroyed here, so callers get either null or an initialised
    // plug-in.
    if (!plugin->init (plugin))
    {
        plugin->destroy (plugin);
        return nullptr;
    }

    return plugin;
}

void ClapTestHost::runTimers (const clap::Plugin* plugin, int ticks)
{
    const auto* timerSupport = extension<clap::PluginTimerSupport> (plugin, clap::extTimerSupport);
    const auto* fdSupport = extension<clap::PluginPosixFdSupport> (plugin, clap::extPosixFdSupport);

    for (int i = 0; i < ticks; ++i)
    {
        // exchange clears the flag in the same step that reads it, so a request made during
        // on_main_thread stays set for the next tick instead of being lost.
        if (callbackRequested.exchange (false))
            plugin->onMainThread (plugin);

        // The descriptor list is rebuilt every tick, so descriptors the plug-in registers or
        // removes take effect on the next turn.
        std::vector<pollfd> polled;
        for (const auto fd : fds)
            polled.push_back ({fd, POLLIN, 0});

        // A zero timeout makes poll return at once; each descriptor with any returned event gets
        // on_fd, always with the read flag.
        if (!polled.empty() && poll (polled.data(), polled.size(), 0) > 0)
            for (const auto& p : polled)
                if (p.revents != 0)
                {
                    ++fdCallbacks;
                    fdSupport->onFd (plugin, p.fd, clap::posixFdRead);
                }

        // Every registered timer fires once per tick whatever its period, so the tick count, not
        // elapsed time, decides how often timers run.
        for (const auto& [id, period] : timers)
            timerSupport->onTimer (plugin, id);

        // The 2 ms pause gives other threads time between turns, so 20 ticks last at least 40 ms.
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

const void* ClapTestHost::getExtension (const clap::Host* asking, const char* id)
{
    // The tables are static and shared by all hosts; each function finds its own host through the
    // clap::Host it is given.
    static const clap::HostParams params{
        [] (const clap::Host* h, std::uint32_t flags) { called (h, "params.rescan").rescans.push_back (flags); },
        [] (const clap::Host* h, clap::Id, std::uint32_t) { called (h, "params.clear"); },
        [] (const clap::Host* h) { ++called (h, "params.request_flush").flushRequests; },
    };
    static const clap::HostState state{[] (const clap::Host* h) { ++called (h, "state.mark_dirty").dirtyMarks; }};
    static const clap::HostGui gui{
        [] (const clap::Host* h) { called (h, "gui.resize_hints_changed"); },
        [] (const clap::Host* h, std::uint32_t, std::uint32_t)
        {
            ++called (h, "gui.request_resize").resizeRequests;
            return true;
        },
        [] (const clap::Host* h)
        {
            called (h, "gui.request_show");
            return false;
        },
        [] (const clap::Host* h)
        {
            called (h, "gui.request_hide");
            return false;
        },
        [] (const clap::Host* h, bool) { called (h, "gui.closed"); },
    };
    static const clap::HostTimerSupport timerSupport{
        [] (const clap::Host* h, std::uint32_t period, clap::Id* timerId)
        {
            // Ids start at 1 and only grow, so one host never hands out the same id twice.
            auto& self = called (h, "timer_support.register_timer");
            *timerId = self.nextTimerId++;
            self.timers.emplace_back (*timerId, period);
            return true;
        },
        [] (const clap::Host* h, clap::Id timerId)
        {
            auto& timers = called (h, "timer_support.unregister_timer").timers;
            const auto before = timers.size();
            timers.erase (
                std::remove_if (timers.begin(), timers.end(), [timerId] (const auto& t) { return t.first == timerId; }),
                timers.end());
            // True only when a timer with that id was registered and has now been removed.
            return timers.size() != before;
        },
    };
    static const clap::HostPosixFdSupport fdSupport{
        [] (const clap::Host* h, int fd, std::uint32_t)
        {
            auto& fds = called (h, "posix_fd_support.register_fd").fds;
            // A descriptor that is already registered is refused; the flags are not stored.
            if (std::find (fds.begin(), fds.end(), fd) != fds.end())
                return false;
            fds.push_back (fd);
            return true;
        },
        [] (const clap::Host* h, int, std::uint32_t)
        {
            called (h, "posix_fd_support.modify_fd");
            return true;
        },
        [] (const clap::Host* h, int fd)
        {
            auto& fds = called (h, "posix_fd_support.unregister_fd").fds;
            const auto it = std::find (fds.begin(), fds.end(), fd);
            if (it == fds.end())
                return false;
            fds.erase (it);
            return true;
        },
    };
    // Both functions go through called, so a check made off the main thread is itself recorded as
    // an off-main call; the second returns true on any thread but the main one.
    static const clap::HostThreadCheck threadCheck{
        [] (const clap::Host* h) { return std::this_thread::get_id() == called (h, "thread_check").mainThread; },
        [] (const clap::Host* h) { return std::this_thread::get_id() != called (h, "thread_check").mainThread; },
    };

    // A null message is stored as an empty entry, so presetLoadErrors gets one entry per reported
    // error.
    static const clap::HostPresetLoad presetLoad{
        [] (const clap::Host* h, std::uint32_t, const char*, const char*, std::int32_t, const char* message)
        { called (h, "preset_load.on_error").presetLoadErrors.emplace_back (message != nullptr ? message : ""); },
        [] (const clap::Host* h, std::uint32_t, const char*, const char*)
        { ++called (h, "preset_load.loaded").presetsLoaded; },
    };

    // The request is recorded through called before the id is examined, so even a null or unknown
    // id asked for from the wrong thread counts.
    const auto& self = called (asking, "get_extension");

    if (id == nullptr)
        return nullptr;

    if (std::strcmp (id, clap::extParams) == 0)
        return &params;
    if (std::strcmp (id, clap::extState) == 0)
        return &state;
    if (std::strcmp (id, clap::extGui) == 0)
        return &gui;
    // Timer and fd support are offered only when the constructor's MainLoop says so; every other
    // known table is always offered.
    if (std::strcmp (id, clap::extTimerSupport) == 0)
        return self.offered.timers ? &timerSupport : nullptr;
    if (std::strcmp (id, clap::extPosixFdSupport) == 0)
        return self.offered.fds ? &fdSupport : nullptr;
    if (std::strcmp (id, clap::extThreadCheck) == 0)
        return &threadCheck;
    if (std::strcmp (id, clap::extPresetLoad) == 0)
        return &presetLoad;

    return nullptr;
}
} // namespace vesk::test
