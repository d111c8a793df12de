// The cost of an audio block of Brennik.vst3 as a host runs it: a plain block beside one in which a mapped MIDI
// controller (Expression, CC 11, on Master Volume) changes a value, which the block reports to the host. The second
// should cost about what the first does: the report follows the one value changed.
//
// The bundle is the build's own, or the one BRENNIK_BENCH_VST3 names (to measure another build the same way).
#include "support/LeanVst3Host.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
std::string bundle()
{
    const char* other = std::getenv ("BRENNIK_BENCH_VST3");
    return other != nullptr && *other != 0 ? other : BRENNIK_VST3_PATH;
}

void BM_PlainBlock (benchmark::State& state)
{
    testsupport::LeanVst3Host host (bundle());
    if (!host.isOpen())
    {
        state.SkipWithError ("Brennik.vst3 did not load");
        return;
    }
    for (auto _ : state)
        host.render();
}

void BM_BlockWithOneMappedController (benchmark::State& state)
{
    testsupport::LeanVst3Host host (bundle());
    if (!host.isOpen())
    {
        state.SkipWithError ("Brennik.vst3 did not load");
        return;
    }
    // Two values in turn, each one a step of Master Volume's own: every block changes it.
    long reported = 0;
    int turn = 0;
    for (auto _ : state)
    {
        host.render ((turn++ & 1) != 0 ? 64.0 / 128.0 : 96.0 / 128.0);
        reported += host.reported().getParameterCount();
    }
    state.counters["reported per block"] = benchmark::Counter ((double)reported / (double)state.iterations());
}
} // namespace

BENCHMARK (BM_PlainBlock)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
BENCHMARK (BM_BlockWithOneMappedController)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
