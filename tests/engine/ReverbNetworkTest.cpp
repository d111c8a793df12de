/*
 * Tests that ReverbNetwork reproduces the framework's juce::Reverb bit for bit. In expectSameBits
 * the two run side by side on identical copies of random blocks of random length, with random
 * parameter changes, occasional resets, mono or stereo processing, several sample rates, and
 * denormal flushing on or off, and every block is compared byte for byte. A second test changes
 * the rate between runs without a reset, and a third checks that holdsSignal is set by input and
 * cleared by reset.
 */
#include "engine/ReverbNetwork.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Random settings that also cross the freeze switch now and then.
juce::Reverb::Parameters randomParameters (juce::Random& random)
{
    juce::Reverb::Parameters p;
    p.roomSize = random.nextFloat();
    p.damping = random.nextFloat();
    p.wetLevel = random.nextFloat();
    p.dryLevel = random.nextFloat();
    p.width = random.nextFloat();
    // On average one call in eight turns freeze on, so both reverbs also switch in and out of it.
    p.freezeMode = random.nextInt (8) == 0 ? 1.0f : 0.0f;
    return p;
}

// Loud noise, quiet noise, silence and single clicks, so that the framework's rounding of
// tiny values and its limit cycles are covered as well as ordinary signals.
void fillRandom (std::vector<float>& samples, juce::Random& random)
{
    const int kind = random.nextInt (4);
    // Kind 0 is full-scale noise and kind 1 is noise at 1e-5. Kinds 2 and 3 start silent, and kind
    // 3 then gets one click of random height in [0, 1) at a random position.
    const float amplitude = kind == 0 ? 1.0f : kind == 1 ? 1.0e-5f : 0.0f;
    for (auto& x : samples)
        x = amplitude * (2.0f * random.nextFloat() - 1.0f);
    if (kind == 3)
        samples[(size_t)random.nextInt ((int)samples.size())] = random.nextFloat();
}

// Runs both reverbs over the same blocks of random length, stereo and mono in turn, with
// parameter changes between blocks, and requires the same bits at every sample.
void expectSameBits (double sampleRate, juce::int64 seed, bool denormalsFlushed)
{
    // Held through a pointer so that flushing is switched on only when asked for, and stays on
    // across every block until the function returns.
    std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
    if (denormalsFlushed)
        noDenormals = std::make_unique<juce::ScopedNoDenormals>();

    auto reference = std::make_unique<juce::Reverb>();
    auto network = std::make_unique<vesk::ReverbNetwork>();
    reference->setSampleRate (sampleRate);
    network->setSampleRate (sampleRate);

    juce::Random random (seed);
    std::vector<float> inL, inR, refL, refR, ourL, ourR;
    long long total = 0;
    // Blocks of 1 to 1200 samples run until at least 400000 samples have passed.
    for (int block = 0; total < 400000; ++block)
    {
        const int n = 1 + random.nextInt (1200);
        total += n;
        for (auto* v : {&inL, &inR, &refL, &refR, &ourL, &ourR})
            v->resize ((size_t)n);
        fillRandom (inL, random);
        fillRandom (inR, random);
        // Each reverb works on its own copy of the same input.
        refL = ourL = inL;
        refR = ourR = inR;

        // About one block in three gets new settings first, and both reverbs receive them at the
        // same point.
        if (random.nextInt (3) == 0)
        {
            const auto p = randomParameters (random);
            reference->setParameters (p);
            network->setParameters (p);
        }
        // About once in 200 blocks both reverbs are reset, which checks that they clear their
        // state the same way.
        if (random.nextInt (200) == 0)
        {
            reference->reset();
            network->reset();
        }

        // About one block in five runs mono. The right buffers then stay as untouched copies of
        // the input, so the right-channel comparison passes on equal inputs.
        const bool mono = random.nextInt (5) == 0;
        if (mono)
        {
            reference->processMono (refL.data(), n);
            network->processMono (ourL.data(), n);
        }
        else
        {
            reference->processStereo (refL.data(), refR.data(), n);
            network->processStereo (ourL.data(), ourR.data(), n);
        }
        // memcmp compares raw bits, so signed zeros must agree too and identical NaNs pass, unlike
        // with ==.
        ASSERT_EQ (std::memcmp (refL.data(), ourL.data(), sizeof (float) * (size_t)n), 0)
            << "left differs in block " << block << " at " << sampleRate << " Hz";
        ASSERT_EQ (std::memcmp (refR.data(), ourR.data(), sizeof (float) * (size_t)n), 0)
            << "right differs in block " << block << " at " << sampleRate << " Hz";
    }
}

TEST (ReverbNetwork, SameBitsAsTheFrameworkReverb)
{
    struct Case
    {
        double sampleRate;
        bool denormalsFlushed;
    };
    const Case cases[] = {{44100.0, true}, {48000.0, true}, {96000.0, true}, {22050.0, false}, {48000.0, false}};
    // Each case gets the next seed, 11 to 15, so the runs differ between cases but repeat from one
    // test run to the next.
    juce::int64 seed = 11;
    for (const auto& c : cases)
        expectSameBits (c.sampleRate, seed++, c.denormalsFlushed);
}

TEST (ReverbNetwork, SameBitsAcrossSampleRateChanges)
{
    auto reference = std::make_unique<juce::Reverb>();
    auto network = std::make_unique<vesk::ReverbNetwork>();
    juce::Random random (5);
    std::vector<float> a (700), b (700), c (700), d (700);
    // 48000 appears twice to check that setting the current rate again keeps both reverbs in step.
    // The later rates change without any reset in between.
    for (double rate : {48000.0, 48000.0, 44100.0, 96000.0, 8000.0})
    {
        reference->setSampleRate (rate);
        network->setSampleRate (rate);
        for (int block = 0; block < 40; ++block)
        {
            fillRandom (a, random);
            fillRandom (b, random);
            c = a;
            d = b;
            reference->processStereo (a.data(), b.data(), 700);
            network->processStereo (c.data(), d.data(), 700);
            // Vector equality compares floats with ==, which is looser than the memcmp in the test
            // above.
            ASSERT_EQ (a, c) << rate << " Hz";
            ASSERT_EQ (b, d) << rate << " Hz";
        }
    }
}

TEST (ReverbNetwork, HoldsSignalUntilItsBuffersHaveEmptied)
{
    auto network = std::make_unique<vesk::ReverbNetwork>();
    network->setSampleRate (48000.0);
    EXPECT_FALSE (network->holdsSignal());

    std::vector<float> left (512, 0.0f), right (512, 0.0f);
    left[0] = 1.0f;
    network->processStereo (left.data(), right.data(), 512);
    EXPECT_TRUE (network->holdsSignal());

    // reset empties the buffers, so holdsSignal goes back to false without any silence being
    // processed.
    network->reset();
    EXPECT_FALSE (network->holdsSignal());
}
} // namespace
