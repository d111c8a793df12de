// The reverb and the delay each alone, on a stereo block of noise at 48 kHz. The
// "xRealTime" counter is the real-time factor: seconds of audio per second of CPU.
#include "engine/Delay.h"
#include "engine/Reverb.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;

// Effect must offer prepare, enabled and process on a stereo buffer; setup sets its own parameters
// after enabling and before any audio passes.
template <typename Effect, typename Setup> void runEffect (benchmark::State& state, Setup&& setup)
{
    // Keeps decaying tails from falling into slow denormal arithmetic.
    juce::ScopedNoDenormals noDenormals;
    const int blockSize = (int)state.range (0);
    auto effect = std::make_unique<Effect>();
    effect->prepare (sampleRate, blockSize);
    effect->enabled = true;
    setup (*effect);

    // A fixed seed gives every run the same noise, scaled into -0.5 to 0.5 by 0.5 * (2r - 1).
    juce::Random random (3);
    juce::AudioBuffer<float> input (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (auto _ : state)
    {
        // Re-copied each iteration so every process call sees the same input rather than its own
        // previous output; the copy's cost is inside the timing.
        buffer.makeCopyOf (input, true);
        effect->process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (1));
    }
    // Each iteration is 512 / 48000, about 10.7 ms, of audio.
    state.counters["xRealTime"] =
        benchmark::Counter ((double)state.iterations() * blockSize / sampleRate, benchmark::Counter::kIsRate);
}

void reverbStereo (benchmark::State& state)
{
    runEffect<vesk::Reverb> (state,
                             [] (vesk::Reverb& r)
                             {
                                 r.size = 0.7f;
                                 r.mix = 0.3f;
                             });
}

void delayStereo (benchmark::State& state)
{
    runEffect<vesk::Delay> (state,
                            [] (vesk::Delay& d)
                            {
                                d.timeMs = 250.0f;
                                d.feedback = 0.95f;
                                d.mix = 0.3f;
                            });
}
} // namespace

// The argument becomes state.range (0), the block size.
BENCHMARK (reverbStereo)->Name ("Reverb/Stereo")->Arg (512);
BENCHMARK (delayStereo)->Name ("Delay/Stereo")->Arg (512);
