#pragma once

#include <juce_core/juce_core.h>

namespace vesk::crash
{
// Installs the process's crash handler when enabled is true (a standalone application only);
// the crash files it writes name the given version. Does nothing at all when enabled is false.
void install (const char* version, bool enabled);

// The version text the crash files name: "unknown" until install stores one.
const char* installedVersion();

// The folder crash files are written to, created if missing.
juce::File crashDirectory();
} // namespace vesk::crash
