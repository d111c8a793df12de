// The delay alone, feedback 0.95,, on a stereo block of noise at 48 kHz. The "xRealTime" counter is the
// real-time factor: seconds of audio per second of CPU.
#include "engine/Delay.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;

void delayStereo (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const int blockSize = (int)state.range (0);
    auto delay = std::make_unique<vesk::Delay>();
    delay->prepare (sampleRate, blockSize);
    delay->enabled = true;
    delay->timeMs = 250.0f;
    delay->feedback = 0.95f;
    delay->mix = 0.3f;

    juce::Random random (3);
    juce::AudioBuffer<float> input (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        delay->process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (1));
    }
    state.counters["xRealTime"] =
        benchmark::Counter ((double)state.iterations() * blockSize / sampleRate, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (delayStereo)->Name ("Delay/Stereo")->Arg (512);
