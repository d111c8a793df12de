/*
 * Checks a 1-bit delta channel. Each bit read by process() moves outputLevel up or down by 2,
 * starting from 64 and bounded by 0 and 126. The output is the level mapped to -1 ... about 1 as
 * level / 63.5 - 1. The tests cover loading owned or referenced data, playback position, looping,
 * stopping, and how the sample rate and rate index set phaseIncrement.
 */
#include "engine/DpcmChannel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

// One bit per output sample makes every call of process() consume exactly one delta.
vesk::DpcmChannel makeOneBitPerSample()
{
    vesk::DpcmChannel ch;
    ch.phaseIncrement = 1.0;
    return ch;
}

// Counts the process() calls after which outputLevel differs from before.
int countLevelSteps (vesk::DpcmChannel& ch, int samples)
{
    int steps = 0;
    auto last = ch.outputLevel;
    for (int i = 0; i < samples; ++i)
    {
        ch.process();
        if (ch.outputLevel != last)
            ++steps;
        last = ch.outputLevel;
    }
    return steps;
}

TEST (DpcmChannel, NoteOnWithoutSampleStaysStoppedAtHeldLevel)
{
    auto ch = makeOneBitPerSample();
    ch.outputLevel = 90;
    ch.noteOn();
    EXPECT_FALSE (ch.playing);
    // With nothing to play, the held level still sets the output: 90 / 63.5 - 1 ≈ 0.417.
    EXPECT_FLOAT_EQ (ch.process(), 90.0f / 63.5f - 1.0f);
    EXPECT_EQ (ch.outputLevel, 90);
}

TEST (DpcmChannel, TenByteSampleGivesEightyStepsThenHolds)
{
    // Alternating bits never hit the level limits, so every bit is a visible step.
    const std::vector<uint8_t> bytes (10, 0x55);
    auto ch = makeOneBitPerSample();
    ch.loadSample (bytes);
    ch.noteOn();
    // 10 bytes of 8 bits give 80 steps; the 200 calls run well past the end, where the level
    // holds.
    EXPECT_EQ (countLevelSteps (ch, 200), 80);
    EXPECT_FALSE (ch.playing);
    const auto held = ch.outputLevel;
    ch.process();
    EXPECT_EQ (ch.outputLevel, held);
}

TEST (DpcmChannel, LoopingSampleWrapsWithoutResettingLevel)
{
    const std::vector<uint8_t> bytes{0xFF, 0x00, 0xFF};
    auto ch = makeOneBitPerSample();
    ch.loop = true;
    ch.loadSample (bytes);
    ch.noteOn();
    for (int i = 0; i < 24; ++i)
        ch.process();
    // Three bytes read as +8 steps, -8 steps, +8 steps of 2 each: 64 + 16 - 16 + 16 = 80.
    EXPECT_EQ (ch.outputLevel, 64 + 16 - 16 + 16);
    for (int i = 0; i < 8; ++i)
        ch.process();
    // The wrap reads byte 0 (0xFF) again: 80 + 16 = 96, with one byte read, and the level is not
    // reset.
    EXPECT_EQ (ch.outputLevel, 96);
    EXPECT_EQ (ch.readPosition, 1u);
    EXPECT_TRUE (ch.playing);
}

TEST (DpcmChannel, RunsOfOnesAndZerosSaturate)
{
    struct Case
    {
        uint8_t fill;
        uint8_t endLevel;
        float output;
    };
    // Constant bits saturate: 0xFF climbs to 126 (output ≈ 0.984) and 0x00 falls to 0 (output -1).
    for (const auto& c : {Case{0xFF, 126, 126.0f / 63.5f - 1.0f}, Case{0x00, 0, -1.0f}})
    {
        const std::vector<uint8_t> bytes (20, c.fill);
        auto ch = makeOneBitPerSample();
        ch.loadSample (bytes);
        ch.noteOn();
        float out = 0.0f;
        for (int i = 0; i < 200; ++i)
            out = ch.process();
        EXPECT_EQ (ch.outputLevel, c.endLevel);
        EXPECT_FLOAT_EQ (out, c.output);
    }
}

TEST (DpcmChannel, LoadSampleCapsAt64KiBWhileLoadSampleRefDoesNot)
{
    std::vector<uint8_t> big (70000, 0x55);
    // Index 65535 is the last byte kept under the 65536-byte cap.
    big[65535] = 0x12;
    vesk::DpcmChannel ch;
    // Reserving the full size first lets the test see that loadSample copies into ownedSample's
    // existing storage.
    ch.ownedSample.reserve (vesk::DpcmChannel::maxSampleBytes);
    const auto* storage = ch.ownedSample.data();
    ch.loadSample (big);
    EXPECT_EQ (ch.sampleSize, 65536u);
    EXPECT_EQ (ch.sampleData, storage);
    EXPECT_EQ (ch.sampleData[65535], 0x12);
    // The referenced load points straight at the caller's bytes and keeps all 70000.
    ch.loadSampleRef (big);
    EXPECT_EQ (ch.sampleSize, 70000u);
    EXPECT_EQ (ch.sampleData, big.data());
}

TEST (DpcmChannel, LoadWhilePlayingKeepsPositionAndStopsPastTheEnd)
{
    const std::vector<uint8_t> longSample (8, 0x55);
    const std::vector<uint8_t> shortSample (2, 0x55);
    auto ch = makeOneBitPerSample();
    ch.loadSample (longSample);
    ch.noteOn();
    // 32 calls consume four 8-bit bytes, so readPosition counts bytes.
    for (int i = 0; i < 8 * 4; ++i)
        ch.process();
    // The new sample is shorter than the current position; playing continues until the next
    // process() finds position 4 past its 2 bytes.
    ch.loadSample (shortSample);
    EXPECT_EQ (ch.readPosition, 4u);
    EXPECT_TRUE (ch.playing);
    ch.process();
    EXPECT_FALSE (ch.playing);
}

TEST (DpcmChannel, RateIndexIsClampedAndUsesTheStoredSampleRate)
{
    vesk::DpcmChannel ch;
    ch.setSampleRate (48000.0);
    // Index 20 gives the same increment as index 15 below, so it is clamped to 15; -3 clamps to
    // the lowest rate of the other table.
    ch.setRateIndex (20, true);
    EXPECT_DOUBLE_EQ (ch.phaseIncrement, 1789772.5 / 54.0 / 48000.0);
    ch.setRateIndex (-3, false);
    EXPECT_DOUBLE_EQ (ch.phaseIncrement, 1662607.0 / 398.0 / 48000.0);

    ch.setRateIndex (15, true);
    // The increment stays as computed at 48 kHz; a new rate alone does not change it.
    ch.setSampleRate (96000.0);
    EXPECT_DOUBLE_EQ (ch.phaseIncrement, 1789772.5 / 54.0 / 48000.0);
}

TEST (DpcmChannel, InvalidSampleRatesAreIgnored)
{
    vesk::DpcmChannel ch;
    for (const double bad : {0.0, -44100.0, std::numeric_limits<double>::infinity(), std::nan ("")})
    {
        ch.setSampleRate (bad);
        // Each bad rate leaves the default of 44100.
        EXPECT_DOUBLE_EQ (ch.sampleRate, 44100.0);
    }
    ch.setSampleRate (22050.0);
    // A valid rate set earlier also survives a bad one.
    ch.setSampleRate (0.0);
    EXPECT_DOUBLE_EQ (ch.sampleRate, 22050.0);
}

TEST (DpcmChannel, StopsOnNoteOffDisableAndReset)
{
    const std::vector<uint8_t> bytes (4, 0xFF);
    for (int way = 0; way < 3; ++way)
    {
        auto ch = makeOneBitPerSample();
        ch.loadSample (bytes);
        ch.noteOn();
        ch.process();
        ch.setEnabled (true);
        EXPECT_TRUE (ch.playing);
        if (way == 0)
            ch.noteOff();
        else if (way == 1)
            ch.setEnabled (false);
        else
            ch.reset();
        EXPECT_FALSE (ch.playing);
        // One step of 0xFF raised 64 to 66; noteOff and disabling keep that level, reset returns
        // to 64, and the sample stays loaded in all three cases.
        EXPECT_EQ (ch.outputLevel, way == 2 ? 64 : 66);
        EXPECT_EQ (ch.sampleSize, 4u);
    }
}

} // namespace
