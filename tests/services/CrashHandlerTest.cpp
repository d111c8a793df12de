/*
 * Checks crash::install: a call with false leaves the recorded version at "unknown", and an
 * enabled call stores its version string, cut to 31 characters.
 */
#include <gtest/gtest.h>

#include "services/CrashHandler.h"

#include <cstring>

// Only a standalone application installs the handler; a plug-in's call changes nothing.
TEST (CrashHandler, DisabledInstallKeepsUnknownAndLongVersionsAreCut)
{
    vesk::crash::install ("9.9.9", false);
    EXPECT_STREQ (vesk::crash::installedVersion(), "unknown");

    const char* longVersion = "1234567890123456789012345678901234567890";
    vesk::crash::install (longVersion, true);
    // A 40-character version keeps its first 31.
    EXPECT_EQ (std::strlen (vesk::crash::installedVersion()), 31u);
    EXPECT_EQ (std::strncmp (vesk::crash::installedVersion(), longVersion, 31), 0);

    vesk::crash::install ("1.21.0", true);
    EXPECT_STREQ (vesk::crash::installedVersion(), "1.21.0");
}
