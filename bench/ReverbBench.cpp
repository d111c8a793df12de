// The reverb alone, on a stereo block of noise at 48 kHz. The "xRealTime" counter is the
// real-time factor: seconds of audio per second of CPU.
#include "engine/Reverb.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;

void reverbStereo (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const int blockSize = (int)state.range (0);
    auto reverb = std::make_unique<vesk::Reverb>();
    reverb->prepare (sampleRate, blockSize);
    reverb->enabled = true;
    reverb->size = 0.7f;
    reverb->mix = 0.3f;

    juce::Random random (3);
    juce::AudioBuffer<float> input (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        reverb->process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (1));
    }
    state.counters["xRealTime"] =
        benchmark::Counter ((double)state.iterations() * blockSize / sampleRate, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (reverbStereo)->Name ("Reverb/Stereo")->Arg (512);
