#pragma once

#include "chipimport/ExtractedInstrument.h"
#include "chipimport/VgmCommand.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vesk
{

/** Follows the 2A03 register writes of a song the way the chip hears them, cuts the four melodic channels
    into notes sampled once per song frame, and folds notes that sound alike into named instruments. */
class VgmInstrumentExtractor
{
public:
    static constexpr uint32_t defaultClock = 1789773;
    static constexpr int maxNoteFrames = 64;
    static constexpr int maxInstrumentsPerChannel = 50;
    /** Frames sampled in one extraction at most, however far apart a crafted log spreads its writes. */
    static constexpr uint64_t maxFrames = 1000000;

    struct ChannelState
    {
        struct Frame
        {
            int volume = 0;
            int duty = 0;
            float pitch = 0.0f;
        };

        std::array<uint8_t, 4> regs{};
        bool active = false;
        std::vector<Frame> frames;
        float notePitch = 0.0f;
    };

    /** Extracts the instruments of `commands`; `clock` 0 means the NTSC clock, a `rate` outside 1..1000
        frames a second means 60. Starts from a clean state on every call. */
    void extract (const std::vector<VgmCommand>& commands, uint32_t clock, uint32_t rate);

    void processNoteEnd (int channel, ChannelState& state);
    int findSimilar (const StepSequenceData& seq, int channel, int duty, int volume) const;
    static float timerToSemitone (uint16_t timer, uint32_t clock, bool triangle);

    static const std::array<juce::String, 4> channelPrefixes;

    /** Frames that one extraction may sample (tests and fuzzing lower it). */
    uint64_t frameLimit = maxFrames;
    uint64_t frameSamples = 735;
    std::array<ChannelState, 4> channels;
    std::vector<ExtractedInstrument> instruments;
    std::array<int, 4> instrumentCount{};
    int mergedCount = 0;

private:
    bool isAudible (int channel) const;
    float channelPitch (int channel) const;
    ChannelState::Frame currentFrame (int channel) const;
    void startNote (int channel, float pitch);
    bool runFrames (uint64_t time);
    void sampleFrame();
    void applyWrite (int channel, int reg, uint8_t value);

    uint32_t apuClock = defaultClock;
    uint64_t boundary = 0;
    uint64_t framesSampled = 0;
};

} // namespace vesk
