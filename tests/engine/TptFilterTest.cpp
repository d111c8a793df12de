#include "engine/TptFilter.h"

#include "support/AudioBuffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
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

// Whatever a setter is given, the filter stays stable: a value that is not finite leaves the
// last good one, one outside the range the filter can run at is brought inside it, so the
// output stays finite and no louder than the sharpest resonance allowed makes it.
TEST (TptFilter, UnusableSettingsKeepTheOutputFiniteAndBounded)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        float cutoff, resonance;
    };
    const Case cases[] = {
        {"cutoff NaN", nan, 10.0f},
        {"cutoff +Inf", inf, 10.0f},
        {"cutoff -Inf", -inf, 10.0f},
        {"cutoff negative", -1000.0f, 10.0f},
        {"cutoff zero", 0.0f, 10.0f},
        {"cutoff above half the rate", 30000.0f, 10.0f},
        {"cutoff huge", 1.0e9f, 10.0f},
        {"cutoff largest float", std::numeric_limits<float>::max(), 10.0f},
        {"cutoff tiniest float", std::numeric_limits<float>::denorm_min(), 10.0f},
        {"resonance NaN", 1000.0f, nan},
        {"resonance +Inf", 1000.0f, inf},
        {"resonance -Inf", 1000.0f, -inf},
        {"resonance negative", 1000.0f, -5.0f},
        {"resonance zero", 1000.0f, 0.0f},
        {"resonance huge", 1000.0f, 1.0e9f},
        {"resonance largest float", 1000.0f, std::numeric_limits<float>::max()},
        {"resonance tiniest float", 1000.0f, std::numeric_limits<float>::denorm_min()},
    };
    constexpr double rate = 48000.0;
    constexpr int samples = 2 * 48000;
    // A sine at the last good cutoff, where a filter that lost its damping rings up, under noise.
    auto input = testsupport::noise (2, samples, 0.5f, 7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            input.getWritePointer (c)[i] +=
                0.5f * (float)std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / rate);

    for (const auto type : {Type::lowpass, Type::bandpass, Type::highpass})
        for (const auto& c : cases)
            for (const bool beforePrepare : {false, true})
            {
                SCOPED_TRACE (testing::Message() << "type " << (int)type << ", " << c.name
                                                 << (beforePrepare ? ", set before prepare" : ""));
                vesk::TptFilter filter;
                filter.setType (type);
                if (!beforePrepare)
                {
                    filter.prepare ({rate, 512, 2});
                    auto warmUp = testsupport::noise (2, 512, 1.0f, 3);
                    filter.processStereo (warmUp.getWritePointer (0), warmUp.getWritePointer (1), 512);
                }
                filter.setCutoffFrequency (c.cutoff);
                filter.setResonance (c.resonance);
                if (beforePrepare)
                    filter.prepare ({rate, 512, 2});
                EXPECT_TRUE (std::isfinite (filter.getCutoffFrequency()) && filter.getCutoffFrequency() > 0.0f);
                EXPECT_TRUE (std::isfinite (filter.getResonance()) && filter.getResonance() > 0.0f);

                auto output = input;
                float peak = 0.0f;
                bool finite = true;
                for (int start = 0; start < samples; start += 512)
                {
                    const int n = std::min (512, samples - start);
                    filter.processStereo (output.getWritePointer (0, start), output.getWritePointer (1, start), n);
                    filter.snapToZero();
                }
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < samples; ++i)
                    {
                        const float y = output.getSample (ch, i);
                        finite = finite && std::isfinite (y);
                        peak = std::max (peak, std::abs (y));
                    }
                EXPECT_TRUE (finite);
                EXPECT_LE (peak, 200.0f);
                EXPECT_TRUE (std::isfinite (filter.heldLevel()));
            }
}
