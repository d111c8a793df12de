/*
 * Turns MIDI messages into note-ons, note-offs and pitch changes on the chip's eight channel
 * slots. The routing mode picks the slots. slotNote records each slot's sounding note (-1 when
 * free) and is the shared state that note-off, bend, retuning and glide all read. Frequencies come
 * from the note, bend, transpose, step pitch and master tune, through the tuning table, and go to
 * the chip or to the deferred array. The note callback reports each slot turning on or off.
 */
#include "engine/MidiVoiceManager.h"

#include "engine/Apu.h"
#include "engine/DpcmSamples.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace vesk
{

namespace
{
// Maps four note numbers to DPCM drum indices 0 to 3. Any other note gives -1, and the slot then
// keeps whatever sample it already had.
int drumForNote (int note)
{
    switch (note)
    {
        case 36:
            return 0;
        case 38:
            return 1;
        case 42:
            return 2;
        case 45:
            return 3;
        default:
            return -1;
    }
}
} // namespace

// Held notes are released before the switch, because note-off routing depends on the mode and a
// note started under the old mode might never be matched again.
void MidiVoiceManager::setMode (MidiMode m)
{
    if (m == mode)
        return;
    if (apu != nullptr)
        handleAllNotesOff();
    mode = m;
}

// Channels are clamped to 1-16. An actual change releases every held note, since a later note-off
// would be routed by the new channel and miss it.
void MidiVoiceManager::setSplitChannel (int slot, int channel)
{
    if (!isValidSlot (slot))
        return;
    channel = std::clamp (channel, 1, numMidiChannels);
    if (channel == splitChannel[slot])
        return;
    if (apu != nullptr)
        handleAllNotesOff();
    splitChannel[slot] = channel;
}

void MidiVoiceManager::setVrc6Available (bool available)
{
    if (available == vrc6Available)
        return;
    // Turning VRC6 off reports and frees only the slots 5-7 that hold a note, then silences all
    // three expansion channels. Turning it on changes nothing else.
    if (!available && apu != nullptr)
    {
        for (int slot = 5; slot < numSlots; ++slot)
        {
            if (slotNote[slot] < 0)
                continue;
            if (noteCallback != nullptr)
                noteCallback (noteUserData, slot, false);
            slotNote[slot] = -1;
        }
        apu->vrc6Pulse1.noteOff();
        apu->vrc6Pulse2.noteOff();
        apu->vrc6Saw.noteOff();
    }
    vrc6Available = available;
}

void MidiVoiceManager::setPortamentoEnabled (bool on)
{
    for (auto& glide : porta)
        glide.enabled = on;
}

void MidiVoiceManager::setPortamentoTime (float seconds)
{
    for (auto& glide : porta)
    {
        glide.time = seconds;
        glide.updateCoeff();
    }
}

void MidiVoiceManager::setSampleRateForPorta (double sr)
{
    // A non-finite or non-positive rate is ignored, so the glide coefficients always come from a
    // usable rate.
    if (!(std::isfinite (sr) && sr > 0.0))
        return;
    for (auto& glide : porta)
    {
        glide.sampleRate = sr;
        glide.updateCoeff();
    }
}

void MidiVoiceManager::setChannelVolume (int slot, float volume)
{
    // An invalid slot is ignored. The value is not clamped here; noteVolume limits it to 0-15 when
    // a note plays.
    if (isValidSlot (slot))
        channelVolume[slot] = volume;
}

// Messages are ignored until a chip is attached. Messages other than notes, pitch wheel and
// controllers are dropped.
void MidiVoiceManager::processMidiMessage (const juce::MidiMessage& m)
{
    if (apu == nullptr)
        return;
    if (m.isNoteOn())
    {
        handleNoteOn (m.getChannel(), m.getNoteNumber(), m.getFloatVelocity());
    }
    else if (m.isNoteOff())
    {
        handleNoteOff (m.getChannel(), m.getNoteNumber());
    }
    else if (m.isPitchWheel())
    {
        handlePitchBend (m.getChannel(), m.getPitchWheelValue());
    }
    else if (m.isController())
    {
        const int cc = m.getControllerNumber();
        // Controllers 123 (All Notes Off) and 120 (All Sound Off) both release every slot. Any
        // other controller is passed on with its 0-127 value scaled to 0-1.
        if (cc == 123 || cc == 120)
            handleAllNotesOff();
        else if (ccCallback != nullptr)
            ccCallback (ccUserData, cc, static_cast<float> (m.getControllerValue()) / 127.0f);
    }
}

void MidiVoiceManager::handleNoteOn (int channel, int note, float velocity)
{
    if (apu == nullptr || !isValidChannel (channel))
        return;
    // The velocity factor blends a fixed 1 with the note's velocity. With sensitivity 0.5 and
    // velocity 0.2 it is 0.5 + 0.1 = 0.6, and with sensitivity 0 it is always 1.
    const float v = (1.0f - velocitySens) + velocitySens * velocity;
    // A new note starts at the bend already held on its MIDI channel.
    const float bend = static_cast<float> (pitchBendRange) * channelBend[channel - 1];

    switch (mode)
    {
        case MidiMode::Split:
            // Every slot mapped to this channel plays the note, so several slots sharing a channel
            // sound together. slotEnabled is not consulted in this mode.
            for (int slot = 0; slot < numSlots; ++slot)
                if (splitChannel[slot] == channel && isRoutable (slot))
                    noteOnChannel (slot, note, v, bend);
            break;

        case MidiMode::Auto:
        {
            // Only enabled, routable slots take part. A slot already holding the same note is
            // retriggered at once. Otherwise the first free slot is used, and if there is none,
            // the slot with the smallest stamp, meaning the least recently started, is stolen. If
            // no slot qualifies, the note is dropped.
            int retrigger = -1;
            int freeSlot = -1;
            int oldest = -1;
            for (int slot = 0; slot < numSlots; ++slot)
            {
                if (!slotEnabled[slot] || !isRoutable (slot))
                    continue;
                if (slotNote[slot] == note)
                {
                    retrigger = slot;
                    break;
                }
                if (freeSlot < 0 && slotNote[slot] < 0)
                    freeSlot = slot;
                if (oldest < 0 || slotStamp[slot] < slotStamp[oldest])
                    oldest = slot;
            }
            if (retrigger >= 0)
            {
                noteOnChannel (retrigger, note, v, bend);
            }
            else if (freeSlot >= 0)
            {
                noteOnChannel (freeSlot, note, v, bend);
            }
            else if (oldest >= 0)
            {
                // The stolen slot is released first, so the note callback reports its old note off
                // before the new one starts.
                noteOffChannel (oldest);
                noteOnChannel (oldest, note, v, bend);
            }
            break;
        }

        case MidiMode::Mono:
            // Mono always plays slot 0, whatever the channel and whatever slotEnabled says.
            noteOnChannel (0, note, v, bend);
            break;

        case MidiMode::Layer:
            for (const int slot : allSlots)
                if (slotEnabled[slot] && isRoutable (slot))
                    noteOnChannel (slot, note, v, bend);
            break;
    }
}

void MidiVoiceManager::handleNoteOff (int channel, int note)
{
    if (apu == nullptr || !isValidChannel (channel))
        return;
    switch (mode)
    {
        case MidiMode::Split:
            // In Split mode a slot is released only if both its channel and its note match, so the
            // same note held on another channel keeps sounding.
            for (int slot = 0; slot < numSlots; ++slot)
                if (splitChannel[slot] == channel && slotNote[slot] == note)
                    noteOffChannel (slot);
            break;

        case MidiMode::Mono:
            if (slotNote[0] == note)
                noteOffChannel (0);
            break;

        case MidiMode::Auto:
        case MidiMode::Layer:
            // Auto and Layer ignore the channel, so a note-off releases every routable slot that
            // holds that note.
            for (int slot = 0; slot < numSlots; ++slot)
                if (slotNote[slot] == note && isRoutable (slot))
                    noteOffChannel (slot);
            break;
    }
}

void MidiVoiceManager::handlePitchBend (int channel, int value)
{
    if (apu == nullptr || !isValidChannel (channel))
        return;
    // Maps the 14-bit wheel value to -1 up to just under +1. Centre 8192 gives 0, and 16383 gives
    // about 0.99988, which is about +2 semitones at the default range.
    channelBend[channel - 1] = static_cast<float> (value - 8192) / 8192.0f;
    const float semitones = static_cast<float> (pitchBendRange) * channelBend[channel - 1];

    switch (mode)
    {
        case MidiMode::Split:
            for (int slot = 0; slot < numSlots; ++slot)
            {
                if (splitChannel[slot] == channel && slotNote[slot] >= 0)
                {
                    slotBend[slot] = semitones;
                    // Split goes through recomputeFrequency, so a running glide is retargeted
                    // rather than jumped over.
                    recomputeFrequency (slot);
                }
            }
            break;

        case MidiMode::Mono:
            bendSlotDirectly (0, semitones);
            break;

        case MidiMode::Auto:
        case MidiMode::Layer:
            // Auto and Layer apply the bend to every routable pitched slot, whichever channel sent
            // it.
            for (int slot = 0; slot < numSlots; ++slot)
                if (isPitched (slot) && isRoutable (slot))
                    bendSlotDirectly (slot, semitones);
            break;
    }
}

// Sets the pitch straight from the slot's note and the new bend without touching the glide's
// target or current value. Free slots are skipped.
void MidiVoiceManager::bendSlotDirectly (int slot, float semitones)
{
    if (slotNote[slot] < 0)
        return;
    slotBend[slot] = semitones;
    setSlotFrequency (slot, getAdjustedFrequency (slotNote[slot], semitones, slot));
}

void MidiVoiceManager::noteOnChannel (int slot, int note, float velocity, float bendSemitones)
{
    if (apu == nullptr || !isValidSlot (slot))
        return;

    const float f = getAdjustedFrequency (note, bendSemitones, slot);
    float start = f;
    // Noise and DPCM have no pitch to glide. When glide is on and the slot already has a pitch,
    // the channel starts from that pitch and glides toward f. Otherwise the glide snaps to f, so
    // later steps have nothing to move.
    if (isPitched (slot))
    {
        auto& glide = porta[slot];
        if (glide.enabled && glide.current > 0.0f)
        {
            glide.target = f;
            start = glide.current;
        }
        else
        {
            glide.current = f;
            glide.target = f;
        }
    }

    switch (slot)
    {
        case 0:
        case 1:
        {
            auto& pulse = slot == 0 ? apu->pulse1 : apu->pulse2;
            pulse.setFrequency (start);
            pulse.envelope.volume = static_cast<uint8_t> (noteVolume (slot, velocity));
            pulse.noteOn();
            break;
        }
        case 2:
            apu->triangle.setFrequency (start);
            apu->triangle.noteOn();
            break;
        case 3:
            if (noisePitchTrack)
                apu->noise.setPeriodIndex (std::clamp (15 - (note - 36) * 16 / 60, 0, 15), ntsc);
            apu->noise.envelope.volume = static_cast<uint8_t> (noteVolume (slot, velocity));
            apu->noise.noteOn();
            break;
        case 4:
        {
            const int drum = drumForNote (note);
            if (drum >= 0)
                apu->dpcm.loadSampleRef (getDpcmSample (drum));
            apu->dpcm.noteOn();
            break;
        }
        case 5:
        case 6:
        {
            auto& pulse = slot == 5 ? apu->vrc6Pulse1 : apu->vrc6Pulse2;
            pulse.volume = static_cast<uint8_t> (noteVolume (slot, velocity));
            pulse.noteOn (start);
            break;
        }
        default:
            apu->vrc6Saw.noteOn (start);
            break;
    }

    // The slot is recorded only after the chip is set. The stamp rises on every note-on, and Auto
    // mode uses it to find the slot to steal.
    slotNote[slot] = note;
    slotBend[slot] = bendSemitones;
    slotStamp[slot] = ++stampCounter;
    if (noteCallback != nullptr)
        noteCallback (noteUserData, slot, true);
}

void MidiVoiceManager::noteOffChannel (int slot)
{
    if (apu == nullptr || !isValidSlot (slot))
        return;
    // The callback fires before the channel is released, so the listener still sees the note as it
    // was when told the slot is off.
    if (noteCallback != nullptr)
        noteCallback (noteUserData, slot, false);
    releaseChannel (slot);
    slotNote[slot] = -1;
}

void MidiVoiceManager::handleAllNotesOff()
{
    if (apu == nullptr)
        return;
    // Every off report is sent before any channel is released. Slots with no note get neither a
    // report nor a release.
    if (noteCallback != nullptr)
        for (int slot = 0; slot < numSlots; ++slot)
            if (slotNote[slot] >= 0)
                noteCallback (noteUserData, slot, false);
    for (int slot = 0; slot < numSlots; ++slot)
    {
        if (slotNote[slot] >= 0)
        {
            releaseChannel (slot);
            slotNote[slot] = -1;
        }
    }
}

void MidiVoiceManager::releaseChannel (int slot)
{
    switch (slot)
    {
        case 0:
            apu->pulse1.noteOff();
            break;
        case 1:
            apu->pulse2.noteOff();
            break;
        case 2:
            apu->triangle.noteOff();
            break;
        case 3:
            apu->noise.noteOff();
            break;
        case 4:
            apu->dpcm.noteOff();
            break;
        case 5:
            apu->vrc6Pulse1.noteOff();
            break;
        case 6:
            apu->vrc6Pulse2.noteOff();
            break;
        default:
            apu->vrc6Saw.noteOff();
            break;
    }
}

float MidiVoiceManager::frequencyOf (float x) const
{
    // With no table, the pitch is equal-tempered with note 69 at 440 Hz, so x = 81 gives 880 Hz.
    if (tuningTable == nullptr)
        return 440.0f * std::exp2 ((x - 69.0f) / 12.0f);
    // The negated test also sends NaN to the lowest entry instead of into the index.
    if (!(x > 0.0f))
        return tuningTable[0];
    if (x >= 127.0f)
        return tuningTable[127];
    const int i = static_cast<int> (x);
    const float lo = tuningTable[i];
    const float hi = tuningTable[std::min (i + 1, 127)];
    // Fractional pitches interpolate linearly between neighbouring entries. For x = 60.25 the
    // result is a quarter of the way from entry 60 to entry 61.
    return lo + (hi - lo) * (x - static_cast<float> (i));
}

float MidiVoiceManager::getAdjustedFrequency (int note, float bendSemitones, int slot) const
{
    // Bend, transpose and step pitch are in semitones, and master tune is in cents, hence the
    // division by 100. Note 60 with +1 transpose and +50 cents reaches x = 61.5.
    float x = static_cast<float> (note) + bendSemitones;
    if (isValidSlot (slot))
        x += transpose[slot] + stepPitch[slot];
    x += masterTune / 100.0f;
    return frequencyOf (x);
}

int MidiVoiceManager::noteVolume (int slot, float velocity) const
{
    const float scaled = channelVolume[slot] * velocity;
    // The negated test sends zero, negative and NaN products to 0. Other values truncate and cap
    // at 15, so 15 × 0.6 = 9 gives 9 and 20 gives 15.
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 15.0f ? 15 : static_cast<int> (scaled);
}

bool MidiVoiceManager::glideMoving (int slot) const
{
    const auto& glide = porta[slot];
    // A glide counts as moving until it is within 0.001 Hz of its target.
    return glide.enabled && std::abs (glide.target - glide.current) >= 0.001f;
}

void MidiVoiceManager::setSlotFrequency (int slot, float hz)
{
    // In deferred mode only routable pitched slots are written, so noise, DPCM and disabled VRC6
    // slots get nothing and the chip itself is never touched here.
    if (deferredFrequency != nullptr)
    {
        if (isPitched (slot) && isRoutable (slot))
            deferredFrequency[slot] = hz;
        return;
    }
    // The VRC6 voices take no pitch while the expansion is off.
    if (slot >= 5 && !vrc6Available)
        return;
    apu->setVoiceFrequency (slot, hz);
}

void MidiVoiceManager::recomputeFrequency (int slot)
{
    if (apu == nullptr || !isValidSlot (slot) || slotNote[slot] < 0)
        return;
    float f = getAdjustedFrequency (slotNote[slot], slotBend[slot], slot);
    // When a glide is moving, only its target changes and the channel keeps its current glide
    // pitch, so the glide carries on toward the new pitch.
    if (glideMoving (slot))
    {
        auto& glide = porta[slot];
        glide.target = f;
        if (glide.current <= 0.0f)
            glide.current = f;
        f = glide.current;
    }
    setSlotFrequency (slot, f);
}

void MidiVoiceManager::applyPitchMultiplier (float ratio)
{
    if (apu == nullptr)
        return;
    for (int slot = 0; slot < numSlots; ++slot)
    {
        if (slotNote[slot] < 0 || !isPitched (slot))
            continue;
        // The ratio scales a base that is recomputed on every call, so repeated calls do not
        // compound. A moving glide uses its current pitch as the base.
        const float base =
            glideMoving (slot) ? porta[slot].current : getAdjustedFrequency (slotNote[slot], slotBend[slot], slot);
        setSlotFrequency (slot, base * ratio);
    }
}

void MidiVoiceManager::tickPortamento()
{
    if (apu == nullptr)
        return;
    for (int slot = 0; slot < numSlots; ++slot)
    {
        if (!isPitched (slot) || !isRoutable (slot) || slotNote[slot] < 0 || !porta[slot].enabled)
            continue;
        // The channel is updated only when step reports a change, so a glide at rest writes
        // nothing.
        if (porta[slot].step())
            setSlotFrequency (slot, porta[slot].current);
    }
}

void MidiVoiceManager::resetPitchBend()
{
    // Sounding notes keep their pitch until something recomputes it, and later note-ons start with
    // no bend.
    std::fill (std::begin (channelBend), std::end (channelBend), 0.0f);
    std::fill (std::begin (slotBend), std::end (slotBend), 0.0f);
}

} // namespace vesk
