/*
 * Turns a time-ordered list of 2A03 register writes into named instruments. extract resets all
 * state, then hands each write to registers 0x00–0x0F to applyWrite; before each write, runFrames
 * samples every frame boundary the write has passed. Each channel collects one frame per boundary
 * into its current note. A note ends on a new register-3 write, a zero-volume write, maxNoteFrames
 * frames or the end of the log, and processNoteEnd turns its frames into step lanes. findSimilar
 * then folds the note into a stored instrument, or it becomes a new one. channels, boundary and
 * framesSampled carry state from one write to the next within a single extract call.
 */
#include "chipimport/VgmInstrumentExtractor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vesk
{

// Indexed by channel number 0–3, the same index used by channels and instrumentCount; it forms the
// first word of each new instrument's name.
const std::array<juce::String, 4> VgmInstrumentExtractor::channelPrefixes{"Pulse1", "Pulse2", "Triangle", "Noise"};

namespace
{
// A write to register r goes to channel r / 4, so triangle is registers 8–11 and noise is 12–15;
// channels 0 and 1 take the default paths below.
constexpr int triangleChannel = 2;
constexpr int noiseChannel = 3;

// The 11-bit timer is the low three bits of register 3 placed above the eight bits of register 2.
// Example: regs[2] = 0xFD and regs[3] = 0x08 give 253, because bit 3 of register 3 is masked off.
int timerOf (const std::array<uint8_t, 4>& regs)
{
    return ((regs[3] & 0x07) << 8) | regs[2];
}

// Length of the longest varying lane. It is 0 when volume, pitch and duty all stay constant, and
// the merge step then counts the sequence as the shortest.
int longestLane (const StepSequenceData& s)
{
    return std::max ({s.numVol, s.numPitch, s.numDuty});
}

// True when the lane ends in three copies of a period of 2 to length / 3 entries.
bool endsInLoop (const std::array<int, StepSequenceData::maxSteps>& lane, int length)
{
    // A period of 2 can appear three times only in six or more entries. A lane that never varies
    // has length 0, so it never loops.
    if (length <= 5)
        return false;

    // Period 1 is not tried, so a run of equal values at the end is not a loop. The shortest
    // matching period is found first.
    for (int period = 2; period <= length / 3; ++period)
    {
        bool repeats = true;
        // Compares the first two of the three copies against the last copy. Example: lane
        // 1,2,1,2,1,2 with length 6 and period 2 compares entries 0–3 with entries 4,5,4,5, and
        // all of them match.
        for (int i = 0; i < 2 * period && repeats; ++i)
            repeats = lane[(size_t)(length - 3 * period + i)] == lane[(size_t)(length - period + i % period)];
        if (repeats)
            return true;
    }
    return false;
}

// Takes the kind from the first varying lane in the order volume, pitch, duty. A varying-volume
// note whose first volume is 12 is Lead; one whose first volume is 8 is Soft.
const char* kindOf (bool volVaries, bool pitchVaries, bool dutyVaries, int firstVolume)
{
    if (volVaries)
        return firstVolume > 10 ? "Lead" : "Soft";
    if (pitchVaries)
        return "Slide";
    if (dutyVaries)
        return "Morph";
    return "Tone";
}
} // namespace

float VgmInstrumentExtractor::timerToSemitone (uint16_t timer, uint32_t clock, bool triangle)
{
    // Timer 0 gives no frequency and maps to 0, the same value that channelPitch returns for
    // noise.
    if (timer == 0)
        return 0.0f;

    // Pulse divides the clock by 16 × (timer + 1) and triangle by 32 × (timer + 1), so the same
    // timer sounds an octave lower on triangle. Example: clock 1789773 and timer 253 give 1789773
    // / 4064 ≈ 440.4 Hz, about 69.0, or about 57.0 on triangle.
    const double f = (double)clock / (((double)timer + 1.0) * (triangle ? 32.0 : 16.0));
    if (f <= 0.0)
        return 0.0f;
    // A fractional note number, with 440 Hz at 69 and 12 steps per octave, so processNoteEnd can
    // round the difference from the note's start pitch.
    return (float)(69.0 + 12.0 * std::log2 (f / 440.0));
}

// A channel sounds when its level bits are non-zero and, except for noise, its timer is non-zero.
// runFrames uses this to decide whether frames can be skipped, and sampleFrame uses it to start
// notes without a register-3 write.
bool VgmInstrumentExtractor::isAudible (int channel) const
{
    const auto& regs = channels[(size_t)channel].regs;
    if (channel == noiseChannel)
        return (regs[0] & 0x0F) != 0;
    // Triangle tests the low seven bits of register 0; pulse tests the low four.
    const int levelBits = channel == triangleChannel ? (regs[0] & 0x7F) : (regs[0] & 0x0F);
    return levelBits != 0 && timerOf (regs) != 0;
}

float VgmInstrumentExtractor::channelPitch (int channel) const
{
    // Noise has no tracked pitch, so its note pitch and frame pitch are both 0 and its pitch lane
    // stays flat.
    if (channel == noiseChannel)
        return 0.0f;
    return timerToSemitone ((uint16_t)timerOf (channels[(size_t)channel].regs), apuClock, channel == triangleChannel);
}

// Triangle reports a fixed volume of 15 and duty 0. Noise reports pitch 0. Pulse channels take
// duty from the top two bits of register 0.
VgmInstrumentExtractor::ChannelState::Frame VgmInstrumentExtractor::currentFrame (int channel) const
{
    const auto& regs = channels[(size_t)channel].regs;
    switch (channel)
    {
        case triangleChannel:
            return {15, 0, channelPitch (channel)};
        case noiseChannel:
            return {regs[0] & 0x0F, 0, 0.0f};
        default:
            return {regs[0] & 0x0F, regs[0] >> 6, channelPitch (channel)};
    }
}

// Discards the frames of any earlier note, so a caller that wants them must pass them to
// processNoteEnd first.
void VgmInstrumentExtractor::startNote (int channel, float pitch)
{
    auto& state = channels[(size_t)channel];
    state.active = true;
    state.frames.clear();
    state.notePitch = pitch;
}

void VgmInstrumentExtractor::extract (const std::vector<VgmCommand>& commands, uint32_t clock, uint32_t rate)
{
    // Results and channel registers from an earlier call are dropped, so each log starts from a
    // silent chip.
    instruments.clear();
    for (auto& state : channels)
        state = ChannelState{};
    instrumentCount.fill (0);
    mergedCount = 0;

    apuClock = clock == 0 ? defaultClock : clock;
    // frameSamples counts samples of a 44100-per-second time line: rate 60 gives 735 and rate 50
    // gives 882. Integer division rounds down, so rate 7 gives 6300.
    frameSamples = (rate >= 1 && rate <= 1000) ? 44100u / rate : 735u;
    // The first sample is taken at the end of the first frame, not at time 0.
    boundary = frameSamples;
    framesSampled = 0;

    for (const auto& command : commands)
    {
        // Only the four channels' four registers each are followed; other writes are skipped.
        if (command.type != VgmCommand::ApuWrite || command.reg > 0x0F)
            continue;

        // Boundaries at or before the write's time are sampled before the write is applied, so
        // those frames see the older register values.
        if (command.time >= boundary && !runFrames (command.time))
            break;

        // For example, register 0x0B is channel 2, register 3.
        applyWrite (command.reg / 4, command.reg % 4, command.value);
    }

    // Notes still sounding when the log ends, or when runFrames stops early, are closed here so
    // they also yield instruments.
    for (int c = 0; c < 4; ++c)
        if (channels[(size_t)c].active)
            processNoteEnd (c, channels[(size_t)c]);
}

// Samples every frame boundary up to `time`; false when the frame limit (or the end of the time line) is
// reached, which ends the extraction.
bool VgmInstrumentExtractor::runFrames (uint64_t time)
{
    while (boundary <= time)
    {
        bool busy = false;
        // Stops at the first channel that holds a note or sounds.
        for (int c = 0; c < 4 && !busy; ++c)
            busy = channels[(size_t)c].active || isAudible (c);

        if (!busy)
        {
            // Nothing sounds until the next write: jump to the first boundary after it.
            uint64_t next = 0;
            // Example: time 10000 and frameSamples 735 give 10000 / 735 = 13, so the boundary
            // moves to 14 × 735 = 10290. Skipped frames do not count toward frameLimit.
            if (__builtin_mul_overflow (time / frameSamples + 1, frameSamples, &next))
                return false;
            boundary = next;
            return true;
        }

        // Only busy frames count toward the limit, so long silences cost nothing.
        if (framesSampled >= frameLimit)
            return false;

        sampleFrame();
        ++framesSampled;
        // An overflowing boundary ends the extraction rather than wrapping to a small time.
        if (__builtin_add_overflow (boundary, frameSamples, &boundary))
            return false;
    }
    return true;
}

// Called once per busy boundary. A channel that starts sounding without a register-3 write, for
// example because its volume was raised, starts a note here. A note that reaches maxNoteFrames is
// closed; if the channel still sounds, a new note starts at the next boundary.
void VgmInstrumentExtractor::sampleFrame()
{
    for (int c = 0; c < 4; ++c)
    {
        auto& state = channels[(size_t)c];
        if (!state.active && isAudible (c))
            startNote (c, channelPitch (c));

        if (!state.active)
            continue;

        state.frames.push_back (currentFrame (c));
        if ((int)state.frames.size() >= maxNoteFrames)
            processNoteEnd (c, state);
    }
}

void VgmInstrumentExtractor::applyWrite (int channel, int reg, uint8_t value)
{
    auto& state = channels[(size_t)channel];
    // The byte is stored first, so the pitch and frame taken below already include it.
    state.regs[(size_t)reg] = value;

    // A register-3 write closes the sounding note and starts a new one, with its first frame taken
    // at the write's time rather than at a boundary. A pulse or triangle channel with timer 0 is
    // left without a note.
    if (reg == 3)
    {
        if (state.active)
            processNoteEnd (channel, state);

        if (channel == noiseChannel || timerOf (state.regs) != 0)
        {
            startNote (channel, channelPitch (channel));
            state.frames.push_back (currentFrame (channel));
        }
    }
    else if (reg == 0 && channel != triangleChannel && (value & 0x0F) == 0 && state.active)
    {
        processNoteEnd (channel, state);
    }

    // Once a channel has maxInstrumentsPerChannel instruments, each later write to it discards the
    // note in progress.
    if (instrumentCount[(size_t)channel] >= maxInstrumentsPerChannel)
    {
        state.active = false;
        state.frames.clear();
    }
}

void VgmInstrumentExtractor::processNoteEnd (int channel, ChannelState& state)
{
    state.active = false;

    // Leading frames with volume 0 are dropped, so the sequence starts at the first audible frame;
    // at most maxNoteFrames frames are kept.
    const auto firstAudible = std::find_if (state.frames.begin(), state.frames.end(),
                                            [] (const ChannelState::Frame& f) { return f.volume != 0; });
    const auto n = (int)std::min<std::ptrdiff_t> (state.frames.end() - firstAudible, maxNoteFrames);
    // A note with fewer than two audible frames makes no instrument; its buffer is still cleared.
    if (n < 2)
    {
        state.frames.clear();
        return;
    }

    const ChannelState::Frame* frames = &*firstAudible;
    const int firstVolume = frames[0].volume;
    const int firstDuty = frames[0].duty;

    StepSequenceData seq;
    bool volVaries = false, pitchVaries = false, dutyVaries = false;
    for (int k = 0; k < n; ++k)
    {
        const auto& f = frames[k];
        // Pitch is stored as whole semitones from the note's start pitch, clamped to ±12. Example:
        // start pitch 69.0 and frame pitch 70.6 give step 2; a frame at 83.0 is clamped to 12.
        const auto step = (long)std::lround (f.pitch - state.notePitch);
        seq.vol[(size_t)k] = juce::jlimit (0, 15, f.volume);
        seq.duty[(size_t)k] = juce::jlimit (0, 7, f.duty);
        seq.pitch[(size_t)k] = (int)juce::jlimit (-12L, 12L, step);
        volVaries = volVaries || f.volume != firstVolume;
        pitchVaries = pitchVaries || step != 0;
        dutyVaries = dutyVaries || f.duty != firstDuty;
    }

    // A lane that never changes gets length 0. Its value is then carried by the instrument's
    // volume and duty fields, with a pitch offset of 0.
    seq.numVol = volVaries ? n : 0;
    seq.numPitch = pitchVaries ? n : 0;
    seq.numDuty = dutyVaries ? n : 0;
    seq.volLoop = endsInLoop (seq.vol, seq.numVol);
    seq.pitchLoop = endsInLoop (seq.pitch, seq.numPitch);
    seq.dutyLoop = endsInLoop (seq.duty, seq.numDuty);

    const int similar = findSimilar (seq, channel, firstDuty, firstVolume);
    if (similar >= 0)
    {
        auto& stored = instruments[(size_t)similar];
        // On a merge, the stored instrument keeps whichever lane set is longer, and mergedCount
        // counts the merged note.
        if (longestLane (seq) > longestLane (stored.seq))
            stored.seq = seq;
        ++mergedCount;
    }
    else
    {
        // Numbers count new instruments per channel from 1. Triangle volume is fixed, so the third
        // new triangle instrument whose pitch moves is named "Triangle Slide 3".
        const int number = ++instrumentCount[(size_t)channel];
        instruments.push_back ({channelPrefixes[(size_t)channel] + " " +
                                    kindOf (volVaries, pitchVaries, dutyVaries, firstVolume) + " " +
                                    juce::String (number),
                                channel, firstDuty, firstVolume, state.notePitch, seq});
    }

    state.frames.clear();
}

int VgmInstrumentExtractor::findSimilar (const StepSequenceData& seq, int channel, int duty, int volume) const
{
    const int newLength = longestLane (seq);

    for (size_t i = 0; i < instruments.size(); ++i)
    {
        const auto& stored = instruments[i];
        // Only instruments on the same channel, with the same starting duty and a starting volume
        // within 1, are compared.
        if (stored.channel != channel || stored.duty != duty || std::abs (stored.volume - volume) > 1)
            continue;

        const int storedLength = longestLane (stored.seq);
        // When both sequences vary, the shorter length is compared; otherwise the longer one is.
        // Two sequences with no varying lane compare zero steps and so match at once. Lengths 40
        // and 0 compare 40 steps against the constant values.
        const int steps = (newLength > 0 && storedLength > 0) ? std::min (newLength, storedLength)
                                                              : std::max (newLength, storedLength);

        // Past a lane's length its value counts as constant: the sequence's own start volume, a
        // pitch offset of 0, or the shared duty.
        auto volAt = [] (const StepSequenceData& s, int k, int fallback)
        { return k < s.numVol ? s.vol[(size_t)k] : fallback; };
        auto pitchAt = [] (const StepSequenceData& s, int k) { return k < s.numPitch ? s.pitch[(size_t)k] : 0; };
        auto dutyAt = [duty] (const StepSequenceData& s, int k) { return k < s.numDuty ? s.duty[(size_t)k] : duty; };

        bool alike = true;
        for (int k = 0; k < std::min (steps, StepSequenceData::maxSteps) && alike; ++k)
        {
            // Volume and pitch may differ by 1 at each step; duty must match exactly.
            alike = std::abs (volAt (seq, k, volume) - volAt (stored.seq, k, stored.volume)) <= 1 &&
                    std::abs (pitchAt (seq, k) - pitchAt (stored.seq, k)) <= 1 &&
                    dutyAt (seq, k) == dutyAt (stored.seq, k);
        }
        // The first match in the order instruments were added wins.
        if (alike)
            return (int)i;
    }
    return -1;
}

} // namespace vesk
