#pragma once

#include <cstdlib>
#include <string>

#include <stdlib.h>

// Points HOME and XDG_CONFIG_HOME at a new empty folder, so the user's own settings and presets
// stay out of the figures.
inline void useFreshHome()
{
    std::string home = "/tmp/brennik-bench-XXXXXX";
    if (mkdtemp (home.data()) != nullptr)
    {
        setenv ("HOME", home.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    }
}
