#include "processor/BrennikProcessor.h"

#include "vst3/FrameworkListeners.h"

#include <cmath>

namespace
{
const char* const ccNumIDs[] = {"userCC1Num", "userCC2Num", "userCC3Num", "userCC4Num"};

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
    static_cast<BrennikProcessor*> (userData)->handleCC (cc, value);
}

void BrennikProcessor::handleCC (int cc, float value)
{
    const int learning = midiLearnSlot.exchange (-1);
    if (learning >= 0 && learning <= 3)
    {
        pushCC (ccNumIDs[learning], (float)cc, false);
        return;
    }

    static constexpr CachedParam slotParams[4][2] = {{userCC1Num, userCC1Target},
                                                     {userCC2Num, userCC2Target},
                                                     {userCC3Num, userCC3Target},
                                                     {userCC4Num, userCC4Target}};
    for (const auto& slot : slotParams)
    {
        const int number = truncated (slot[0]);
        const int target = truncated (slot[1]);
        if (number != cc || target <= 0)
            continue;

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

void BrennikProcessor::pushCC (const char* paramId, float value, bool normalised)
{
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
            const float normalised = change.normalised ? change.value : p->convertTo0to1 (change.value);
            setOnAudioThread (*p, p->convertTo0to1 (p->convertFrom0to1 (normalised)));
        }
    }

    if (nonFiniteRepairPending.exchange (false))
        repairNonFiniteParameters (true);

    reportWhatTheBlockChanged();
    deferredPick.blockEnded();
    if (auto* link = vst3Host.link())
        link->blockEnded();
}

void BrennikProcessor::setOnAudioThread (juce::RangedAudioParameter& parameter, float normalised) noexcept
{
    if (parameter.getValue() == normalised)
        return;
    parameter.setValue (normalised);
    const int index = parameter.getParameterIndex();
    if (!vesk::FrameworkListeners::tryTell (*this, parameter, normalised) &&
        juce::isPositiveAndBelow (index, (int)untold.size()))
    {
        untold[(size_t)index] = 1;
        // Told late, the value is still set now: a program picked before it leaves it.
        deferredPick.parameterValueChanged (index, normalised);
    }
    markChangedByTheBlock (index);
}

void BrennikProcessor::markChangedByTheBlock (int parameterIndex) noexcept
{
    if (parameterIndex >= 0 && (size_t)parameterIndex < changedByTheBlock.size() &&
        changedByTheBlock[(size_t)parameterIndex] == 0)
    {
        changedByTheBlock[(size_t)parameterIndex] = 1;
        changedList[(size_t)numChanged++] = parameterIndex;
    }
}

// The host hears of the block's own changes as its output, and the VST3 edit controller takes them at the next call of
// the host's on another thread. Values a pick off the blocks changed, due to a VST3 host with this block, go out too.
void BrennikProcessor::reportWhatTheBlockChanged() noexcept
{
    const auto& parameters = getParameters();
    // Every value told here was set before; a program picked since comes after it.
    deferredPick.retellingOnThisThread (true);
    vst3Host.forEachReportDue (
        [&] (int index)
        {
            if (!juce::isPositiveAndBelow (index, parameters.size()))
                return;
            auto& parameter = *parameters.getUnchecked (index);
            if (!vesk::FrameworkListeners::tryTell (*this, parameter, parameter.getValue()))
                untold[(size_t)index] = 1;
            markChangedByTheBlock (index);
        });

    auto* link = vst3Host.link();
    int stillUntold = 0;
    for (int n = 0; n < numChanged; ++n)
    {
        const int index = changedList[(size_t)n];
        auto& parameter = *parameters.getUnchecked (index);
        const float value = parameter.getValue();
        changedByTheBlock[(size_t)index] = 0;
        if (untold[(size_t)index] != 0)
        {
            // Told again with the next block.
            if (vesk::FrameworkListeners::tryTell (*this, parameter, value))
                untold[(size_t)index] = 0;
            else
            {
                changedList[(size_t)stillUntold++] = index;
                changedByTheBlock[(size_t)index] = 1;
                continue;
            }
        }
        if (link != nullptr)
            link->reportedByBlock (index, value);
    }
    numChanged = stillUntold;
    deferredPick.retellingOnThisThread (false);

    if (programChangedByTheBlock && link != nullptr)
        link->programChangedByBlock (currentIndex.load());
    programChangedByTheBlock = false;
}

//==============================================================================
// Note routing with sustain, hold and the arpeggiator.

void BrennikProcessor::updateHold() noexcept
{
    holdThisBlock = holdEnabled.load();
    if (holdWasEnabled && !holdThisBlock)
        releaseEverything();
    holdWasEnabled = holdThisBlock;
}

void BrennikProcessor::sendToActiveVoiceManager (const juce::MidiMessage& message) noexcept
{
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
            const bool down = message.getControllerValue() > 63;
            const bool wasDown = sustainDown.exchange (down);
            if (wasDown && !down && !holdThisBlock)
                releaseDeferredNotes();
            return;
        }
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
        const auto bit = static_cast<std::uint16_t> (1u << ((message.getChannel() - 1) & 15));
        if (message.isNoteOff())
        {
            if (holdThisBlock || sustainDown.load())
            {
                heldNoteChannels[(size_t)note] = static_cast<std::uint16_t> (heldNoteChannels[(size_t)note] | bit);
                return;
            }
        }
        else
        {
            heldNoteChannels[(size_t)note] = static_cast<std::uint16_t> (heldNoteChannels[(size_t)note] & ~bit);
        }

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
            if (arpeggiator.enabled)
                arpeggiator.noteOff (note);
            else
                sendToActiveVoiceManager (juce::MidiMessage::noteOff (channel, note, (juce::uint8)0));
        }
    }
}

void BrennikProcessor::releaseEverything() noexcept
{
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
    auto& state = static_cast<BrennikProcessor*> (userData)->seqPlayback[0];
    if (on)
        state.restartSequence();
    state.gate = on;
}
