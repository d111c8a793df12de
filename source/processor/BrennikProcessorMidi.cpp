/*
 * Turns incoming MIDI into parameter changes, note routing and step-sequence gating, and carries
 * parameter changes made on the audio thread out to the host. handleCC does one of three things:
 * it completes a MIDI-learn assignment, applies one of four user CC slots, or falls back to a
 * fixed set of CC numbers. Each resulting change is written by pushCC into ccQueue through ccFifo,
 * and applyOwnChanges drains that queue at block end. setWithoutWaiting and tellWithoutWaiting set
 * a parameter and pass its value to its listeners through FrameworkListeners::tryTell; when that
 * fails they mark the index in untold, and reportWhatTheBlockChanged retries those marks each
 * block. dispatchMidiEvent keeps note-offs under sustain or hold in heldNoteChannels until
 * releaseDeferredNotes or releaseEverything sends them.
 */
#include "processor/BrennikProcessor.h"

#include "vst3/FrameworkListeners.h"

#include <cmath>

namespace
{
// Parameter ids written by MIDI learn, indexed by the learn slot 0 to 3: slot 2 learning CC 20
// stores 20 in userCC3Num.
const char* const ccNumIDs[] = {"userCC1Num", "userCC2Num", "userCC3Num", "userCC4Num"};

// Indexed by a user slot's target number. Entry 0 is null because target 0 leaves a slot
// unassigned. Targets 7 and 8 get their own scaling in handleCC instead of being pushed through
// this table.
const char* const targetParams[] = {nullptr,        "masterVolume", "p1Volume",  "p2Volume",        "noiseVolume",
                                    "vrc6P1Volume", "vrc6P2Volume", "fltCutoff", "fltResonance",    "chMix",
                                    "dlMix",        "rvMix",        "lfoRate",   "lfoVibratoDepth", "lfoTremoloDepth"};

constexpr const char* kMasterVolumeId = "masterVolume";
constexpr const char* kFltCutoffId = "fltCutoff";
constexpr const char* kFltResonanceId = "fltResonance";
constexpr const char* kRvMixId = "rvMix";
constexpr const char* kChMixId = "chMix";
} // namespace

//==============================================================================
// Controller mapping, MIDI learn and the queue to the message thread.

void BrennikProcessor::handleCCCallback (void* userData, int cc, float value)
{
    // Static trampoline: userData must be the BrennikProcessor the callback was registered with.
    static_cast<BrennikProcessor*> (userData)->handleCC (cc, value);
}

void BrennikProcessor::handleCC (int cc, float value)
{
    // exchange(-1) reads and clears the pending learn slot in one step, so a learn request is
    // consumed by the first CC that arrives. A slot outside 0 to 3 leaves the CC to the normal
    // mapping below.
    const int learning = midiLearnSlot.exchange (-1);
    if (learning >= 0 && learning <= 3)
    {
        // The CC number itself becomes the plain value of the slot's number parameter, so it is
        // pushed as not normalised.
        pushCC (ccNumIDs[learning], (float)cc, false);
        return;
    }

    // Each row pairs a slot's CC-number parameter with its target parameter, in slot order 1 to 4.
    static constexpr CachedParam slotParams[4][2] = {{userCC1Num, userCC1Target},
                                                     {userCC2Num, userCC2Target},
                                                     {userCC3Num, userCC3Target},
                                                     {userCC4Num, userCC4Target}};
    for (const auto& slot : slotParams)
    {
        const int number = truncated (slot[0]);
        const int target = truncated (slot[1]);
        // A slot matches only when its number equals this CC and its target is above 0. The first
        // matching slot wins, and the CC then skips the fixed mapping below even when its target
        // lies outside 1 to 14.
        if (number != cc || target <= 0)
            continue;

        // Targets 2 to 6 get plain values 0 to 15, e.g. value 0.5 gives 7.5. Cutoff follows 20 ×
        // 1000^value, so 0 gives 20, 0.5 about 632 and 1 gives 20000. Resonance runs linearly from
        // 0.1 to 5.0. Targets 1 and 9 to 14 take the 0–1 value as already normalised.
        if (target >= 2 && target <= 6)
            pushCC (targetParams[target], 15.0f * value, false);
        else if (target == 7)
            pushCC (kFltCutoffId, 20.0f * std::pow (1000.0f, value), false);
        else if (target == 8)
            pushCC (kFltResonanceId, 0.1f + 4.9f * value, false);
        else if (target == 1 || (target >= 9 && target <= 14))
            pushCC (targetParams[target], value, true);
        return;
    }

    // With no user slot matching, fixed CC numbers apply; CC 1 only stores modWheel and pushes
    // nothing to the queue.
    switch (cc)
    {
        case 1:
            modWheel = value;
            break;
        case 11:
            pushCC (kMasterVolumeId, value, true);
            break;
        case 71:
            pushCC (kFltResonanceId, 0.1f + 4.9f * value, false);
            break;
        case 74:
            pushCC (kFltCutoffId, 20.0f * std::pow (1000.0f, value), false);
            break;
        case 91:
            pushCC (kRvMixId, value, true);
            break;
        case 93:
            pushCC (kChMixId, value, true);
            break;
        default:
            break;
    }
}

// Stores only the pointer to paramId; every id passed in this file is a string literal, so it
// outlives the queue entry.
void BrennikProcessor::pushCC (const char* paramId, float value, bool normalised)
{
    // One entry is reserved; if neither block of the FIFO has room, nothing is written and the
    // change is lost.
    const auto scope = ccFifo.write (1);
    if (scope.blockSize1 > 0)
        ccQueue[(size_t)scope.startIndex1] = {paramId, value, normalised};
    else if (scope.blockSize2 > 0)
        ccQueue[(size_t)scope.startIndex2] = {paramId, value, normalised};
}

// At the end of each block, on the audio thread. The parameters tell the format wrappers, which report the changes to
// the host with this block.
void BrennikProcessor::applyOwnChanges() noexcept
{
    // Drains one entry per pass; an entry with a null id or a non-finite value is skipped without
    // stopping the loop.
    while (ccFifo.getNumReady() > 0)
    {
        const auto scope = ccFifo.read (1);
        const int index = scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2;
        if (index < 0)
            break;

        const auto& change = ccQueue[(size_t)index];
        if (change.paramId == nullptr || !std::isfinite (change.value))
            continue;
        // The value the parameter keeps, on its own steps, is the one the host hears of.
        if (auto* p = apvts.getParameter (change.paramId))
        {
            // A plain value such as 7.5 for a volume is converted to 0–1 first. The round trip
            // through convertFrom0to1 then snaps it to the parameter's range and steps.
            const float normalised = change.normalised ? change.value : p->convertTo0to1 (change.value);
            setWithoutWaiting (*p, p->convertTo0to1 (p->convertFrom0to1 (normalised)));
        }
    }

    // Repairs requested by replaceNonFiniteParameters run here on the audio thread, so each goes
    // through setWithoutWaiting and is reported with this block. exchange clears the flag, so one
    // request repairs once.
    if (nonFiniteRepairPending.exchange (false))
        repairNonFiniteParameters (true);

    // Runs last, so the queued changes and repairs above are reported in this same block.
    reportWhatTheBlockChanged();
}

void BrennikProcessor::setWithoutWaiting (juce::RangedAudioParameter& parameter, float normalised) noexcept
{
    // Skipping an unchanged value keeps the host record and the listeners from hearing a change
    // that did not happen.
    if (parameter.getValue() == normalised)
        return;
    parameter.setValue (normalised);
    // The value is read back after setValue, so the host record gets what the parameter actually
    // kept.
    const int index = parameter.getParameterIndex();
    vst3Host.values.changed (index, parameter.getValue());
    tellWithoutWaiting (parameter, index);
}

// The parameter's listeners, and the format wrappers, which report its value to the host with the block; once they
// could all be had. The value is read after the VST3 host's record noted its going out.
void BrennikProcessor::tellWithoutWaiting (juce::AudioProcessorParameter& parameter, int index) noexcept
{
    vst3Host.values.reporting (index);
    const float value = parameter.getValue();
    // On failure the index is set as a bit in untold, 64 indices per word: index 70 sets bit 6 of
    // word 1. isPositiveAndBelow keeps negative indices and those past untold's words out.
    if (vesk::FrameworkListeners::tryTell (*this, parameter, value))
        vst3Host.values.reported (index, value);
    else if (juce::isPositiveAndBelow (index, (int)untold.size() * 64))
        untold[(size_t)index / 64].fetch_or (std::uint64_t{1} << (index % 64));
}

// At the end of each block, on the audio thread: the values whose listeners were busy, those due to a VST3 host (a
// program selected where it could not be told, a state it loaded), and after a program the block applied, the values
// of its input queue, which the framework set after that program without a word to its listeners: the host's report
// of each is the value the block leaves.
void BrennikProcessor::reportWhatTheBlockChanged() noexcept
{
    // Each word is taken and cleared in one exchange, so a bit set again while this loop runs is
    // handled in the next block. bits &= bits - 1 drops the lowest set bit and __builtin_ctzll
    // gives its position: bits 0b1010 in word 1 visit indices 65, then 67. Indices at or past the
    // parameter count are ignored.
    const auto& parameters = getParameters();
    for (size_t word = 0; word < untold.size(); ++word)
        for (auto bits = untold[word].exchange (0); bits != 0; bits &= bits - 1)
            if (const int index = (int)(word * 64) + __builtin_ctzll (bits); index < parameters.size())
                tellWithoutWaiting (*parameters.getUnchecked (index), index);

    // forEachDue hands over each index the VST3 host record has due, and the lambda returns the
    // parameter's current value to it. A parameter whose listeners cannot be told is also marked
    // in untold for the next block.
    vst3Host.values.forEachDue (
        [&] (int index)
        {
            auto& parameter = *parameters.getUnchecked (index);
            const float value = parameter.getValue();
            if (!vesk::FrameworkListeners::tryTell (*this, parameter, value))
                untold[(size_t)index / 64].fetch_or (std::uint64_t{1} << (index % 64));
            return value;
        });

    // pickedInThisBlock is read and cleared in one step; the host's queued indices are re-told
    // only in a block that applied a program.
    if (std::exchange (pickedInThisBlock, false))
        vst3Host.forEachQueued ([&] (int index) { tellWithoutWaiting (*parameters.getUnchecked (index), index); });
    // Called after every report above, closing the host record's block.
    vst3Host.values.blockEnded();
}

//==============================================================================
// Note routing with sustain, hold and the arpeggiator.

void BrennikProcessor::updateHold() noexcept
{
    // Hold is latched once per block, so every event in the block sees the same value. Turning
    // hold off releases every sounding and deferred note through releaseEverything.
    holdThisBlock = holdEnabled.load();
    if (holdWasEnabled && !holdThisBlock)
        releaseEverything();
    holdWasEnabled = holdThisBlock;
}

void BrennikProcessor::sendToActiveVoiceManager (const juce::MidiMessage& message) noexcept
{
    // Only the engine chosen at the last sync gets messages; wasModern is set in syncEngineMode.
    if (wasModern)
        modernVoiceManager.processMidiMessage (message);
    else
        midiVoiceManager.processMidiMessage (message);
}

void BrennikProcessor::dispatchMidiEvent (const juce::MidiMessage& message) noexcept
{
    if (message.isController())
    {
        const int cc = message.getControllerNumber();
        if (cc == 64)
        {
            // Controller values 64 to 127 count as pedal down. Lifting the pedal sends the
            // deferred note-offs, unless hold is still on; then they wait until hold is switched
            // off.
            const bool down = message.getControllerValue() > 63;
            const bool wasDown = sustainDown.exchange (down);
            if (wasDown && !down && !holdThisBlock)
                releaseDeferredNotes();
            return;
        }
        // CC 121 lifts the pedal, releasing deferred notes unless hold is on. It clears modWheel,
        // resets pitch bend on both managers and the Classic pitch multiplier to 1, then still
        // falls through to the active voice manager.
        if (cc == 121)
        {
            if (sustainDown.exchange (false) && !holdThisBlock)
                releaseDeferredNotes();
            modWheel = 0.0f;
            midiVoiceManager.resetPitchBend();
            midiVoiceManager.applyPitchMultiplier (1.0f);
            modernVoiceManager.resetPitchBend();
        }
    }
    else if (message.isNoteOnOrOff())
    {
        const int note = message.getNoteNumber();
        // One bit per MIDI channel, channel 1 in bit 0 and channel 16 in bit 15, so a note held on
        // several channels is remembered per channel.
        const auto bit = static_cast<std::uint16_t> (1u << ((message.getChannel() - 1) & 15));
        if (message.isNoteOff())
        {
            // While hold or sustain is active, a note-off is only recorded and swallowed; neither
            // the arpeggiator nor a voice manager sees it until the deferred notes are released.
            if (holdThisBlock || sustainDown.load())
            {
                heldNoteChannels[(size_t)note] = static_cast<std::uint16_t> (heldNoteChannels[(size_t)note] | bit);
                return;
            }
        }
        else
        {
            // A new note-on clears that channel's deferred bit, so a later pedal release does not
            // cut the note just struck again.
            heldNoteChannels[(size_t)note] = static_cast<std::uint16_t> (heldNoteChannels[(size_t)note] & ~bit);
        }

        // With the arpeggiator on, notes feed it instead of a voice manager; every other message
        // still reaches the active manager.
        if (arpeggiator.enabled)
        {
            if (message.isNoteOn())
                arpeggiator.noteOn (note, message.getVelocity());
            else
                arpeggiator.noteOff (note);
            return;
        }
    }

    sendToActiveVoiceManager (message);
}

void BrennikProcessor::releaseDeferredNotes() noexcept
{
    // Scans all 128 notes and clears each entry before sending, so each deferred bit is released
    // once. With the arpeggiator on, a note deferred on two channels gets noteOff twice.
    for (int note = 0; note < 128; ++note)
    {
        const auto bits = heldNoteChannels[(size_t)note];
        if (bits == 0)
            continue;
        heldNoteChannels[(size_t)note] = 0;

        for (int channel = 1; channel <= 16; ++channel)
        {
            if ((bits & (1u << (channel - 1))) == 0)
                continue;
            // Without the arpeggiator, a velocity-0 note-off goes out on the same channel the
            // note-off was deferred from.
            if (arpeggiator.enabled)
                arpeggiator.noteOff (note);
            else
                sendToActiveVoiceManager (juce::MidiMessage::noteOff (channel, note, (juce::uint8)0));
        }
    }
}

void BrennikProcessor::releaseEverything() noexcept
{
    // Both voice managers are cleared, not just the active one, together with the arpeggiator, its
    // current note and every deferred note-off.
    midiVoiceManager.handleAllNotesOff();
    modernVoiceManager.handleAllNotesOff();
    arpeggiator.reset();
    arpNote = -1;
    heldNoteChannels.fill (0);
}

//==============================================================================
// Note events from the voice managers, which gate the step sequences.

void BrennikProcessor::classicNoteCallback (void* userData, int slot, bool on)
{
    // slot indexes seqPlayback, and values outside 0 to numChannels - 1 are ignored. A note-on
    // restarts that slot's sequence before opening its gate; a note-off only closes the gate.
    if (slot < 0 || slot >= numChannels)
        return;
    auto& state = static_cast<BrennikProcessor*> (userData)->seqPlayback[(size_t)slot];
    if (on)
    {
        state.restartSequence();
        state.gate = true;
    }
    else
    {
        state.gate = false;
    }
}

void BrennikProcessor::modernNoteCallback (void* userData, bool on)
{
    // The Modern engine drives only seqPlayback entry 0; the gate follows on, and the sequence
    // restarts only on note-on.
    auto& state = static_cast<BrennikProcessor*> (userData)->seqPlayback[0];
    if (on)
        state.restartSequence();
    state.gate = on;
}
