/*
 * Installs a crash handler that writes a text file into the crash folder, named by the local time
 * to the second. The file holds the version, operating system, device, an ISO 8601 time and the
 * stack backtrace. The version is copied into a static buffer at install, so the handler does not
 * depend on the caller's pointer.
 */
#include "services/CrashHandler.h"

#include "presets/PresetManager.h"

namespace vesk::crash
{
namespace
{
char versionBuf[32] = "unknown";

void crashHandler (void*)
{
    const auto now = juce::Time::getCurrentTime();
    const auto file = crashDirectory().getChildFile ("crash-" + now.formatted ("%Y%m%d-%H%M%S") + ".txt");

    juce::String content;
    content << "Brennik " << versionBuf << "\n"
            << juce::SystemStats::getOperatingSystemName() << "  (" << juce::SystemStats::getDeviceDescription()
            << ")\n"
            << juce::Time::getCurrentTime().toISO8601 (true) << "\n\n"
            << juce::SystemStats::getStackBacktrace();

    file.replaceWithText (content, false, false, "\r\n");
}
} // namespace

void install (const char* version, bool enabled)
{
    if (!enabled)
        return;

    if (version == nullptr)
        version = "";

    // Copies at most 31 characters and always terminates the buffer. A longer version is cut, and
    // a null version stores an empty string.
    size_t n = 0;
    while (n < sizeof (versionBuf) - 1 && version[n] != 0)
    {
        versionBuf[n] = version[n];
        ++n;
    }
    versionBuf[n] = 0;

    juce::SystemStats::setApplicationCrashHandler (crashHandler);
}

const char* installedVersion()
{
    return versionBuf;
}

juce::File crashDirectory()
{
    auto dir = PresetManager::defaultAppDataFolder().getChildFile ("Crashes");
    dir.createDirectory();
    return dir;
}
} // namespace vesk::crash
