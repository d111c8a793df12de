#pragma once

#include "engine/ChannelMath.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk
{

// The 2A03 delta-modulation rate tables, in CPU cycles per bit.
inline constexpr std::array<uint16_t, 16> DPCM_RATE_NTSC = {428, 380, 340, 320, 286, 254, 226, 214,
                                                            190, 160, 142, 128, 106, 84,  72,  54};
inline constexpr std::array<uint16_t, 16> DPCM_RATE_PAL = {398, 354, 316, 298, 276, 236, 210, 198,
                                                           176, 148, 132, 118, 98,  78,  66,  50};

// The output level mapped onto -1..+1 (0-127; the rest of the byte range keeps the same line).
inline constexpr std::array<float, 256> dpcmLevels = channelmath::makeCounterLevels<256> (63.5f);

// The 2A03 delta-modulation channel: 1-bit deltas move a 7-bit level by 2.
class DpcmChannel
{
public:
    static constexpr size_t maxSampleBytes = 65536;

    DpcmChannel();

    void reset();
    void setSampleRate (double sr);
    void setRateIndex (int index, bool ntsc);

    // Copies at most maxSampleBytes into the channel's own buffer; never allocates.
    void loadSample (const std::vector<uint8_t>& bytes);
    // References the bytes in place; they must outlive the reference.
    void loadSampleRef (const std::vector<uint8_t>& bytes);

    void setEnabled (bool on);
    void noteOn();
    void noteOff();
    float process()
    {
        // Between bit clocks only the phase moves.
        if (playing && sampleSize > 0)
        {
            phase += phaseIncrement;
            if (phase >= 1.0)
                clockBits();
        }
        return dpcmLevels[outputLevel];
    }

    // n samples written stride apart, each the entry of outputs (256 entries) at the output level; the same
    // levels as n calls of process().
    void renderBlock (float* out, int stride, int n, const float* outputs)
    {
        int i = 0;
        if (playing && sampleSize > 0)
        {
            // The state lives in locals for the loop, so that it stays in registers.
            auto s = bitState();
            if (phaseIncrement < 1.0)
                i = renderBitsBranchFree (s, out, stride, n, outputs);
            for (; i < n && s.playing; ++i)
            {
                s.phase += phaseIncrement;
                if (s.phase >= 1.0)
                    clockBits (s);
                out[i * stride] = outputs[s.outputLevel];
            }
            setBitState (s);
        }
        channelmath::fillStrided (out + i * stride, stride, n - i, outputs[outputLevel]);
    }

    double sampleRate = 44100.0;
    double phase = 0.0;
    double phaseIncrement = 0.0;
    const uint8_t* sampleData = nullptr;
    size_t sampleSize = 0;
    std::vector<uint8_t> ownedSample;
    size_t readPosition = 0;
    int bitsRemaining = 0;
    uint8_t shiftRegister = 0;
    uint8_t outputLevel = 64;
    bool playing = false;
    bool loop = false;

private:
    struct BitState
    {
        double phase;
        size_t readPosition;
        int bitsRemaining;
        uint8_t shiftRegister;
        uint8_t outputLevel;
        bool playing;
    };

    BitState bitState() const { return {phase, readPosition, bitsRemaining, shiftRegister, outputLevel, playing}; }
    void setBitState (const BitState& s)
    {
        phase = s.phase;
        readPosition = s.readPosition;
        bitsRemaining = s.bitsRemaining;
        shiftRegister = s.shiftRegister;
        outputLevel = s.outputLevel;
        playing = s.playing;
    }
    void clockBits()
    {
        auto s = bitState();
        clockBits (s);
        setBitState (s);
    }
    void clockBits (BitState& s) const;
    int renderBitsBranchFree (BitState& s, float* out, int stride, int n, const float* outputs) const;
};

inline void DpcmChannel::clockBits (BitState& s) const
{
    while (s.phase >= 1.0)
    {
        s.phase -= 1.0;
        uint8_t source = 0;
        if (s.bitsRemaining > 0)
        {
            source = s.shiftRegister;
            --s.bitsRemaining;
        }
        else
        {
            if (s.readPosition < sampleSize)
            {
                source = sampleData[s.readPosition++];
            }
            else if (loop)
            {
                source = sampleData[0];
                s.readPosition = 1;
            }
            else
            {
                s.playing = false;
                break;
            }
            s.bitsRemaining = 7;
        }

        // Branch-free: the delta bits are as good as random.
        const bool up = (source & 1u) != 0;
        const bool moves = up ? s.outputLevel <= 125 : s.outputLevel >= 2;
        const auto moved = static_cast<uint8_t> (up ? s.outputLevel + 2 : s.outputLevel - 2);
        s.outputLevel = moves ? moved : s.outputLevel;
        s.shiftRegister = static_cast<uint8_t> (source >> 1);
    }
}

// The block loop for at most one bit per sample. Which samples clock a bit, and which way the bits go, is as good as
// random, so both are taken without branches; only fetching the next byte branches. The same steps as clockBits.
// Returns the samples rendered: n, or fewer when a one-shot sample ended (that sample included).
inline int DpcmChannel::renderBitsBranchFree (BitState& s, float* out, int stride, int n, const float* outputs) const
{
    double p = s.phase;
    int bits = s.bitsRemaining;
    unsigned shift = s.shiftRegister;
    unsigned level = s.outputLevel;
    size_t position = s.readPosition;
    int i = 0;
    while (i < n)
    {
        p += phaseIncrement;
        // Flags as 0 or 1 in integer arithmetic, which the compiler keeps free of branches.
        const int clocked = p >= 1.0 ? 1 : 0;
        p -= static_cast<double> (clocked);
        if ((clocked & (bits == 0 ? 1 : 0)) != 0)
        {
            if (position < sampleSize)
            {
                shift = sampleData[position++];
            }
            else if (loop)
            {
                shift = sampleData[0];
                position = 1;
            }
            else
            {
                s.playing = false;
                out[(i++) * stride] = outputs[level];
                break;
            }
            bits = 8;
        }
        bits -= clocked;
        const int up = static_cast<int> (shift & 1u);
        const int moves = clocked & ((up & (level <= 125 ? 1 : 0)) | ((up ^ 1) & (level >= 2 ? 1 : 0)));
        level = static_cast<unsigned> (static_cast<int> (level) + moves * (4 * up - 2));
        shift >>= clocked;
        out[(i++) * stride] = outputs[level];
    }
    s.phase = p;
    s.bitsRemaining = bits;
    s.shiftRegister = static_cast<uint8_t> (shift);
    s.outputLevel = static_cast<uint8_t> (level);
    s.readPosition = position;
    return i;
}

} // namespace vesk
