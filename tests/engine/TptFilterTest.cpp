#include "engine/TptFilter.h"

#include "support/AudioBuffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
using Type = vesk::TptFilter::Type;

struct Setting
{
    double sampleRate;
    float cutoff, resonance;
};

// Cutoffs from the chain's lowest to its highest at a low rate, resonances from the chain's
// lowest to its highest.
const Setting settings[] = {
    {44100.0, 20.0f, 5.0f},   {48000.0, 20.0f, 0.1f},   {48000.0, 1000.0f, 0.707f},
    {48000.0, 440.0f, 10.0f}, {8000.0, 3600.0f, 10.0f}, {96000.0, 20000.0f, 0.1f},
};

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

// The framework's filter and ours, fed the same noise in blocks with the settings changed
// between blocks, give the same bits on every sample, by sample, in stereo and in mono.
TEST (TptFilter, GivesTheFrameworkFiltersResultsBitForBit)
{
    for (const auto type : {Type::lowpass, Type::bandpass, Type::highpass})
        for (const auto& s : settings)
        {
            SCOPED_TRACE (testing::Message() << "type " << (int)type << ", " << s.cutoff << " Hz at " << s.sampleRate);
            juce::dsp::StateVariableTPTFilter<float> reference;
            vesk::TptFilter stereo, mono, bySample;
            for (auto* f : {&stereo, &mono, &bySample})
                f->prepare ({s.sampleRate, 512, 2});
            reference.prepare ({s.sampleRate, 512, 2});

            for (int block = 0; block < 6; ++block)
            {
                const float cutoff = block % 2 == 0 ? s.cutoff : 0.5f * s.cutoff;
                for (auto* f : {&stereo, &mono, &bySample})
                {
                    f->setType (type);
                    f->setCutoffFrequency (cutoff);
                    f->setResonance (s.resonance);
                }
                reference.setType (type);
                reference.setCutoffFrequency (cutoff);
                reference.setResonance (s.resonance);

                // Loud noise, then silence for the filter to ring into.
                auto input = testsupport::noise (2, 300, block < 3 ? 1.0f : 0.0f, block);
                auto ours = input;
                auto monoOut = input;
                stereo.processStereo (ours.getWritePointer (0), ours.getWritePointer (1), 300);
                mono.processMono (monoOut.getWritePointer (0), 300);
                for (int i = 0; i < 300; ++i)
                    for (int c = 0; c < 2; ++c)
                    {
                        const float x = input.getSample (c, i);
                        const float expected = reference.processSample (c, x);
                        ASSERT_TRUE (sameBits (ours.getSample (c, i), expected))
                            << "block " << block << ", sample " << i;
                        ASSERT_TRUE (sameBits (bySample.processSample (c, x), expected));
                        if (c == 0)
                        {
                            ASSERT_TRUE (sameBits (monoOut.getSample (0, i), expected));
                        }
                    }
            }
            EXPECT_EQ (stereo.getType(), type);
            EXPECT_EQ (stereo.getCutoffFrequency(), reference.getCutoffFrequency());
            EXPECT_EQ (stereo.getResonance(), reference.getResonance());
        }
}

// After any signal, what follows in silence never exceeds the level the filter reported
// holding, and that level only falls.
TEST (TptFilter, HeldLevelBoundsAllThatRingsOut)
{
    for (const auto type : {Type::lowpass, Type::bandpass, Type::highpass})
        for (const auto& s : settings)
        {
            SCOPED_TRACE (testing::Message() << "type " << (int)type << ", " << s.cutoff << " Hz at " << s.sampleRate);
            vesk::TptFilter filter;
            filter.prepare ({s.sampleRate, 512, 2});
            filter.setType (type);
            filter.setCutoffFrequency (s.cutoff);
            filter.setResonance (s.resonance);
            auto input = testsupport::noise (2, 2000);
            filter.processStereo (input.getWritePointer (0), input.getWritePointer (1), 2000);

            const float held = filter.heldLevel();
            EXPECT_GT (held, 1.0e-3f);
            float previous = held, loudest = 0.0f;
            for (int i = 0; i < 20000; ++i)
            {
                for (int c = 0; c < 2; ++c)
                    loudest = std::max (loudest, std::abs (filter.processSample (c, 0.0f)));
                // Down to where rounding errors of the recursion are as large as the state.
                const float now = filter.heldLevel();
                if (now > 1.0e-12f)
                {
                    ASSERT_LE (now, previous * 1.00001f) << "sample " << i;
                }
                previous = now;
            }
            EXPECT_LE (loudest, held);
            // A bound, yet not a loose one.
            EXPECT_GT (loudest, 0.1f * held);
        }
}

// The state is snapped to zero after every block, as the effects chain does, yet the ringing
// dies away alike whatever the block size, down to the last faint remnant.
TEST (TptFilter, SnappingAfterEachBlockKeepsTheTailIndependentOfTheBlockSize)
{
    constexpr int samples = 3 * 48000;
    const auto ring = [] (Type type, int blockSize)
    {
        vesk::TptFilter filter;
        filter.prepare ({48000.0, 512, 2});
        filter.setType (type);
        filter.setCutoffFrequency (20.0f);
        filter.setResonance (5.0f);
        std::vector<float> out (samples, 0.0f);
        out[0] = 0.5f;
        for (int start = 0; start < samples; start += blockSize)
        {
            filter.processMono (out.data() + start, std::min (blockSize, samples - start));
            filter.snapToZero();
        }
        return std::make_pair (out, filter.heldLevel());
    };
    for (const auto type : {Type::lowpass, Type::bandpass, Type::highpass})
    {
        const auto [whole, wholeHeld] = ring (type, samples);
        EXPECT_LT (wholeHeld, 1.0e-9f);
        for (const int blockSize : {1, 2, 3, 5, 64})
        {
            SCOPED_TRACE (testing::Message() << "type " << (int)type << ", blocks of " << blockSize);
            const auto [blocks, held] = ring (type, blockSize);
            EXPECT_LT (held, 1.0e-9f);
            float difference = 0.0f;
            for (int i = 0; i < samples; ++i)
                difference = std::max (difference, std::abs (blocks[(size_t)i] - whole[(size_t)i]));
            EXPECT_LT (difference, 1.0e-7f);
        }
    }
}

TEST (TptFilter, ResetLeavesNothingHeld)
{
    vesk::TptFilter filter;
    filter.prepare ({48000.0, 512, 2});
    auto input = testsupport::noise (2, 64);
    filter.processStereo (input.getWritePointer (0), input.getWritePointer (1), 64);
    EXPECT_GT (filter.heldLevel(), 0.0f);
    filter.reset();
    EXPECT_EQ (filter.heldLevel(), 0.0f);
    EXPECT_EQ (filter.processSample (0, 0.0f), 0.0f);
}
} // namespace
