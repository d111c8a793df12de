// The full effects chain, all five effects on, on a stereo block at 48 kHz. The
// "xRealTime" counter is the real-time factor: seconds of audio per second of CPU.
#include "engine/EffectsChain.h"

#include "support/EffectSettings.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;

void fillInput (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
}

// A chain with every effect on, prepared for the benchmark's block size.
std::unique_ptr<vesk::EffectsChain> preparedChain (testsupport::ParameterTreeHost& host, int blockSize,
                                                   bool inputIsStereo)
{
    testsupport::switchOnAllEffects (host);
    auto chain = std::make_unique<vesk::EffectsChain>();
    chain->prepare (sampleRate, blockSize);
    chain->inputIsStereo = inputIsStereo;
    return chain;
}

void countRealTime (benchmark::State& state, int blockSize)
{
    state.counters["xRealTime"] =
        benchmark::Counter ((double)state.iterations() * blockSize / sampleRate, benchmark::Counter::kIsRate);
}

void effectsChain (benchmark::State& state, bool inputIsStereo)
{
    juce::ScopedNoDenormals noDenormals;
    const int blockSize = (int)state.range (0);
    testsupport::ParameterTreeHost host;
    auto chain = preparedChain (host, blockSize, inputIsStereo);

    juce::Random random (7);
    juce::AudioBuffer<float> input (2, blockSize);
    fillInput (input, random);
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        chain->updateFromParams (host.apvts);
        chain->process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (1));
    }
    countRealTime (state, blockSize);
}

// The first second after the last note, every effect on and ringing: no voice sounds and the
// input is silent, so the chain judges every block what its effects still hold. Blocks of one
// sample, as a host that splits at every automation point sends, make that judgement count.
void ringingTail (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const int blockSize = (int)state.range (0);
    testsupport::ParameterTreeHost host;
    auto chain = preparedChain (host, blockSize, true);

    juce::Random random (7);
    juce::AudioBuffer<float> note (2, 4800);
    fillInput (note, random);
    chain->updateFromParams (host.apvts);
    chain->process (note);
    chain->voicesSounding = false;

    juce::AudioBuffer<float> buffer (2, blockSize);
    for (auto _ : state)
    {
        buffer.clear();
        chain->updateFromParams (host.apvts);
        chain->process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (1));
    }
    countRealTime (state, blockSize);
}

void stereoInput (benchmark::State& state)
{
    effectsChain (state, true);
}

void monoInput (benchmark::State& state)
{
    effectsChain (state, false);
}
} // namespace

BENCHMARK (stereoInput)->Name ("EffectsChain/AllOn/Stereo")->Arg (512)->Arg (64);
BENCHMARK (monoInput)->Name ("EffectsChain/AllOn/Mono")->Arg (512);
BENCHMARK (ringingTail)->Name ("EffectsChain/RingingTail")->Arg (1)->Iterations (48000);
BENCHMARK (ringingTail)->Name ("EffectsChain/RingingTail")->Arg (64)->Iterations (750);
