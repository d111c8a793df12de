/*
 * Tests vesk::Reverb, the effect stage that exposes its network and takes mix, enabled, size,
 * damping and width settings. makeReverb prepares an enabled reverb at a given rate with a
 * 512-sample block size. impulseResponse runs silence through it before sending an impulse, so
 * each measurement starts from settled gains. The tests check how mix becomes the network's dry
 * and wet levels, that a mono buffer works and channels past the second are left alone, that
 * bypass holds the tail until the reverb is enabled again, and that a bad rate given to prepare
 * keeps the previous one.
 */
#include "engine/Reverb.h"

#include "support/AudioBuffers.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace
{
std::unique_ptr<vesk::Reverb> makeReverb (double sampleRate, float mix)
{
    auto reverb = std::make_unique<vesk::Reverb>();
    reverb->prepare (sampleRate, 512);
    reverb->enabled = true;
    reverb->mix = mix;
    return reverb;
}

// Lets the framework's gain smoothing settle on silence, then sends an impulse.
juce::AudioBuffer<float> impulseResponse (vesk::Reverb& reverb, int channels, int samples)
{
    // The 4800 samples of silence, 0.1 s at 48 kHz, go through the same reverb just before the
    // impulse buffer does.
    juce::AudioBuffer<float> settle (channels, 4800);
    settle.clear();
    reverb.process (settle);
    auto buffer = testsupport::impulse (channels, samples, 0, 0.5f);
    reverb.process (buffer);
    return buffer;
}

TEST (Reverb, MixSetsDryAndWetLevels)
{
    struct Case
    {
        float mix;
        bool dry, wet;
    };
    for (const auto& c : {Case{0.0f, true, false}, Case{0.5f, true, true}, Case{1.0f, false, true}})
    {
        auto reverb = makeReverb (48000.0, c.mix);
        const auto response = impulseResponse (*reverb, 2, 24000);
        const auto& params = reverb->network.getParameters();
        // The wet level equals mix and the dry level is 1 − mix, so mix 0.5 gives 0.5 each; freeze
        // stays off.
        EXPECT_EQ (params.wetLevel, c.mix);
        EXPECT_EQ (params.dryLevel, 1.0f - c.mix);
        EXPECT_EQ (params.freezeMode, 0.0f);

        // The left channel carries the dry impulse at sample 0 only when the dry level is above
        // zero, that is when mix is below 1. The right channel must read zero there at every mix.
        EXPECT_EQ (std::abs (response.getSample (0, 0)) > 0.0f, c.dry) << "mix " << c.mix;
        EXPECT_EQ (std::abs (response.getSample (1, 0)) > 0.0f, false) << "mix " << c.mix;
        // The wet tail over samples 1 to 23999 must show on both channels exactly when mix is
        // above zero, with 1e-4 as the threshold.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (response.getMagnitude (ch, 1, 23999) > 1e-4f, c.wet) << "mix " << c.mix << ", channel " << ch;
    }
}

TEST (Reverb, MonoBufferRunsTheMonoPathOnChannelZero)
{
    auto reverb = makeReverb (44100.0, 0.5f);
    const auto response = impulseResponse (*reverb, 1, 24000);
    EXPECT_GT (response.getMagnitude (0, 1, 23999), 1e-4f);
    EXPECT_TRUE (testsupport::allFiniteAndNormal (response));
}

TEST (Reverb, ChannelsBeyondTheSecondStayUntouched)
{
    auto reverb = makeReverb (48000.0, 0.5f);
    auto buffer = testsupport::noise (3, 2048);
    const auto input = buffer;
    reverb->process (buffer);
    EXPECT_FALSE (testsupport::sameChannel (buffer, 0, input, 0));
    EXPECT_TRUE (testsupport::sameChannel (buffer, 2, input, 2));
}

TEST (Reverb, DisabledKeepsTheTailForLater)
{
    auto reverb = makeReverb (48000.0, 1.0f);
    impulseResponse (*reverb, 2, 1000);

    reverb->enabled = false;
    juce::AudioBuffer<float> silent (2, 4800);
    silent.clear();
    // While disabled, silence comes out as exact zeros and the tail is kept for later.
    reverb->process (silent);
    EXPECT_EQ (silent.getMagnitude (0, 4800), 0.0f);

    reverb->enabled = true;
    // Once re-enabled, the same silent buffer brings the stored tail back.
    reverb->process (silent);
    EXPECT_GT (silent.getMagnitude (0, 4800), 1e-4f);

    // reset discards the tail, so the next silent block stays at zero.
    reverb->reset();
    silent.clear();
    reverb->process (silent);
    EXPECT_EQ (silent.getMagnitude (0, 4800), 0.0f);
}

TEST (Reverb, UnusableSampleRateKeepsTheLastValidOne)
{
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        auto reverb = makeReverb (48000.0, 0.5f);
        // The bad rate follows a valid prepare at 48000, which must stay in use. The impulse
        // response must then be finite and audible.
        reverb->prepare (bad, 512);
        const auto response = impulseResponse (*reverb, 2, 9600);
        EXPECT_TRUE (testsupport::allFiniteAndNormal (response)) << bad;
        EXPECT_GT (response.getMagnitude (0, 1, 9599), 1e-4f) << bad;
    }
}
} // namespace
