#include "engine/EffectsChain.h"

#include "support/AudioBuffers.h"
#include "support/EffectSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using testsupport::ParameterTreeHost;

const char* const effectIds[] = {
    "bcEnabled",    "bcBitDepth", "bcRateReduce", "bcMix",   "fltEnabled", "fltType",   "fltCutoff",
    "fltResonance", "chEnabled",  "chRate",       "chDepth", "chMix",      "dlEnabled", "dlTime",
    "dlFeedback",   "dlMix",      "rvEnabled",    "rvSize",  "rvDamping",  "rvWidth",   "rvMix",
};

struct ChainFixture
{
    ParameterTreeHost host;
    std::unique_ptr<vesk::EffectsChain> chain = std::make_unique<vesk::EffectsChain>();

    explicit ChainFixture (double sampleRate = 48000.0, int blockSize = 512) { chain->prepare (sampleRate, blockSize); }

    void run (juce::AudioBuffer<float>& buffer)
    {
        chain->updateFromParams (host.apvts);
        chain->process (buffer);
    }
};

TEST (EffectsChain, CopiesParameterValuesIntoTheEffects)
{
    ChainFixture f;
    const std::pair<const char*, float> settings[] = {
        {"bcEnabled", 1.0f}, {"bcBitDepth", 3.5f},   {"bcRateReduce", 7.0f}, {"bcMix", 0.25f},    {"fltEnabled", 1.0f},
        {"fltType", 2.0f},   {"fltCutoff", 1000.0f}, {"fltResonance", 4.5f}, {"chEnabled", 1.0f}, {"chRate", 2.5f},
        {"chDepth", 0.75f},  {"chMix", 0.6f},        {"dlEnabled", 1.0f},    {"dlTime", 500.0f},  {"dlFeedback", 0.9f},
        {"dlMix", 0.45f},    {"rvEnabled", 1.0f},    {"rvSize", 0.9f},       {"rvDamping", 0.1f}, {"rvWidth", 0.3f},
        {"rvMix", 0.35f},
    };
    for (const auto& [id, value] : settings)
        f.host.set (id, value);
    f.chain->cutoffScale = 0.5f;
    f.chain->updateFromParams (f.host.apvts);

    const auto& c = *f.chain;
    EXPECT_TRUE (c.paramsReady);
    EXPECT_TRUE (c.bitCrush.enabled && c.filter.enabled && c.chorus.enabled && c.delay.enabled && c.reverb.enabled);
    EXPECT_FLOAT_EQ (c.bitCrush.bitDepth, 3.5f);
    EXPECT_FLOAT_EQ (c.bitCrush.levels, std::pow (2.0f, 3.5f));
    EXPECT_FLOAT_EQ (c.bitCrush.rateReduce, 7.0f);
    EXPECT_FLOAT_EQ (c.bitCrush.mix, 0.25f);
    EXPECT_EQ (c.filter.svf.getType(), juce::dsp::StateVariableTPTFilterType::highpass);
    EXPECT_NEAR (c.filter.cutoff, 500.0f, 0.05f);
    EXPECT_FLOAT_EQ (c.filter.resonance, 4.5f);
    EXPECT_TRUE (c.filter.coefficientsDirty);
    EXPECT_FLOAT_EQ (c.chorus.rate, 2.5f);
    EXPECT_FLOAT_EQ (c.chorus.depth, 0.75f);
    EXPECT_FLOAT_EQ (c.chorus.mix, 0.6f);
    EXPECT_NEAR (c.delay.timeMs, 500.0f, 0.05f);
    EXPECT_FLOAT_EQ (c.delay.feedback, 0.9f);
    EXPECT_FLOAT_EQ (c.delay.mix, 0.45f);
    EXPECT_FLOAT_EQ (c.reverb.size, 0.9f);
    EXPECT_FLOAT_EQ (c.reverb.damping, 0.1f);
    EXPECT_FLOAT_EQ (c.reverb.width, 0.3f);
    EXPECT_FLOAT_EQ (c.reverb.mix, 0.35f);

    // Switched off again on the next block.
    f.host.set ("dlEnabled", 0.0f);
    f.chain->updateFromParams (f.host.apvts);
    EXPECT_FALSE (c.delay.enabled);
}

TEST (EffectsChain, FilterCutoffIsScaledThenClamped)
{
    struct Case
    {
        float cutoff, scale, applied;
    };
    const Case cases[] = {
        {100.0f, 0.0625f, 20.0f},   // a Modern note of velocity 0 with full velocity-to-filter
        {20000.0f, 1.0f, 20000.0f}, // the filter itself then limits it to 0.45 x the rate
        {20000.0f, 4.0f, 20000.0f}, //
        {1000.0f, 0.5f, 500.0f},
    };
    for (const auto& c : cases)
    {
        ChainFixture f (44100.0);
        f.host.set ("fltEnabled", 1.0f);
        f.host.set ("fltCutoff", c.cutoff);
        f.chain->cutoffScale = c.scale;
        juce::AudioBuffer<float> buffer (2, 16);
        buffer.clear();
        f.run (buffer);
        EXPECT_NEAR (f.chain->filter.cutoff, c.applied, 0.05f) << c.cutoff << " x " << c.scale;
        EXPECT_NEAR (f.chain->filter.svf.getCutoffFrequency(), std::min (c.applied, 19845.0f), 0.05f);
    }
}

// Values the parameter tree should never hold (NaN, infinities, negatives), and a cutoff scale
// gone wrong, leave the filter at a cutoff and resonance inside the chain's ranges, so that
// whatever reaches it the output stays finite and bounded.
TEST (EffectsChain, FilterSettingsStayInRangeWhateverTheParametersHold)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        float cutoff, resonance, scale;
    };
    const Case cases[] = {
        {"cutoff NaN", nan, 10.0f, 1.0f},
        {"cutoff +Inf", inf, 10.0f, 1.0f},
        {"cutoff -Inf", -inf, 10.0f, 1.0f},
        {"cutoff negative", -500.0f, 10.0f, 1.0f},
        {"resonance NaN", 3000.0f, nan, 1.0f},
        {"resonance +Inf", 3000.0f, inf, 1.0f},
        {"resonance -Inf", 3000.0f, -inf, 1.0f},
        {"resonance negative", 3000.0f, -3.0f, 1.0f},
        {"resonance zero", 3000.0f, 0.0f, 1.0f},
        {"scale NaN", 3000.0f, 10.0f, nan},
        {"scale +Inf", 3000.0f, 10.0f, inf},
        {"scale negative", 3000.0f, 10.0f, -1.0f},
        {"zero cutoff times infinite scale", 0.0f, 10.0f, inf},
    };
    for (const int type : {0, 1, 2})
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "type " << type << ", " << c.name);
            ChainFixture f;
            f.host.set ("fltEnabled", 1.0f);
            f.host.set ("fltType", (float)type);
            f.chain->inputIsStereo = true;
            auto first = testsupport::noise (2, 512, 0.5f, 1);
            f.run (first);

            f.host.apvts.getRawParameterValue ("fltCutoff")->store (c.cutoff);
            f.host.apvts.getRawParameterValue ("fltResonance")->store (c.resonance);
            f.chain->cutoffScale = c.scale;
            float peak = 0.0f;
            bool finite = true;
            for (int block = 0; block < 100; ++block)
            {
                auto buffer = testsupport::noise (2, 512, 0.5f, block + 2);
                f.run (buffer);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                    {
                        finite = finite && std::isfinite (buffer.getSample (ch, i));
                        peak = std::max (peak, std::abs (buffer.getSample (ch, i)));
                    }
            }
            const auto& filter = f.chain->filter;
            EXPECT_TRUE (filter.cutoff >= 20.0f && filter.cutoff <= 20000.0f) << filter.cutoff;
            EXPECT_TRUE (filter.resonance >= 0.1f && filter.resonance <= 10.0f) << filter.resonance;
            EXPECT_TRUE (finite);
            EXPECT_LE (peak, 50.0f);
        }
}

TEST (EffectsChain, UnknownParameterLeavesEverySettingAndIsRetried)
{
    // A tree without the last effect parameter.
    juce::AudioProcessorValueTreeState::ParameterLayout partial;
    for (const char* id : effectIds)
        if (juce::String (id) != "rvMix")
            partial.add (std::make_unique<juce::AudioParameterFloat> (
                juce::ParameterID{id, 1}, id, juce::NormalisableRange<float> (0.0f, 20000.0f), 1.0f));
    ParameterTreeHost host (std::move (partial));
    vesk::EffectsChain chain;
    chain.updateFromParams (host.apvts);

    EXPECT_FALSE (chain.paramsReady);
    EXPECT_NE (chain.paramValues[19], nullptr); // the lookups after a miss still ran
    EXPECT_EQ (chain.paramValues[20], nullptr);
    EXPECT_FALSE (chain.bitCrush.enabled);
    EXPECT_EQ (chain.bitCrush.bitDepth, 16.0f);
    EXPECT_EQ (chain.filter.cutoff, 1000.0f);
    EXPECT_EQ (chain.delay.timeMs, 375.0f);
    EXPECT_EQ (chain.reverb.size, 0.4f);

    // Once the tree knows every id the next call takes the values.
    ParameterTreeHost full;
    full.set ("dlTime", 123.0f);
    chain.updateFromParams (full.apvts);
    EXPECT_TRUE (chain.paramsReady);
    EXPECT_NEAR (chain.delay.timeMs, 123.0f, 0.05f);
}

// The chain's result must equal the five effects run by hand in their fixed order, with
// the mono copy made after the filter.
TEST (EffectsChain, RunsTheEffectsInOrderAndCopiesMonoAfterTheFilter)
{
    for (bool stereo : {false, true})
    {
        ChainFixture f;
        testsupport::switchOnAllEffects (f.host);
        f.chain->inputIsStereo = stereo;
        f.chain->updateFromParams (f.host.apvts);

        auto byHand = std::make_unique<vesk::EffectsChain>();
        byHand->prepare (48000.0, 512);
        byHand->updateFromParams (f.host.apvts);

        for (int block = 0; block < 20; ++block)
        {
            auto buffer = testsupport::noise (2, 512, 0.5f, block);
            auto expected = buffer;
            f.chain->process (buffer);

            byHand->bitCrush.process (expected);
            byHand->filter.process (expected);
            if (!stereo)
                expected.copyFrom (1, 0, expected, 0, 0, 512);
            byHand->chorus.process (expected);
            byHand->delay.process (expected);
            byHand->reverb.process (expected);
            ASSERT_TRUE (testsupport::identical (buffer, expected))
                << (stereo ? "stereo" : "mono") << " block " << block;
        }
    }
}

TEST (EffectsChain, MonoSignalIsCopiedEvenWithEveryEffectOff)
{
    ChainFixture f;
    auto buffer = testsupport::noise (2, 256);
    const auto input = buffer;
    f.run (buffer);
    EXPECT_TRUE (testsupport::sameChannel (buffer, 0, input, 0));
    EXPECT_TRUE (testsupport::sameChannel (buffer, 1, input, 0));

    f.chain->inputIsStereo = true;
    auto stereo = input;
    f.run (stereo);
    EXPECT_TRUE (testsupport::identical (stereo, input));

    // A block marked clear is left alone.
    f.chain->inputIsStereo = false;
    juce::AudioBuffer<float> cleared (2, 64);
    cleared.clear();
    f.run (cleared);
    EXPECT_TRUE (cleared.hasBeenCleared());
}

TEST (EffectsChain, MonoOutputBufferRunsFilterDelayAndReverbOnChannelZero)
{
    ChainFixture f;
    testsupport::switchOnAllEffects (f.host);
    f.host.set ("bcEnabled", 0.0f);
    f.chain->updateFromParams (f.host.apvts);

    auto byHand = std::make_unique<vesk::EffectsChain>();
    byHand->prepare (48000.0, 512);
    byHand->updateFromParams (f.host.apvts);

    auto buffer = testsupport::noise (1, 4096);
    auto expected = buffer;
    f.chain->process (buffer);
    byHand->filter.process (expected);
    byHand->delay.process (expected);
    byHand->reverb.process (expected);
    EXPECT_TRUE (testsupport::identical (buffer, expected));
}

TEST (EffectsChain, ResetClearsEveryTail)
{
    ChainFixture f;
    testsupport::switchOnAllEffects (f.host);
    auto buffer = testsupport::noise (2, 4800);
    f.run (buffer);
    f.chain->reset();
    juce::AudioBuffer<float> silent (2, 4800);
    silent.clear();
    f.run (silent);
    EXPECT_EQ (silent.getMagnitude (0, 4800), 0.0f);
}

// Every effect parameter at one end of its range or the other, in many combinations and at
// several rates, with denormals flushed as in the audio loop: the output stays finite and
// free of denormals, through a loud block and the tail after it.
TEST (EffectsChain, NoNaNOrDenormalAtAnyParameterExtreme)
{
    juce::ScopedNoDenormals noDenormals;
    juce::Random random (42);
    for (double rate : {8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0})
    {
        for (int combination = 0; combination < 12; ++combination)
        {
            ChainFixture f (rate, 256);
            for (const char* id : effectIds)
            {
                auto* parameter = f.host.apvts.getParameter (id);
                const bool high = combination == 0 ? false : combination == 1 ? true : random.nextBool();
                const bool isSwitch = juce::String (id).endsWith ("Enabled");
                parameter->setValueNotifyingHost (isSwitch ? 1.0f : (high ? 1.0f : 0.0f));
            }
            f.chain->cutoffScale = combination % 3 == 0 ? 0.0625f : 1.0f;
            f.chain->inputIsStereo = combination % 2 == 0;

            for (int block = 0; block < 24; ++block)
            {
                auto buffer = block < 8 ? testsupport::noise (2, 256, 1.0f, block) : juce::AudioBuffer<float> (2, 256);
                if (block >= 8)
                    buffer.clear();
                if (block == 3)
                    buffer.applyGain (0.0f, 256, 1.0e-30f); // tiny input
                f.run (buffer);
                ASSERT_TRUE (testsupport::allFiniteAndNormal (buffer))
                    << rate << " Hz, combination " << combination << ", block " << block;
            }
        }
    }
}
} // namespace

namespace
{
juce::AudioBuffer<float> silence (int samples = 512)
{
    juce::AudioBuffer<float> buffer (2, samples);
    buffer.clear();
    return buffer;
}

// Feeds silence for the given number of blocks; returns the last block whose output is not
// all zeros, or -1.
int lastSoundingBlock (ChainFixture& f, int blocks)
{
    int last = -1;
    for (int b = 0; b < blocks; ++b)
    {
        auto buffer = silence();
        f.run (buffer);
        if (buffer.getMagnitude (0, 512) != 0.0f || buffer.getMagnitude (1, 512) != 0.0f)
            last = b;
    }
    return last;
}
} // namespace

TEST (EffectsChain, FallsSilentOnlyOnceNoVoiceSounds)
{
    for (const bool voices : {true, false})
    {
        ChainFixture f;
        testsupport::switchOnAllEffects (f.host);
        f.host.set ("chEnabled", 0.0f);
        f.chain->voicesSounding = voices;
        auto click = testsupport::impulse (2, 512, 0, 0.5f);
        f.run (click);
        const int last = lastSoundingBlock (f, 1000);
        if (voices)
        {
            // The framework reverb's rounding keeps a faint cycle going for ever.
            EXPECT_EQ (last, 999);
            continue;
        }
        EXPECT_GT (last, 10);
        EXPECT_LT (last, 900);
        // Once silent it stays so, and the effects hold nothing.
        for (int b = 0; b < 50; ++b)
        {
            auto buffer = silence();
            f.run (buffer);
            ASSERT_EQ (buffer.getMagnitude (0, 512) + buffer.getMagnitude (1, 512), 0.0f);
        }
        EXPECT_FALSE (f.chain->reverb.holdsSignal() || f.chain->delay.holdsSignal() ||
                      f.chain->bitCrush.holdsSignal() || f.chain->filter.holdsSignal());
    }
}

TEST (EffectsChain, DisabledReverbKeepsItsTailThroughTheSilence)
{
    ChainFixture f;
    f.host.set ("rvEnabled", 1.0f);
    f.host.set ("rvSize", 0.9f);
    f.host.set ("dlEnabled", 1.0f);
    f.chain->voicesSounding = false;
    auto click = testsupport::impulse (2, 512, 0, 0.5f);
    f.run (click);

    // The reverb is switched off while its tail is loud; the delay's echoes die away.
    f.host.set ("rvEnabled", 0.0f);
    EXPECT_LT (lastSoundingBlock (f, 1000), 900);
    EXPECT_TRUE (f.chain->reverb.holdsSignal());

    // Switched on again, the kept tail resumes.
    f.host.set ("rvEnabled", 1.0f);
    float peak = 0.0f;
    for (int b = 0; b < 4; ++b)
    {
        auto buffer = silence();
        f.run (buffer);
        peak = std::max (peak, buffer.getMagnitude (0, 512));
    }
    EXPECT_GT (peak, 1.0e-4f);
}

namespace
{
struct TailRun
{
    std::vector<float> gated[2], reference[2];
};

// Plays a burst of noise and then silence one sample per block, as a host that splits its
// blocks at every automation point may, through two chains with the same settings: one told
// that the voices fell silent after the burst, and one that always believes voices sound, so
// never cuts a tail.
TailRun runBurstInOneSampleBlocks (const std::vector<std::pair<const char*, float>>& settings, int samples)
{
    constexpr int burst = 2400;
    ChainFixture gated, reference;
    for (auto* f : {&gated, &reference})
    {
        for (const auto& [id, value] : settings)
            f->host.set (id, value);
        f->chain->inputIsStereo = true;
    }
    reference.chain->voicesSounding = true;

    const auto noise = testsupport::noise (2, burst, 0.5f);
    TailRun run;
    juce::AudioBuffer<float> one (2, 1);
    for (int n = 0; n < samples; ++n)
    {
        gated.chain->voicesSounding = n < burst;
        for (auto* f : {&gated, &reference})
        {
            for (int c = 0; c < 2; ++c)
                one.setSample (c, 0, n < burst ? noise.getSample (c, n) : 0.0f);
            f->run (one);
            for (int c = 0; c < 2; ++c)
                (f == &gated ? run.gated : run.reference)[c].push_back (one.getSample (c, 0));
        }
    }
    return run;
}
} // namespace

// Each effect alone, in blocks of one sample: the chain ends the tail in exact zeros, puts
// out everything before that exactly as an uncut chain does, and what it cut away lay below
// -120 dBFS, judged by what the effect holds rather than by a sample that crosses zero.
TEST (EffectsChain, CutsOnlyWhatLiesBelowTheFloorInOneSampleBlocks)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
    };
    const Case cases[] = {
        {"bit crusher", {{"bcEnabled", 1.0f}, {"bcBitDepth", 12.0f}, {"bcRateReduce", 8.0f}, {"bcMix", 1.0f}}},
        {"low-pass 20 Hz", {{"fltEnabled", 1.0f}, {"fltType", 0.0f}, {"fltCutoff", 20.0f}, {"fltResonance", 5.0f}}},
        {"band-pass 20 Hz", {{"fltEnabled", 1.0f}, {"fltType", 1.0f}, {"fltCutoff", 20.0f}, {"fltResonance", 5.0f}}},
        {"high-pass 20 Hz", {{"fltEnabled", 1.0f}, {"fltType", 2.0f}, {"fltCutoff", 20.0f}, {"fltResonance", 5.0f}}},
        {"band-pass 1 kHz", {{"fltEnabled", 1.0f}, {"fltType", 1.0f}, {"fltCutoff", 1000.0f}, {"fltResonance", 5.0f}}},
        {"high-pass 160 Hz", {{"fltEnabled", 1.0f}, {"fltType", 2.0f}, {"fltCutoff", 160.0f}, {"fltResonance", 0.1f}}},
        {"chorus", {{"chEnabled", 1.0f}, {"chDepth", 1.0f}, {"chMix", 0.5f}}},
        {"delay", {{"dlEnabled", 1.0f}, {"dlTime", 50.0f}, {"dlFeedback", 0.5f}, {"dlMix", 0.5f}}},
        {"reverb", {{"rvEnabled", 1.0f}, {"rvSize", 0.5f}}},
    };
    constexpr int samples = 4 * 48000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = runBurstInOneSampleBlocks (c.settings, samples);

        // Where the final run of exact zeros starts.
        int zerosFrom = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int n = samples - 1; n >= zerosFrom; --n)
                if (run.gated[ch][(size_t)n] != 0.0f)
                {
                    zerosFrom = n + 1;
                    break;
                }
        EXPECT_LT (zerosFrom, samples - 48000) << "the tail ends in exact zeros";

        float cutAway = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int n = 0; n < zerosFrom; ++n)
                ASSERT_EQ (run.gated[ch][(size_t)n], run.reference[ch][(size_t)n]) << "sample " << n;
            for (int n = zerosFrom; n < samples; ++n)
                cutAway = std::max (cutAway, std::abs (run.reference[ch][(size_t)n]));
        }
        EXPECT_LT (cutAway, vesk::TailMeter::silenceFloor) << "cut at sample " << zerosFrom;
    }
}
