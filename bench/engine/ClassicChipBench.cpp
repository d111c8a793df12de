// Classic chip throughput: every voice sounding, rendered through the mixer at 48 kHz.
#include "engine/Apu.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{

constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 512;

// Enables every Classic voice, the VRC6 ones included, and starts a note on each, so no channel
// idles in the timed loop. The rate is set and the chip reset before any voice is configured.
void startAllVoices (vesk::Apu& apu, const std::vector<uint8_t>& dpcmBytes)
{
    apu.setSampleRate (kSampleRate);
    apu.reset();

    apu.pulse1.setEnabled (true);
    apu.pulse1.setDuty (2);
    apu.pulse1.setFrequency (440.0f);
    apu.pulse1.noteOn();

    apu.pulse2.setEnabled (true);
    apu.pulse2.setDuty (1);
    apu.pulse2.setFrequency (554.37f);
    apu.pulse2.noteOn();

    apu.triangle.setEnabled (true);
    apu.triangle.linear.reloadValue = 127;
    apu.triangle.linear.control = true;
    apu.triangle.setFrequency (110.0f);
    apu.triangle.noteOn();

    apu.noise.setEnabled (true);
    apu.noise.shortMode = false;
    apu.noise.setPeriodIndex (8, true);
    apu.noise.noteOn();

    apu.dpcm.setEnabled (true);
    apu.dpcm.setRateIndex (15, true);
    // Looping makes the 4096-byte sample restart instead of ending partway through a long
    // benchmark.
    apu.dpcm.loop = true;
    apu.dpcm.loadSample (dpcmBytes);
    apu.dpcm.noteOn();

    apu.vrc6Enabled = true;
    apu.vrc6Pulse1.setDuty (3);
    apu.vrc6Pulse1.noteOn (659.25f);
    apu.vrc6Pulse2.setDuty (7);
    apu.vrc6Pulse2.noteOn (783.99f);
    apu.vrc6Saw.noteOn (220.0f);
}

std::vector<uint8_t> dpcmTestBytes()
{
    std::vector<uint8_t> bytes (4096);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t> ((i * 37u) ^ (i >> 3));
    return bytes;
}

void reportRate (benchmark::State& state)
{
    // Each iteration renders one 512-sample block: 1000 iterations in 0.1 s give 512,000 samples,
    // 5.12 million samples per second, and 10.67 s of audio, about 107 times real time.
    const auto samples = static_cast<double> (state.iterations()) * kBlock;
    state.counters["samples_per_second"] = benchmark::Counter (samples, benchmark::Counter::kIsRate);
    state.counters["realtime_x_at_48k"] = benchmark::Counter (samples / kSampleRate, benchmark::Counter::kIsRate);
}

// The per-sample path: processIndividual fills all numOutputs values once for every sample of the
// block.
void BM_ApuProcessIndividual (benchmark::State& state)
{
    const auto dpcmBytes = dpcmTestBytes();
    vesk::Apu apu;
    startAllVoices (apu, dpcmBytes);

    float out[vesk::Apu::numOutputs] = {};
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            apu.processIndividual (out);
            // DoNotOptimize after every sample keeps each call's output live; ClobberMemory once
            // per block forces pending writes out.
            benchmark::DoNotOptimize (out);
        }
        benchmark::ClobberMemory();
    }
    reportRate (state);
}

// The block path, as the processor's audio loop uses it.
void BM_ApuProcessBlock (benchmark::State& state)
{
    const auto dpcmBytes = dpcmTestBytes();
    vesk::Apu apu;
    startAllVoices (apu, dpcmBytes);

    // Room for one whole block of every output, written by a single processBlock call per
    // iteration.
    std::vector<float> out (static_cast<size_t> (kBlock * vesk::Apu::numOutputs));
    for (auto _ : state)
    {
        apu.processBlock (out.data(), kBlock);
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    reportRate (state);
}

// At least one second per repetition, then the five repetitions with their spread from
// repeatedWithSpread.
BENCHMARK (BM_ApuProcessIndividual)->MinTime (1.0)->Apply (benchsupport::repeatedWithSpread);
BENCHMARK (BM_ApuProcessBlock)->MinTime (1.0)->Apply (benchsupport::repeatedWithSpread);

} // namespace
