#pragma once

#include <cstdlib>
#include <string>

// The editor reads its settings below HOME: benchmarks give it a fresh home of its own, so the
// user's own settings stay out of the figures.
inline void useTemporaryHome()
{
    std::string home = "/tmp/brennik-bench-XXXXXX";
    if (mkdtemp (home.data()) != nullptr)
    {
        setenv ("HOME", home.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    }
}
