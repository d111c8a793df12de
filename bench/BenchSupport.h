#pragma once

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

// Helpers shared by the benchmarks.
namespace benchsupport
{
// Statistics over repetitions, beside the library's mean and median.
inline double minOf (const std::vector<double>& v)
{
    return *std::min_element (v.begin(), v.end());
}
inline double maxOf (const std::vector<double>& v)
{
    return *std::max_element (v.begin(), v.end());
}

// Five repetitions reported as mean, median, spread, min and max: for a benchmark pinned to one core of a machine
// that others share.
inline void repeatedWithSpread (benchmark::internal::Benchmark* b)
{
    b->Repetitions (5)->ReportAggregatesOnly (true)->ComputeStatistics ("min", minOf)->ComputeStatistics ("max", maxOf);
}

// Points the user's folders at a fresh temporary home for its lifetime, so the real library is neither read nor
// touched.
class ScopedTemporaryHome
{
public:
    ScopedTemporaryHome()
    {
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedTemporaryHome()
    {
        setenv ("HOME", realHome.toRawUTF8(), 1);
        if (realConfig.isEmpty())
            unsetenv ("XDG_CONFIG_HOME");
        else
            setenv ("XDG_CONFIG_HOME", realConfig.toRawUTF8(), 1);
        home.deleteRecursively();
    }
    ScopedTemporaryHome (const ScopedTemporaryHome&) = delete;
    ScopedTemporaryHome& operator= (const ScopedTemporaryHome&) = delete;

    const juce::File home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("brennik-bench-home", {}, false);

private:
    const juce::String realHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    const juce::String realConfig = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
};
} // namespace benchsupport
