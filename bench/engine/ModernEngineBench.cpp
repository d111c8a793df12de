#include "engine/ModernEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// 16 held voices, both oscillators, filter with envelope, drive; run until the envelopes
// have settled.
void playChord (vesk::ModernEngine& engine)
{
    for (int i = 0; i < 16; ++i)
        engine.noteOn (48 + i * 2, 0.9f, 130.81f * (float)(1 << (i / 6)) * (1.0f + 0.1f * (float)(i % 6)), 0);
}

void setUpEngine (vesk::ModernEngine& engine, int unison, bool wideLanes)
{
    engine.voices.useWideLanes (wideLanes);
    engine.setSampleRate (sampleRate);
    engine.reset();
    engine.setMaxVoices (16);
    engine.setWaveform (vesk::Pulse25);
    engine.setWaveformB (vesk::Sawtooth);
    engine.setOscAEnabled (true);
    engine.setOscBEnabled (true);
    engine.setOscBLevel (0.7f);
    engine.setOscBDetune (7.0f);
    engine.setUnisonCount (unison);
    engine.setUnisonDetune (25.0f);
    engine.setAdsr (0.01f, 0.2f, 0.8f, 0.3f);
    engine.setFilter (1800.0f, 0.4f, VoiceFilter::LP, 2.0f, 0.5f, 0.2f);
    engine.setFilterAdsr (0.02f, 0.3f, 0.5f, 0.3f);
    engine.setFilterDrive (0.5f);
    engine.setMasterVolume (0.8f);
    playChord (engine);
    for (int i = 0; i < 2 * (int)sampleRate; ++i)
        engine.process();
}

void report (benchmark::State& state, const vesk::ModernEngine& engine)
{
    state.counters["realtime_x"] =
        benchmark::Counter ((double)state.iterations() * blockSize / sampleRate, benchmark::Counter::kIsRate);
    state.SetLabel (std::to_string (engine.getHeldVoiceCount()) + " voices, unison " +
                    std::to_string (state.range (0)) + (engine.voices.usesWideLanes() ? ", AVX2" : ", SSE2"));
}

// Settled envelopes: the filter's tangent and exponential are not recomputed.
void renderModern (benchmark::State& state)
{
    vesk::ModernEngine engine;
    setUpEngine (engine, (int)state.range (0), state.range (1) != 0);
    float block[blockSize];
    for (auto _ : state)
    {
        for (float& s : block)
            s = engine.process();
        benchmark::DoNotOptimize (block);
    }
    report (state, engine);
}

// The chord restarts every 24 blocks (about a quarter second), so the envelopes keep moving.
void renderModernRetriggered (benchmark::State& state)
{
    vesk::ModernEngine engine;
    setUpEngine (engine, (int)state.range (0), state.range (1) != 0);
    float block[blockSize];
    int blocks = 0;
    for (auto _ : state)
    {
        if (++blocks % 24 == 0)
            playChord (engine);
        for (float& s : block)
            s = engine.process();
        benchmark::DoNotOptimize (block);
    }
    report (state, engine);
}

// Several repetitions with their min, median and max: the machine may be busy with other work.
void repeated (benchmark::internal::Benchmark* b)
{
    // Unison 1 and 7, in sets of four lanes (SSE2) and of eight (AVX2, where the processor has it).
    b->ArgsProduct ({{1, 7}, {0, 1}})->Unit (benchmark::kMicrosecond)->Repetitions (5);
    b->ComputeStatistics ("min", [] (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); });
    b->ComputeStatistics ("max", [] (const std::vector<double>& v) { return *std::max_element (v.begin(), v.end()); });
}
} // namespace

BENCHMARK (renderModern)->Apply (repeated);
BENCHMARK (renderModernRetriggered)->Apply (repeated);
