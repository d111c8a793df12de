#include "processor/BrennikProcessor.h"

#include "engine/DpcmSamples.h"
#include "processor/ParameterLayout.h"
#include "services/CrashHandler.h"
#include "ui/shell/BrennikEditor.h"

#include <cmath>

// True also without a message loop at all.
bool BrennikProcessor::onMessageThread() noexcept
{
    const auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    return messages == nullptr || messages->isThisTheMessageThread();
}

bool BrennikProcessor::onOwnThread() noexcept
{
    return juce::Thread::getCurrentThread() != nullptr;
}

bool BrennikProcessor::wrapperTellsHostHere() noexcept
{
    return onMessageThread() && !onOwnThread();
}

//==============================================================================
BrennikProcessor::BrennikProcessor()
    : BrennikProcessor (juce::File())
{
}

BrennikProcessor::BrennikProcessor (const juce::File& appDataFolder)
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, "Parameters", vesk::createParameterLayout())
    , presetManager (appDataFolder)
    , midiVoiceManager (&apu)
    , modernVoiceManager (modernEngine)
{
    for (int n = 0; n < 128; ++n)
        noteFrequencies[(size_t)n] = 440.0f * std::pow (2.0f, (float)(n - 69) / 12.0f);

    stepGain.fill (1.0f);
    stepGainTarget.fill (1.0f);
    invalidateParamCache();
    // Master volume scales the output after the DC blockers, so the chip renders at unit volume.
    apu.masterVolume = 1.0f;

    vesk::crash::install ("1.21.0", wrapperType == wrapperType_Standalone);
    vesk::prepareDpcmSamples();

    cacheParameters();

    abCompare.stateA = apvts.copyState();
    abCompare.stateB = apvts.copyState();
    for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
    {
        abCompare.stepsB[ch] = stepData[ch];
        abCompare.stepsA[ch] = abCompare.stepsB[ch];
    }

    midiVoiceManager.ccCallback = &BrennikProcessor::handleCCCallback;
    modernVoiceManager.ccCallback = &BrennikProcessor::handleCCCallback;
    midiVoiceManager.noteCallback = &BrennikProcessor::classicNoteCallback;
    modernVoiceManager.noteCallback = &BrennikProcessor::modernNoteCallback;
    midiVoiceManager.ccUserData = this;
    modernVoiceManager.ccUserData = this;
    midiVoiceManager.noteUserData = this;
    modernVoiceManager.noteUserData = this;

    for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
        seqPlayback[ch].data = &audioStepData[ch];
}

BrennikProcessor::~BrennikProcessor()
{
    cancelPendingUpdate();
    parameterWorker.stop();
}

const juce::String BrennikProcessor::getName() const
{
    return "Brennik";
}

//==============================================================================
void BrennikProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    restoredValueResend.resendIfDue();

    // A rate that is not finite and positive would reach divisions in every part: keep the last valid one.
    if (std::isfinite (sampleRate) && sampleRate > 0.0)
        currentSampleRate = sampleRate;
    const double rate = currentSampleRate;
    const int maxBlock = juce::jmax (1, samplesPerBlock);

    apu.setSampleRate (rate);
    apu.reset();
    modernEngine.setSampleRate (rate);
    modernEngine.reset();
    effectsChain.prepare (rate, maxBlock);
    arpeggiator.sampleRate = rate;
    midiVoiceManager.setSampleRateForPorta (rate);

    lfo.sampleRate = rate;
    lfo.phaseIncrement = (double)lfo.rate / rate;
    lfo.modWheelIncrement = 5.5 / rate;

    for (auto& s : seqPlayback)
        s.sampleRate = rate;

    stepGainCoeff = 1.0f - std::exp (-1.0f / (float)(rate * 0.002));
    // The same corner frequencies at every rate; at 48 kHz exactly the coefficients 0.995 and 0.999.
    masterDcCoeff = (float)std::pow (0.995, 48000.0 / rate);
    channelDcCoeff = (float)std::pow (0.999, 48000.0 / rate);

    for (auto& s : scopeBuffer.samples)
        s.store (0.0f, std::memory_order_relaxed);
    scopeBuffer.writeIndex.store (0, std::memory_order_relaxed);

    stepGain.fill (1.0f);
    stepGainTarget.fill (1.0f);
    fadeInRemaining = fadeInLength;
    invalidateParamCache();

    // The output stage must start from finite filter states whatever happened before.
    masterDcState.fill (0.0f);
    channelDcIn.fill (0.0f);
    channelDcOut.fill (0.0f);
    settleDcBlockers = true;

    // Caches the effects' parameter pointers here rather than on the first audio block.
    effectsChain.updateFromParams (apvts);
}

void BrennikProcessor::releaseResources()
{
    restoredValueResend.resendIfDue();
    effectsChain.reset();
}

void BrennikProcessor::reset()
{
    resetRequested.store (true);
}

//==============================================================================
double BrennikProcessor::getTailLengthSeconds() const
{
    return 5.0;
}
bool BrennikProcessor::acceptsMidi() const
{
    return true;
}
bool BrennikProcessor::producesMidi() const
{
    return false;
}
bool BrennikProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* BrennikProcessor::createEditor()
{
    return new BrennikEditor (*this);
}
bool BrennikProcessor::hasEditor() const
{
    return true;
}

int BrennikProcessor::getNumPrograms()
{
    return juce::jmax (1, presetManager.getNumPresets());
}
// The current program is read and changed under the preset list's lock, as a host may save the
// state from a thread of its own.
int BrennikProcessor::getCurrentProgram()
{
    restoredValueResend.resendIfDue();
    const auto guard = presetManager.lockList();
    // A program asked for and not selected yet is already the host's current one.
    const int requested = programRequest.pending();
    if (presetManager.getPreset (requested) != nullptr)
        return requested;
    return currentProgram.indexForHost (presetManager);
}

int BrennikProcessor::findCurrentProgram()
{
    const auto guard = presetManager.lockList();
    return currentProgram.find (presetManager);
}

void BrennikProcessor::pointCurrentProgramAt (int index)
{
    const auto guard = presetManager.lockList();
    currentProgram.select (presetManager, index);
}

void BrennikProcessor::setCurrentProgram (int index)
{
    restoredValueResend.resendIfDue();

    // A thread that renders blocks must not allocate: the choice is only recorded there. The message thread, which
    // may render offline, selects right away.
    if (vesk::ProgramRequest::onBlockThread() && !onMessageThread())
    {
        programRequest.ask (index);
        triggerAsyncUpdate();
        return;
    }

    // A choice made here replaces one asked for earlier on the audio thread.
    programRequest.take();
    selectProgram (index);
}

void BrennikProcessor::selectProgram (int index)
{
    // An index outside the list changes nothing at all.
    if (presetManager.getPreset (index) == nullptr)
        return;

    // On the host's message thread the wrapper passes every value on as it is set, and then the program and the
    // state changed as well; no lock of ours is held meanwhile.
    if (wrapperTellsHostHere())
    {
        applyProgram (index);
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
        valuesChangedOnMessageThread();
        // A VST3 host may still have values of its own on the way. JUCE's hosting, for one, sets them in its own copy
        // at once and hands them over later: the program's values told meanwhile replace them in its copy, while the
        // plug-in ends up holding the host's. Its next save has it read every value again.
        if (vst3Host.connected())
            programRequest.valuesChangedUnheard();
        return;
    }

    // Elsewhere the wrapper keeps the values for the next block, and the host already knows the program it picked.
    // The host is not called back from inside its own call: one that holds its processing lock around the pick
    // would wait for itself. Its next save tells it.
    {
        const auto selecting = programRequest.lock();
        applyProgram (index);
    }
    valuesChangedOffMessageThread();
    programRequest.valuesChangedUnheard();
}

void BrennikProcessor::valuesChangedOffMessageThread() noexcept
{
    wrapperMayKeepValues.store (true);
}

void BrennikProcessor::valuesChangedOnMessageThread()
{
    if (wrapperType != wrapperType_VST3 || !wrapperMayKeepValues.load())
        return;
    resendFromWorker.store (true);
    parameterWorker.wake();
}

void BrennikProcessor::applyProgram (int index)
{
    pointCurrentProgramAt (index);
    if (!presetManager.applyPreset (index, apvts))
        applyRoutingDefault();
    repairNonFiniteParameters();

    std::array<vesk::StepSequenceData, numChannels> steps{};
    presetManager.getPresetStepSeqData (index, steps);
    publishStepData (steps);
    abCompare.storeInBoth (apvts.copyState(), steps);
    resetRequested.exchange (true);
}

void BrennikProcessor::selectRequestedProgram()
{
    if (const int index = programRequest.take(); index != vesk::ProgramRequest::none)
        selectProgram (index);
}

// A program selected off the message thread reached the host only through the blocks, which a host may keep from its
// own copy of the values. It hears of them here, on its own thread, as after a restored state.
void BrennikProcessor::tellHostOfUnheardValues()
{
    if (onOwnThread() || !programRequest.takeUnheardValues())
        return;

    if (vst3Host.tellValuesChanged (*this))
        return;
    if (onMessageThread())
        vesk::Vst3HostLink::tellProcessorListeners (*this);
}

void BrennikProcessor::setIComponentHandler (Steinberg::FUnknown* handler)
{
    vst3Host.setHandler (handler);
}

const juce::String BrennikProcessor::getProgramName (int index)
{
    return presetManager.getPresetName (index);
}
void BrennikProcessor::changeProgramName (int, const juce::String&) {}

bool BrennikProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BrennikProcessor();
}
