#include "processor/BrennikProcessor.h"

#include "engine/TailMeter.h"
#include "processor/AudioBlockScope.h"
#include "processor/SoftClip.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

namespace
{
constexpr float kQuarterPi = 0.7853982f;
// Long enough that the sound ending before a reset is not heard as a click, short enough that the new program
// follows at once.
constexpr double kFadeOutSeconds = 0.005;

const vesk::ChipWaveform dutyWaveforms[] = {vesk::Pulse25, vesk::Pulse50, vesk::Pulse75, vesk::Pulse12};

// Whether the step gains stay put bit for bit on their next step towards the targets.
inline bool stepGainsSettled (const __m128 (&gains)[2], const float* targets, __m128 gainStep) noexcept
{
    bool settled = true;
    for (size_t half = 0; half < 2; ++half)
    {
        const __m128 target = _mm_loadu_ps (targets + 4 * half);
        const __m128 next = _mm_add_ps (gains[half], _mm_mul_ps (_mm_sub_ps (target, gains[half]), gainStep));
        const __m128i same = _mm_cmpeq_epi32 (_mm_castps_si128 (next), _mm_castps_si128 (gains[half]));
        settled = settled && _mm_movemask_epi8 (same) == 0xffff;
    }
    return settled;
}
} // namespace

// What one block's sample loop carries from step to step: where the output goes, the MIDI events still due, the
// output stage's filter and gain states (the eight channels' four to a vector register) and the chip run waiting to
// render.
struct BrennikProcessor::BlockState
{
    float* left = nullptr;
    float* right = nullptr;
    // The samples to render: from first up to numSamples.
    int first = 0;
    int numSamples = 0;
    juce::MidiBufferIterator event;
    juce::MidiBufferIterator lastEvent;
    bool seqOn = false;
    bool glidesEnabled = false;
    bool tremoloOn = false;

    __m128 dcIn[2];
    __m128 dcOut[2];
    __m128 gains[2];
    __m128 toLeftGain[2];
    __m128 toRightGain[2];
    std::array<float, 4> dc{};
    float dcCoeff = 0.995f;
    float channelDcCoeff = 0.999f;
    float volume = 1.0f;
    float gainCoeff = 0.0f;
    int scopeIndex = 0;

    bool runs = true;
    int runStart = 0;
    unsigned pitchedInRun = 0; // channels with a pitch set within the run, one bit each
};

//==============================================================================
// The audio block: a short list of steps around one sample loop per engine.

// Every block, bypassed or not, starts with a program asked for before it, before anything reads the parameters, and
// ends with the plug-in's own changes, which the wrappers report with it.
struct BrennikProcessor::BlockOnThisThread
{
    explicit BlockOnThisThread (BrennikProcessor& p) noexcept
        : processor (p)
    {
        processor.applyAskedPick();
    }
    ~BlockOnThisThread() { processor.applyOwnChanges(); }
    BrennikProcessor& processor;
    const vesk::AudioBlockScope scope;
};

void BrennikProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    const BlockOnThisThread onThisThread (*this);
    buffer.clear();
    if (buffer.getNumChannels() <= 0)
        return;

    bypassed = false;
    const int numSamples = buffer.getNumSamples();
    takeResetRequests();
    const int newSoundFrom = fadeOutRemaining > 0 ? renderFadeOut (buffer, midiMessages) : 0;
    const bool fading = fadeOutRemaining > 0;
    prepareBlock (midiMessages, numSamples, !fading);
    if (!fading)
    {
        releaseHeldEvents();
        renderSpan (buffer, midiMessages, newSoundFrom, numSamples, true);
    }

    lastOutputPeak = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        lastOutputPeak = std::max (lastOutputPeak, buffer.getMagnitude (c, 0, numSamples));
}

// Renders the block's samples from first up to end, with the block's events or without them, through the engine,
// the fade-in and the output stage.
void BrennikProcessor::renderSpan (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midiMessages, int first,
                                   int end, bool withEvents) noexcept
{
    BlockState block;
    startBlock (block, buffer, midiMessages);
    block.first = first;
    block.numSamples = end;
    if (!withEvents)
        block.event = block.lastEvent;
    const bool modern = wasModern;
    if (modern)
        renderModern (block);
    else
        renderClassic (block);
    finishBlock (block);

    for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
        channelActive[ch].store (!modern && midiVoiceManager.slotNote[ch] >= 0, std::memory_order_relaxed);
    // Refers to the block's channels: no allocation.
    juce::AudioBuffer<float> span (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), first, end - first);
    applyFadeIn (span);
    renderOutputStage (span, modern);
}

//==============================================================================
// Resets: at once, or after a short fade-out.

void BrennikProcessor::requestResetWithFade() noexcept
{
    resetWithFadeRequested.store (true);
    resetRequested.store (true);
}

// A program or a restored state fades the sound out before the reset, unless nothing was heard. The host's reset
// ends everything at once, a fade-out under way too: the host stopped the audio, and none of the old sound may come
// back. A bare request (the editor's engine switch) resets at once, or with a fade-out under way, after it.
void BrennikProcessor::takeResetRequests() noexcept
{
    if (!resetRequested.exchange (false))
        return;
    const bool fromHost = hostResetRequested.exchange (false);
    const bool withFade = resetWithFadeRequested.exchange (false);
    if (fromHost)
    {
        fadeOutRemaining = 0;
        dropHeldNotes();
    }
    else if (fadeOutRemaining > 0)
    {
        return;
    }
    else if (withFade && !(lastOutputPeak < vesk::TailMeter::silenceFloor))
    {
        fadeOutRemaining = juce::jmax (1, juce::roundToInt (currentSampleRate * kFadeOutSeconds));
        fadeOutGain = 1.0f;
        return;
    }
    applyPendingReset();
}

// The sound before a requested reset, with the settings it had, its level falling to zero; the engines reset where
// it ends. Returns where the new sound starts, the block's end while the fade-out goes on. The block's events wait
// for the new sound: taken as it starts when they fall inside the fade-out, kept while it goes on past the block.
int BrennikProcessor::renderFadeOut (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midiMessages) noexcept
{
    const int numSamples = buffer.getNumSamples();
    if (fadeOutRemaining >= numSamples)
    {
        // More events than the store takes end the fade-out sooner, where the first that does not fit falls.
        const int full = holdEvents (midiMessages, numSamples);
        if (full >= 0)
            fadeOutRemaining = full;
    }

    const int end = juce::jmin (numSamples, fadeOutRemaining);
    if (end > 0)
    {
        renderSpan (buffer, midiMessages, 0, end, false);
        auto* const* channels = buffer.getArrayOfWritePointers();
        for (int n = 0; n < end; ++n)
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                channels[c][n] *= fadeOutGain;
            fadeOutGain -= fadeOutGain / (float)fadeOutRemaining--;
        }
    }
    if (fadeOutRemaining == 0)
        applyPendingReset();
    return end;
}

// Keeps the block's events for the new sound. When they do not all fit, keeps none of them, for the block to give
// them to the new sound, and returns where the first that does not fit falls; -1 when they all fit.
int BrennikProcessor::holdEvents (const juce::MidiBuffer& midiMessages, int numSamples) noexcept
{
    const int before = numHeldEvents;
    for (const auto metadata : midiMessages)
    {
        // The block never gives the engines system-exclusive data or an event past its end.
        if (metadata.numBytes > 3 || metadata.samplePosition >= numSamples)
            continue;
        if (numHeldEvents == maxHeldEvents)
        {
            numHeldEvents = before;
            return juce::jmax (0, metadata.samplePosition);
        }
        auto& held = heldEvents[(size_t)numHeldEvents++];
        std::copy (metadata.data, metadata.data + metadata.numBytes, held.bytes.begin());
        held.size = metadata.numBytes;
    }
    return -1;
}

void BrennikProcessor::releaseHeldEvents() noexcept
{
    for (int i = 0; i < numHeldEvents; ++i)
    {
        const auto& held = heldEvents[(size_t)i];
        dispatchMidiEvent (juce::MidiMessage (held.bytes.data(), held.size));
    }
    numHeldEvents = 0;
}

// The notes kept through a fade-out that an immediate reset cut short never sound; the rest still reaches the note
// routing, so that a pedal, wheel or controller that changed meanwhile is right afterwards.
void BrennikProcessor::dropHeldNotes() noexcept
{
    int kept = 0;
    for (int i = 0; i < numHeldEvents; ++i)
        if ((heldEvents[(size_t)i].bytes[0] & 0xe0) != 0x80)
            heldEvents[(size_t)kept++] = heldEvents[(size_t)i];
    numHeldEvents = kept;
}

//==============================================================================

// Ending every note as the bypass begins leaves nothing that the host could end unheard. The reset also arms the
// start-up fade and the settling of the DC blockers for the first block after the bypass. Notes played during the
// bypass stay unheard; everything else still reaches the note routing, so that a pedal, hold or controller that
// changed meanwhile is right afterwards.
void BrennikProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const BlockOnThisThread onThisThread (*this);
    buffer.clear();
    lastOutputPeak = 0.0f;
    if (resetRequested.exchange (false))
    {
        hostResetRequested.store (false);
        resetWithFadeRequested.store (false);
        applyPendingReset();
    }
    else if (!bypassed)
    {
        // The host's pedal and pitch wheel stay where they are.
        const bool pedalDown = sustainDown.load();
        const float bend = modernEngine.pitchBendMultiplier;
        applyPendingReset();
        sustainDown.store (pedalDown);
        modernEngine.setPitchBendMultiplier (bend);
    }
    bypassed = true;

    keyboardState.processNextMidiBuffer (midiMessages, 0, buffer.getNumSamples(), true);
    updateHold();
    // A fade-out under way ends in the reset above.
    fadeOutRemaining = 0;
    dropHeldNotes();
    releaseHeldEvents();
    for (const auto metadata : midiMessages)
    {
        if (metadata.numBytes > 3)
            continue;
        const auto message = metadata.getMessage();
        if (!message.isNoteOnOrOff())
            dispatchMidiEvent (message);
    }
    for (auto& active : channelActive)
        active.store (false, std::memory_order_relaxed);
}

// Everything that changes the engines before the first sample: the tempo, the settings (not while the sound fades
// out before a reset: it keeps the settings it had), the keyboard display and the hold switch.
void BrennikProcessor::prepareBlock (juce::MidiBuffer& midiMessages, int numSamples, bool settings) noexcept
{
    readHostTempo();
    replaceNonFiniteParameters();
    if (settings)
    {
        float restingBefore[numChannels];
        apu.restingLevels (restingBefore);
        updateDspFromParameters();
        if (settleDcBlockers)
            settleDcBlockersOnIdleChip();
        else if (!wasModern)
            followRestingLevels (restingBefore);
        updateEffectsFromParameters();
        for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
        {
            const float theta = (raw (static_cast<CachedParam> (p1Pan + (int)ch)) + 1.0f) * kQuarterPi;
            panLeftGain[ch] = std::cos (theta);
            panRightGain[ch] = std::sin (theta);
        }
    }

    keyboardState.processNextMidiBuffer (midiMessages, 0, numSamples, true);
    updateHold();
}

void BrennikProcessor::startBlock (BlockState& block, juce::AudioBuffer<float>& buffer,
                                   const juce::MidiBuffer& midiMessages) noexcept
{
    lfo.modWheel = modWheel;
    if (lfo.modWheel <= 0.0f)
        lfo.modWheelPhase = 0.0;

    block.numSamples = buffer.getNumSamples();
    block.seqOn = seqPlayback[0].enabled;
    // Glides are switched on or off for the whole block, with the parameters above.
    block.glidesEnabled = std::any_of (std::begin (midiVoiceManager.porta), std::end (midiVoiceManager.porta),
                                       [] (const vesk::Portamento& glide) { return glide.enabled; });
    block.tremoloOn = lfo.enabled && lfo.tremoloDepth != 0.0f;
    block.left = buffer.getWritePointer (0);
    block.right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
    block.event = midiMessages.cbegin();
    block.lastEvent = midiMessages.cend();

    static_assert (numChannels == 8);
    for (size_t half = 0; half < 2; ++half)
    {
        block.dcIn[half] = _mm_loadu_ps (channelDcIn.data() + 4 * half);
        block.dcOut[half] = _mm_loadu_ps (channelDcOut.data() + 4 * half);
        block.gains[half] = _mm_loadu_ps (stepGain.data() + 4 * half);
        block.toLeftGain[half] = _mm_loadu_ps (panLeftGain.data() + 4 * half);
        block.toRightGain[half] = _mm_loadu_ps (panRightGain.data() + 4 * half);
    }
    block.dc = masterDcState;
    block.dcCoeff = masterDcCoeff;
    block.channelDcCoeff = channelDcCoeff;
    block.volume = classicVolume;
    block.gainCoeff = stepGainCoeff;
    block.scopeIndex = scopeBuffer.writeIndex.load (std::memory_order_relaxed);
}

void BrennikProcessor::finishBlock (const BlockState& block) noexcept
{
    for (size_t half = 0; half < 2; ++half)
    {
        _mm_storeu_ps (channelDcIn.data() + 4 * half, block.dcIn[half]);
        _mm_storeu_ps (channelDcOut.data() + 4 * half, block.dcOut[half]);
        _mm_storeu_ps (stepGain.data() + 4 * half, block.gains[half]);
    }
    masterDcState = block.dc;
    sanitiseDcBlockers();
}

void BrennikProcessor::applyFadeIn (juce::AudioBuffer<float>& buffer) noexcept
{
    if (fadeInRemaining <= 0)
        return;

    const int numSamples = buffer.getNumSamples();
    int remaining = fadeInRemaining;
    for (int n = 0; n < numSamples && remaining > 0; ++n, --remaining)
    {
        const float gain = remaining > 512 ? 0.0f : (float)(512 - remaining) / 512.0f;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.getWritePointer (c)[n] *= gain;
    }
    fadeInRemaining = juce::jmax (0, fadeInRemaining - numSamples);
}

void BrennikProcessor::renderOutputStage (juce::AudioBuffer<float>& buffer, bool modern) noexcept
{
    effectsChain.inputIsStereo = !modern;
    effectsChain.voicesSounding = modern
                                      ? modernEngine.getHeldVoiceCount() > 0
                                      : std::any_of (channelActive.begin(), channelActive.end(),
                                                     [] (const auto& a) { return a.load (std::memory_order_relaxed); });
    effectsChain.process (buffer);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        vesk::SoftClip::process (buffer.getWritePointer (c), buffer.getNumSamples());
}

inline void BrennikProcessor::dispatchEventsDueAt (BlockState& block, int n) noexcept
{
    for (; block.event != block.lastEvent && (*block.event).samplePosition <= n; ++block.event)
    {
        const auto metadata = *block.event;
        // System-exclusive data means nothing to either engine and would not fit a short message.
        if (metadata.numBytes > 3)
            continue;
        dispatchMidiEvent (metadata.getMessage());
    }
}

//==============================================================================
// The Modern engine's sample loop.

void BrennikProcessor::renderModern (BlockState& block) noexcept
{
    // The block's values in locals, which the calls into the engine cannot change.
    float* const left = block.left;
    const int numSamples = block.numSamples;
    const bool tremoloOn = block.tremoloOn;
    const bool seqOn = block.seqOn;
    auto dc = block.dc;
    const float dcCoeff = block.dcCoeff;
    int scopeIndex = block.scopeIndex;
    for (int n = block.first; n < numSamples; ++n)
    {
        dispatchEventsDueAt (block, n);
        // Calls only when there is something to step or to release.
        if (arpeggiator.enabled || arpNote >= 0)
            clockArpeggiator ([] {});

        float tremolo;
        const float multiplier = advanceLfo (tremoloOn, tremolo);
        if (multiplier != 1.0f)
            modernVoiceManager.applyPitchMultiplier (multiplier);
        const float stepLevel = seqOn ? runModernStep() : 1.0f;
        const float s = modernEngine.process() * tremolo * stepLevel;

        const float y = s - dc[0] + dcCoeff * dc[1];
        dc[0] = s;
        dc[1] = y;
        scopeBuffer.samples[(size_t)scopeIndex].store (y, std::memory_order_relaxed);
        scopeIndex = (scopeIndex + 1) & (vesk::WaveformBuffer::size - 1);
        scopeBuffer.writeIndex.store (scopeIndex, std::memory_order_relaxed);
        left[n] = y;
    }
    block.dc = dc;
    block.scopeIndex = scopeIndex;
}

//==============================================================================
// The Classic chip's sample loop.
//
// The chip's samples wait while the work of each sample only moves the voices' pitches: those are kept for every
// waiting sample and set on the chip as it renders the run. Anything else that changes the chip (events,
// arpeggiator notes, step duties and volumes) renders the waiting samples first. Without runs every sample renders
// at once and the pitches go straight to the chip.

void BrennikProcessor::renderClassic (BlockState& block) noexcept
{
    block.runs = chipRunsEnabled;
    block.runStart = block.first;
    block.pitchedInRun = 0;

    // After notes or settings change, the step looks at every channel once.
    bool everyChannel = true;
    for (int n = block.first; n < block.numSamples; ++n)
    {
        if (block.event != block.lastEvent && (*block.event).samplePosition <= n)
        {
            renderChipRun (block, n);
            dispatchEventsDueAt (block, n);
            everyChannel = true;
        }

        // With nothing to do per sample, the samples up to the next event join the run at once.
        if (classicSampleIsIdle (block))
            n = queueIdleSamples (block, n) - 1;
        else
            runClassicSample (block, n, everyChannel);
    }
    renderChipRun (block, block.numSamples);
}

inline bool BrennikProcessor::classicSampleIsIdle (const BlockState& block) const noexcept
{
    return block.runs && !arpeggiator.enabled && arpNote < 0 && !lfo.enabled && lfo.modWheel <= 0.0f &&
           !block.glidesEnabled && lastPitchMultiplier == 1.0f && !seqPlayback[0].enabled && classicStepCleared;
}

// Queues the samples from n up to the next event (or a full run) with nothing to change; returns where it stopped.
inline int BrennikProcessor::queueIdleSamples (BlockState& block, int n) noexcept
{
    const __m128 keep = _mm_set1_ps (vesk::Apu::keepFrequency);
    int end = juce::jmin (block.numSamples, block.runStart + chipRunLength);
    if (block.event != block.lastEvent)
        end = juce::jmin (end, (*block.event).samplePosition);
    for (int k = n; k < end; ++k)
    {
        const auto i = (size_t)(k - block.runStart);
        chipRunTremolo[i] = 1.0f;
        _mm_storeu_ps (chipRunPitch.data() + i * numChannels, keep);
        _mm_storeu_ps (chipRunPitch.data() + i * numChannels + 4, keep);
    }
    if (end - block.runStart == chipRunLength)
        renderChipRun (block, end);
    return end;
}

// One sample's work: the arpeggiator, the LFO, glides and the step sequence, with the pitches they set queued for
// the run.
inline void BrennikProcessor::runClassicSample (BlockState& block, int n, bool& everyChannel) noexcept
{
    // Calls only when there is something to step or to release.
    if (arpeggiator.enabled || arpNote >= 0)
        clockArpeggiator (
            [&]
            {
                renderChipRun (block, n);
                everyChannel = true;
            });

    float tremolo;
    const float multiplier = advanceLfo (block.tremoloOn, tremolo);

    // The pitch work of this sample lands in the run's entry for it, which the step may move to the start of a new
    // run.
    const bool runs = block.runs;
    const __m128 keep = _mm_set1_ps (vesk::Apu::keepFrequency);
    float pitchNow[numChannels];
    float* const pitch = runs ? pitchNow : nullptr;
    if (runs)
    {
        _mm_storeu_ps (pitchNow, keep);
        _mm_storeu_ps (pitchNow + 4, keep);
    }
    midiVoiceManager.deferredFrequency = pitch;
    if (block.glidesEnabled)
        midiVoiceManager.tickPortamento();
    if (multiplier != 1.0f || lastPitchMultiplier != 1.0f)
        midiVoiceManager.applyPitchMultiplier (multiplier);
    lastPitchMultiplier = multiplier;

    if (seqPlayback[0].enabled || !classicStepCleared)
        runClassicStep (everyChannel || !runs, !runs, [&] { renderChipRun (block, n); });
    everyChannel = false;
    midiVoiceManager.deferredFrequency = nullptr;

    const int i = n - block.runStart;
    if (runs)
    {
        const __m128 low = _mm_loadu_ps (pitchNow);
        const __m128 high = _mm_loadu_ps (pitchNow + 4);
        _mm_storeu_ps (chipRunPitch.data() + i * numChannels, low);
        _mm_storeu_ps (chipRunPitch.data() + i * numChannels + 4, high);
        block.pitchedInRun |= (unsigned)_mm_movemask_ps (_mm_cmpneq_ps (low, keep)) |
                              (unsigned)_mm_movemask_ps (_mm_cmpneq_ps (high, keep)) << 4;
    }
    chipRunTremolo[(size_t)i] = tremolo;
    if (!runs || i + 1 == chipRunLength)
        renderChipRun (block, n + 1);
}

// Renders the waiting samples up to upTo and mixes them into the output.
inline void BrennikProcessor::renderChipRun (BlockState& block, int upTo) noexcept
{
    const int count = upTo - block.runStart;
    if (count <= 0)
        return;
    // A single sample costs less through the per-sample path, which gives the same output.
    if (count > 1)
    {
        apu.processBlock (chipRun.data(), count, chipRunPitch.data(), block.pitchedInRun);
    }
    else
    {
        if (block.pitchedInRun != 0)
            apu.setPitch (chipRunPitch.data());
        apu.processIndividual (chipRun.data());
    }
    mixChipRun (block, count);
    block.runStart = upTo;
    block.pitchedInRun = 0;
}

// The channel DC blockers, step gains and pan, the tremolo and the master DC blockers over a rendered run.
inline void BrennikProcessor::mixChipRun (BlockState& block, int count) noexcept
{
    const __m128 gainStep = _mm_set1_ps (block.gainCoeff);
    const __m128 dcFeedback = _mm_set1_ps (block.channelDcCoeff);
    const float masterFeedback = block.dcCoeff;
    const float volume = block.volume;
    // Settled step gains stay put bit for bit while their targets do, which they do within a run.
    const bool gainsSettled = stepGainsSettled (block.gains, stepGainTarget.data(), gainStep);
    // The states go into locals for the run, where the compiler keeps them in registers.
    __m128 in[2] = {block.dcIn[0], block.dcIn[1]}, out[2] = {block.dcOut[0], block.dcOut[1]};
    __m128 gain[2] = {block.gains[0], block.gains[1]};
    const __m128 toLeftGain[2] = {block.toLeftGain[0], block.toLeftGain[1]};
    const __m128 toRightGain[2] = {block.toRightGain[0], block.toRightGain[1]};
    auto master = block.dc;
    int scope = block.scopeIndex;
    float* const left = block.left + block.runStart;
    float* const right = block.right != nullptr ? block.right + block.runStart : nullptr;
    const float* x = chipRun.data();
    for (int i = 0; i < count; ++i, x += numChannels)
    {
        // The left and right sums run side by side in the two low lanes, each channel by channel in order.
        __m128 sums = _mm_setzero_ps();
        for (size_t half = 0; half < 2; ++half)
        {
            const __m128 v = _mm_loadu_ps (x + 4 * half);
            const __m128 y = _mm_add_ps (_mm_sub_ps (v, in[half]), _mm_mul_ps (dcFeedback, out[half]));
            in[half] = v;
            out[half] = y;
            if (!gainsSettled)
            {
                const __m128 target = _mm_loadu_ps (stepGainTarget.data() + 4 * half);
                gain[half] = _mm_add_ps (gain[half], _mm_mul_ps (_mm_sub_ps (target, gain[half]), gainStep));
            }
            const __m128 c = _mm_mul_ps (y, gain[half]);
            const __m128 toLeft = _mm_mul_ps (c, toLeftGain[half]);
            const __m128 toRight = _mm_mul_ps (c, toRightGain[half]);
            const __m128 first = _mm_unpacklo_ps (toLeft, toRight);
            const __m128 second = _mm_unpackhi_ps (toLeft, toRight);
            sums = _mm_add_ps (sums, first);
            sums = _mm_add_ps (sums, _mm_movehl_ps (first, first));
            sums = _mm_add_ps (sums, second);
            sums = _mm_add_ps (sums, _mm_movehl_ps (second, second));
        }
        const float sumLeft = _mm_cvtss_f32 (sums);
        const float sumRight = _mm_cvtss_f32 (_mm_shuffle_ps (sums, sums, _MM_SHUFFLE (1, 1, 1, 1)));
        const float tremolo = chipRunTremolo[(size_t)i];

        const float l = tremolo * sumLeft;
        const float yl = l - master[0] + masterFeedback * master[1];
        master[0] = l;
        master[1] = yl;
        const float outLeft = yl * volume;
        scopeBuffer.samples[(size_t)scope].store (outLeft, std::memory_order_relaxed);
        scope = (scope + 1) & (vesk::WaveformBuffer::size - 1);
        left[i] = outLeft;

        if (right != nullptr)
        {
            const float r = tremolo * sumRight;
            const float yr = r - master[2] + masterFeedback * master[3];
            master[2] = r;
            master[3] = yr;
            right[i] = yr * volume;
        }
    }
    scopeBuffer.writeIndex.store (scope, std::memory_order_relaxed);
    block.scopeIndex = scope;
    block.dc = master;
    for (size_t half = 0; half < 2; ++half)
    {
        block.dcIn[half] = in[half];
        block.dcOut[half] = out[half];
        block.gains[half] = gain[half];
    }
}

//==============================================================================
// The block's per-sample helpers.

void BrennikProcessor::applyPendingReset() noexcept
{
    effectsChain.reset();
    apu.reset();
    modernEngine.reset();
    midiVoiceManager.handleAllNotesOff();
    modernVoiceManager.handleAllNotesOff();
    arpeggiator.reset();

    arpNote = -1;
    lfo.phase = 0.0;
    lfo.modWheelPhase = 0.0;

    for (auto& s : seqPlayback)
    {
        s.restartSequence();
        s.gate = false;
    }
    for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
    {
        lastStepPitch[ch] = 0.0f;
        midiVoiceManager.stepPitch[ch] = 0.0f;
    }

    sustainDown.exchange (false);
    heldNoteChannels.fill (0);
    fadeInRemaining = fadeInLength;
    settleDcBlockers = true;
    invalidateParamCache();
}

void BrennikProcessor::readHostTempo() noexcept
{
    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
            if (const auto tempo = position->getBpm())
                if (std::isfinite (*tempo))
                    bpm = juce::jlimit (20.0f, 999.0f, (float)*tempo);
}

void BrennikProcessor::sanitiseDcBlockers() noexcept
{
    auto clearIfNotFinite = [] (float& v)
    {
        if (!std::isfinite (v))
            v = 0.0f;
    };
    for (auto& v : masterDcState)
        clearIfNotFinite (v);
    for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
    {
        // A channel's input and output belong together: clear both when either went bad.
        if (!std::isfinite (channelDcIn[ch]) || !std::isfinite (channelDcOut[ch]))
            channelDcIn[ch] = channelDcOut[ch] = 0.0f;
        clearIfNotFinite (stepGain[ch]);
    }
}

// The idle chip does not rest at zero (the pulses, the triangle and the DPCM counter hold levels), and blockers
// starting from zero would let that step through as a burst lasting about half a second. Starting each channel
// blocker from the level the chip is about to put out makes an idle chip exactly silent.
void BrennikProcessor::settleDcBlockersOnIdleChip() noexcept
{
    settleDcBlockers = false;
    masterDcState.fill (0.0f);
    channelDcOut.fill (0.0f);
    if (wasModern)
    {
        channelDcIn.fill (0.0f);
        return;
    }
    idleProbe = apu; // renders the next sample without advancing the real chip
    float x[numChannels];
    idleProbe.processIndividual (x);
    std::copy (std::begin (x), std::end (x), channelDcIn.begin());
}

// A resting voice puts out a constant level, which the channel DC blockers have taken as the chip's DC. Any
// setting that moves that level (a channel's mix shapes the chip's level curve) would step every resting voice's
// output, and the blockers would pass the step as a thump. So a channel whose last output was its resting level
// takes the new resting level as its blocker's last input: the change itself never reaches the output, an idle
// chip stays exactly silent, and a tail still dying away goes on as it was. The DPCM voice rests at its counter's
// level, which it never leaves except by the deltas it plays, so a mix change on it keeps only those deltas. A
// voice that is sounding keeps the chip's own response: its waveform's level moves with the mix.
void BrennikProcessor::followRestingLevels (const float* restingBefore) noexcept
{
    float restingNow[numChannels];
    apu.restingLevels (restingNow);
    for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
        if (channelDcIn[ch] == restingBefore[ch])
            channelDcIn[ch] = restingNow[ch];
}

// Advances the LFO and the mod-wheel vibrato one sample; returns the pitch multiplier and gives the tremolo gain.
float BrennikProcessor::advanceLfo (bool tremoloOn, float& tremolo) noexcept
{
    if (lfo.enabled)
    {
        lfo.phase += lfo.phaseIncrement;
        if (lfo.phase >= 1.0)
            lfo.phase -= 1.0;
        lfo.value = std::sin ((float)(juce::MathConstants<double>::twoPi * lfo.phase));
    }
    if (lfo.modWheel > 0.0f)
    {
        lfo.modWheelPhase += lfo.modWheelIncrement;
        if (lfo.modWheelPhase >= 1.0)
            lfo.modWheelPhase -= 1.0;
        lfo.modWheelValue = std::sin ((float)(juce::MathConstants<double>::twoPi * lfo.modWheelPhase));
    }
    float vibrato = 0.0f;
    if (lfo.enabled && lfo.vibratoDepth != 0.0f)
        vibrato += 2.0f * lfo.vibratoDepth * lfo.value;
    if (lfo.modWheel > 0.0f)
        vibrato += lfo.modWheel * lfo.modWheelValue * 0.5f;
    tremolo = tremoloOn ? 1.0f - lfo.tremoloDepth * (1.0f - (lfo.value + 1.0f) * 0.5f) : 1.0f;
    return vibrato == 0.0f ? 1.0f : std::exp2 (vibrato / 12.0f);
}

template <typename BeforeNotes> inline void BrennikProcessor::clockArpeggiator (BeforeNotes&& beforeNotes) noexcept
{
    if (!arpeggiator.enabled)
    {
        if (arpNote >= 0)
        {
            beforeNotes();
            sendToActiveVoiceManager (juce::MidiMessage::noteOff (1, arpNote, (juce::uint8)0));
            arpNote = -1;
        }
        return;
    }

    int note = -1;
    const int result = arpeggiator.process (note);
    if (result == 1)
    {
        beforeNotes();
        if (arpNote >= 0)
            sendToActiveVoiceManager (juce::MidiMessage::noteOff (1, arpNote, (juce::uint8)0));
        arpNote = -1;
        // Octave transposition can leave the MIDI range; such a step stays silent.
        if (note >= 0 && note <= 127)
        {
            sendToActiveVoiceManager (juce::MidiMessage::noteOn (1, note, (juce::uint8)arpeggiator.velocity));
            arpNote = note;
        }
    }
    else if (result == 2 && arpNote >= 0)
    {
        beforeNotes();
        sendToActiveVoiceManager (juce::MidiMessage::noteOff (1, arpNote, (juce::uint8)0));
        arpNote = -1;
    }
}

//==============================================================================
// Step-sequencer playback.

bool BrennikProcessor::advanceSequence (vesk::SeqPlaybackState& s, int& v, float& p, int& d) noexcept
{
    const auto& data = *s.data;
    auto advanceLane = [] (int& pos, bool& done, int length, bool loops)
    {
        if (length <= 0 || done)
            return;
        const int next = pos + 1;
        if (next < length)
            pos = next;
        else if (loops)
            pos = 0;
        else
        {
            done = true;
            pos = length - 1;
        }
    };

    if (!s.restart)
    {
        s.phase += (double)s.rate / s.sampleRate;
        if (s.phase >= 1.0)
        {
            s.phase -= 1.0;
            advanceLane (s.volPos, s.volDone, data.numVol, data.volLoop);
            advanceLane (s.pitchPos, s.pitchDone, data.numPitch, data.pitchLoop);
            advanceLane (s.dutyPos, s.dutyDone, data.numDuty, data.dutyLoop);
        }
    }
    s.restart = false;

    // A snapshot may have shortened a lane under a running position: read only inside the record.
    auto laneValue = [] (const std::array<int, vesk::StepSequenceData::maxSteps>& lane, int pos)
    { return lane[(size_t)juce::jlimit (0, vesk::StepSequenceData::maxSteps - 1, pos)]; };

    v = data.numVol > 0 && !s.volDone ? laneValue (data.vol, s.volPos) : -1;
    p = data.numPitch > 0 && !s.pitchDone ? (float)laneValue (data.pitch, s.pitchPos) : 0.0f;
    d = data.numDuty > 0 && !s.dutyDone ? laneValue (data.duty, s.dutyPos) : -1;
    return true;
}

int BrennikProcessor::currentStepOf (const vesk::SeqPlaybackState& s) noexcept
{
    if (s.data == nullptr)
        return 0;
    if (s.data->numVol > 0)
        return s.volPos;
    if (s.data->numPitch > 0)
        return s.pitchPos;
    if (s.data->numDuty > 0)
        return s.dutyPos;
    return 0;
}

void BrennikProcessor::clearStepPitch (int channel) noexcept
{
    const auto ch = (size_t)channel;
    if (lastStepPitch[ch] == 0.0f)
        return;
    lastStepPitch[ch] = 0.0f;
    midiVoiceManager.stepPitch[ch] = 0.0f;
    if (midiVoiceManager.slotNote[ch] >= 0)
        midiVoiceManager.recomputeFrequency (channel);
}

// One step of a running channel's sequence: its gain target, pitch offset and duty.
template <typename BeforeChipChange>
inline void BrennikProcessor::stepClassicChannel (int ch, vesk::SeqPlaybackState& s, bool repeatedDutyChanges,
                                                  BeforeChipChange& beforeChipChange) noexcept
{
    int v, d;
    float p;
    advanceSequence (s, v, p, d);

    if (v >= 0 && (ch == 0 || ch == 1 || ch == 3 || ch == 5 || ch == 6))
    {
        const float target = (float)v / 15.0f;
        if (target != stepGainTarget[(size_t)ch])
        {
            beforeChipChange();
            stepGainTarget[(size_t)ch] = target;
        }
    }

    if (p != lastStepPitch[(size_t)ch])
    {
        lastStepPitch[(size_t)ch] = p;
        midiVoiceManager.stepPitch[ch] = p;
        if (midiVoiceManager.slotNote[ch] >= 0)
            midiVoiceManager.recomputeFrequency (ch);
    }

    // Set again while the lane holds it, a duty changes nothing the chip plays.
    if (d >= 0 && (ch == 0 || ch == 1 || ch == 5 || ch == 6) && (repeatedDutyChanges || d != stepDutyInRun[(size_t)ch]))
    {
        beforeChipChange();
        stepDutyInRun[(size_t)ch] = d;
        setStepDuty (ch, d);
    }
    seqCurrentStep[(size_t)ch].store (currentStepOf (s), std::memory_order_relaxed);
}

inline void BrennikProcessor::setStepDuty (int ch, int duty) noexcept
{
    if (ch == 0)
        apu.pulse1.setDuty (duty);
    else if (ch == 1)
        apu.pulse2.setDuty (duty);
    else if (ch == 5)
        apu.vrc6Pulse1.setDuty (duty);
    else
        apu.vrc6Pulse2.setDuty (duty);
}

template <typename BeforeChipChange>
inline void BrennikProcessor::runClassicStep (bool everyChannel, bool repeatedDutyChanges,
                                              BeforeChipChange&& beforeChipChange) noexcept
{
    if (!seqPlayback[0].enabled)
    {
        // Once cleared, nothing changes the offsets or targets until the sequencer runs again.
        if (classicStepCleared)
            return;
        beforeChipChange();
        for (int ch = 0; ch < numChannels; ++ch)
        {
            clearStepPitch (ch);
            stepGainTarget[(size_t)ch] = 1.0f;
        }
        classicStepCleared = true;
        return;
    }
    classicStepCleared = false;

    if (!everyChannel)
    {
        // Between steps a lane gives what it gave on the last sample, which is in force already; a channel that
        // does not run has had its offset cleared.
        for (unsigned running = seqRunning; running != 0; running &= running - 1)
        {
            const int ch = __builtin_ctz (running);
            auto& s = seqPlayback[(size_t)ch];
            const double next = s.phase + seqPhaseStep[(size_t)ch];
            if (next < 1.0)
                s.phase = next;
            else
                stepClassicChannel (ch, s, repeatedDutyChanges, beforeChipChange);
        }
        return;
    }

    stepDutyInRun.fill (-1);
    seqRunning = 0;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& s = seqPlayback[(size_t)ch];
        if (s.enabled && s.data != nullptr && s.gate)
        {
            seqRunning |= 1u << ch;
            seqPhaseStep[(size_t)ch] = (double)s.rate / s.sampleRate;
            stepClassicChannel (ch, s, repeatedDutyChanges, beforeChipChange);
        }
        else
        {
            clearStepPitch (ch);
            if (s.enabled && s.gate)
                seqCurrentStep[(size_t)ch].store (currentStepOf (s), std::memory_order_relaxed);
        }
    }
}

void BrennikProcessor::restoreModernWaveform() noexcept
{
    if (lastModernDuty < 0)
        return;
    lastModernDuty = -1;
    modernEngine.setWaveform (static_cast<vesk::ChipWaveform> (truncated (modWaveform)));
}

float BrennikProcessor::runModernStep() noexcept
{
    auto& s = seqPlayback[0];
    float gain = 1.0f;

    if (!s.enabled || !s.gate || s.data == nullptr)
    {
        restoreModernWaveform();
    }
    else
    {
        int v, d;
        float p;
        advanceSequence (s, v, p, d);

        if (v >= 0)
            gain = (float)v / 15.0f;
        if (p != 0.0f)
            modernEngine.applyPitchMultiplier (std::exp2 (p / 12.0f));
        if (d >= 0 && d <= 3)
        {
            if (d != lastModernDuty)
            {
                lastModernDuty = d;
                modernEngine.setWaveform (dutyWaveforms[d]);
            }
        }
        else if (d < 0)
        {
            restoreModernWaveform();
        }
    }

    seqCurrentStep[0].store (currentStepOf (s), std::memory_order_relaxed);
    return gain;
}
