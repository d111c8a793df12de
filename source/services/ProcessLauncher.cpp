/*
 * Starts another program with posix_spawn from an argument vector, with no shell involved. The
 * child gets a new session, an empty signal mask, default handlers for every signal, standard
 * input from /dev/null and no descriptors above 2. Its process id is then handed to the background
 * services to be reaped.
 */
#include "services/ProcessLauncher.h"

#include "services/BackgroundServices.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <vector>

extern char** environ;

namespace vesk
{
bool ProcessLauncher::launch (const juce::StringArray& argv)
{
    if (argv.isEmpty() || argv[0].isEmpty())
        return false;

    // The args vector points into these strings, so storage must live until the spawn returns.
    std::vector<std::string> storage;
    for (const auto& a : argv)
        storage.push_back (a.toStdString());
    std::vector<char*> args;
    for (auto& s : storage)
        args.push_back (s.data());
    args.push_back (nullptr);

    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init (&attr);
    posix_spawn_file_actions_init (&actions);

    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);
    posix_spawnattr_setsigmask (&attr, &none);
    // Signals ignored here would otherwise stay ignored in the child; every signal is reset to its
    // default.
    posix_spawnattr_setsigdefault (&attr, &all);
    posix_spawnattr_setflags (&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    // Every descriptor from 3 upward is closed in the child; standard output and error are still
    // inherited.
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);

    pid_t child = 0;
    const bool searchPath = !argv[0].containsChar ('/');
    const int rc = searchPath ? ::posix_spawnp (&child, args[0], &actions, &attr, args.data(), environ)
                              : ::posix_spawn (&child, args[0], &actions, &attr, args.data(), environ);

    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attr);

    if (rc != 0)
        return false;

    // The child is reaped only when the background services exist.
    if (auto* services = BackgroundServices::getInstance())
        services->reapWhenDone (child);
    return true;
}

bool ProcessLauncher::openWithDesktop (const juce::String& address)
{
    return launch ({"xdg-open", address});
}
} // namespace vesk
