/*
 * Builds the processor and answers the host's lifecycle calls. The constructor wires the engines
 * and voice managers to this instance, caches the parameter pointers and starts both A/B slots
 * from the initial state. It also records itself per thread for the VST3 factory. prepareToPlay
 * pushes a valid sample rate into every part, derives the rate-dependent coefficients and clears
 * the output stage; reset only raises flags for the next block.
 */
#include "processor/BrennikProcessor.h"

#include "engine/DpcmSamples.h"
#include "processor/AudioBlockScope.h"
#include "processor/ParameterLayout.h"
#include "services/CrashHandler.h"
#include "ui/shell/BrennikEditor.h"

#include <cmath>

namespace
{
// Set by each constructor on its own thread; cleared by takeMadeOnThisThread, or by the destructor
// of that same instance.
thread_local BrennikProcessor* madeOnThisThread = nullptr;
} // namespace

//==============================================================================
BrennikProcessor::BrennikProcessor()
    : BrennikProcessor (juce::File())
{
}

// untold keeps one bit per parameter in 64-bit words, rounded up: 130 parameters need (130 + 63) /
// 64 = 3 words.
BrennikProcessor::BrennikProcessor (const juce::File& appDataFolder)
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, "Parameters", vesk::createParameterLayout())
    , presetManager (appDataFolder)
    , midiVoiceManager (&apu)
    , modernVoiceManager (modernEngine)
    , untold ((size_t)(getParameters().size() + 63) / 64)
    , vst3Host (*this)
{
    // Equal temperament with A4 at 440 Hz: note 69 gives 440, note 81 gives 880 and note 57 gives
    // 220.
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

    // Both A/B slots start out as the initial state, each in a tree of its own.
    abCompare.stateA = apvts.copyState();
    abCompare.stateB = apvts.copyState();
    for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
    {
        abCompare.stepsB[ch] = stepData[ch];
        abCompare.stepsA[ch] = abCompare.stepsB[ch];
    }

    // The managers call static functions; each one gets this instance back through the user-data
    // pointers set below.
    midiVoiceManager.ccCallback = &BrennikProcessor::handleCCCallback;
    modernVoiceManager.ccCallback = &BrennikProcessor::handleCCCallback;
    midiVoiceManager.noteCallback = &BrennikProcessor::classicNoteCallback;
    modernVoiceManager.noteCallback = &BrennikProcessor::modernNoteCallback;
    midiVoiceManager.ccUserData = this;
    modernVoiceManager.ccUserData = this;
    midiVoiceManager.noteUserData = this;
    modernVoiceManager.noteUserData = this;

    // Playback reads audioStepData, the audio thread's own copy, rather than the edited stepData.
    for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
        seqPlayback[ch].data = &audioStepData[ch];
    madeOnThisThread = this;
}

BrennikProcessor::~BrennikProcessor()
{
    // Cleared only while it still points here, so a processor made later on this thread stays
    // recorded.
    if (madeOnThisThread == this)
        madeOnThisThread = nullptr;
}

BrennikProcessor* BrennikProcessor::takeMadeOnThisThread() noexcept
{
    // Reads and clears in one step, so a second call returns null.
    return std::exchange (madeOnThisThread, nullptr);
}

const juce::String BrennikProcessor::getName() const
{
    return "Brennik";
}

//==============================================================================
void BrennikProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // A rate that is not finite and positive would reach divisions in every part: keep the last valid one.
    if (std::isfinite (sampleRate) && sampleRate > 0.0)
        currentSampleRate = sampleRate;
    // The constructor's 44100 is used when no valid rate has arrived yet.
    const double rate = currentSampleRate;
    // A block size of zero or below still prepares for one sample.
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

    // One-pole smoothing with a 2 ms time constant: at 48 kHz that is 96 samples, giving 1 -
    // exp(-1/96) ≈ 0.0104.
    stepGainCoeff = 1.0f - std::exp (-1.0f / (float)(rate * 0.002));
    // The same corner frequencies at every rate; at 48 kHz exactly the coefficients 0.995 and 0.999.
    masterDcCoeff = (float)std::pow (0.995, 48000.0 / rate);
    // At 96 kHz the exponent is 0.5, so 0.999 becomes about 0.9995.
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
    effectsChain.reset();
}

// At once, without a fade-out: the host has stopped the audio, and none of the old sound may come back.
void BrennikProcessor::reset()
{
    // Only flags are set here; the next block's start does the work, so this call never waits on
    // the audio thread.
    hostResetRequested.store (true);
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

bool BrennikProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    // Only a mono or stereo main output is accepted.
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BrennikProcessor();
}
