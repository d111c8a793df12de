/*
 * Turns incoming MIDI messages into calls on the Modern engine. processMidiMessage sorts each
 * message by kind and hands it to a handler, which either acts on every voice or, for an MPE
 * member channel, finds the one voice playing on that channel. The handlers share the per-channel
 * bends in channelBend, the RPN selection in rpnMsb and rpnLsb, and the MPE settings. The note,
 * bend, slide and pressure handlers dereference engine without checking it, so they rely on
 * processMidiMessage returning early when engine is null.
 */
#include "engine/ModernVoiceManager.h"

#include "engine/ModernEngine.h"

#include <algorithm>
#include <cmath>

namespace vesk
{

bool ModernVoiceManager::isMemberChannel (int channel) const noexcept
{
    // Member channels run from 2 to 16, capped at mpeMemberChannels + 1 when that is nonzero; with
    // 5 members, channels 2 to 6 qualify and 7 does not.
    return mpeEnabled && channel > 1 && channel <= 16 && (mpeMemberChannels == 0 || channel <= mpeMemberChannels + 1);
}

void ModernVoiceManager::processMidiMessage (const juce::MidiMessage& m) noexcept
{
    if (engine == nullptr)
        return;

    const int ch = m.getChannel();
    if (m.isNoteOn())
    {
        handleNoteOn (m.getNoteNumber(), m.getFloatVelocity(), ch);
    }
    else if (m.isNoteOff (true))
    {
        // isNoteOn is tested first and in JUCE rejects velocity zero, so a note-on with velocity 0
        // arrives here as a release.
        handleNoteOff (m.getNoteNumber(), ch);
    }
    else if (m.isPitchWheel())
    {
        handlePitchBend (m.getPitchWheelValue(), ch);
    }
    else if (m.isController())
    {
        const int c = m.getControllerNumber();
        const int v = m.getControllerValue();
        // Controllers 120 and 123 (all sound off, all notes off) both release every note.
        if (c == 123 || c == 120)
        {
            handleAllNotesOff();
        }
        else if (c == 101)
        {
            rpnMsb = v;
        }
        else if (c == 100)
        {
            rpnLsb = v;
        }
        else if (c == 6 && rpnMsb == 0 && rpnLsb == 6 && ch == 1)
        {
            // RPN 0/6 on channel 1 sets the lower MPE zone: the data value is the number of member
            // channels, and 0 turns MPE off.
            mpeMemberChannels = v;
            mpeEnabled = v > 0;
            // The RPN selection is dropped so that a later data entry cannot reconfigure the zone
            // by accident.
            rpnMsb = rpnLsb = -1;
            // Bends stored under the old layout would otherwise reach notes on channels whose role
            // has changed.
            clearChannelBends();
        }
        else if (c == 74 && isMemberChannel (ch))
        {
            handleMpeSlide (ch, (float)v / 127.0f);
        }
        else if (ccCallback != nullptr)
        {
            // Other controllers go out scaled to 0..1; a value of 64 becomes about 0.504.
            ccCallback (ccUserData, c, (float)v / 127.0f);
        }
    }
    else if (m.isChannelPressure())
    {
        if (isMemberChannel (ch))
            handleMpePressure (ch, (float)m.getChannelPressureValue() / 127.0f);
    }
}

void ModernVoiceManager::clearChannelBends() noexcept
{
    std::fill (std::begin (channelBend), std::end (channelBend), 0.0f);
}

void ModernVoiceManager::resetPitchBend() noexcept
{
    // Cleared before the engine check, so the stored bends reset even with no engine attached.
    clearChannelBends();
    if (engine == nullptr)
        return;
    engine->setPitchBendMultiplier (1.0f);
    for (int i = 0; i < ModernEngine::numVoices; ++i)
        engine->setPerVoicePitchBend (i, 0.0f);
}

void ModernVoiceManager::applyPitchMultiplier (float ratio) noexcept
{
    if (engine != nullptr)
        engine->applyPitchMultiplier (ratio);
}

void ModernVoiceManager::handleAllNotesOff() noexcept
{
    if (noteCallback != nullptr)
        noteCallback (noteUserData, false);
    if (engine != nullptr)
        engine->allNotesOff();
}

float ModernVoiceManager::getFrequencyForNote (int note) const noexcept
{
    // masterTune is in cents: note 69 with masterTune 50 gives x = 69.5, or about 452.9 Hz without
    // a table.
    const float x = (float)note + masterTune / 100.0f;
    if (tuningTable == nullptr)
        return 440.0f * std::exp2 ((x - 69.0f) / 12.0f);
    if (!(x > 0.0f)) // also catches NaN, which must not become an index
        return tuningTable[0];
    if (x >= 127.0f)
        return tuningTable[127];
    // With a table, a fractional x blends neighbouring entries: x = 60.25 takes 75% of entry 60
    // and 25% of entry 61. The table must hold 128 entries.
    const int i = (int)x;
    const float lo = tuningTable[i];
    const float hi = tuningTable[std::min (i + 1, 127)];
    return lo + (hi - lo) * (x - (float)i);
}

void ModernVoiceManager::handleNoteOn (int note, float velocity, int ch) noexcept
{
    lastVelocity = velocity;
    // velocitySens blends a fixed full level with the velocity: at 0 every note gets 1, at 1 the
    // raw velocity, and at 0.5 a velocity of 0.4 gives 0.7.
    const float v = (1.0f - velocitySens) + velocitySens * velocity;
    const float f = getFrequencyForNote (note);
    const bool member = isMemberChannel (ch);
    // Only member notes carry their channel, so that later per-channel bend, slide and pressure
    // can find their voice.
    const int i = engine->noteOn (note, v, f, member ? ch : 0);
    // The note starts with its channel's latest bend (sent before the note-on, as MPE
    // controllers do), and never with whatever bend its voice kept from an earlier note.
    if (i >= 0)
        engine->setPerVoicePitchBend (i, member ? channelBend[ch] : 0.0f);
    if (noteCallback != nullptr)
        noteCallback (noteUserData, true);
}

void ModernVoiceManager::handleNoteOff (int note, int ch) noexcept
{
    if (isMemberChannel (ch))
    {
        const int i = engine->findVoiceForNoteAndChannel (note, ch);
        if (i < 0)
            return;
        engine->noteOffByIndex (i);
        engine->setVoiceMidiChannel (i, 0);
    }
    else
    {
        engine->noteOff (note);
    }
    // The release callback fires only once no held voice remains.
    if (noteCallback != nullptr && engine->getHeldVoiceCount() == 0)
        noteCallback (noteUserData, false);
}

void ModernVoiceManager::handlePitchBend (int value, int ch) noexcept
{
    // The wheel runs from 0 to 16383 around 8192: with a range of 2, 16383 gives +1.99976
    // semitones and 0 gives -2.
    const float semitones = (float)(value - 8192) / 8192.0f * (float)pitchBendRange;
    if (isMemberChannel (ch))
    {
        // The bend is stored even when no voice sounds on the channel, so the next note there
        // starts from it.
        channelBend[ch] = semitones;
        const int i = engine->findVoiceForChannel (ch);
        if (i >= 0)
            engine->setPerVoicePitchBend (i, semitones);
    }
    else
    {
        // Outside MPE the bend moves every voice as a frequency ratio: +2 semitones gives about
        // 1.1225.
        engine->setPitchBendMultiplier (std::exp2 (semitones / 12.0f));
    }
}

void ModernVoiceManager::handleMpeSlide (int ch, float value) noexcept
{
    const int i = engine->findVoiceForChannel (ch);
    if (i >= 0)
        engine->setPerVoiceSlide (i, value);
}

void ModernVoiceManager::handleMpePressure (int ch, float value) noexcept
{
    const int i = engine->findVoiceForChannel (ch);
    if (i >= 0)
        engine->setPerVoicePressure (i, value);
}

} // namespace vesk
