#include "processor/BrennikProcessor.h"

#include "engine/DpcmSamples.h"
#include "processor/ParameterLayout.h"
#include "processor/PluginState.h"
#include "processor/SoftClip.h"
#include "processor/StepDataWriteWindow.h"
#include "processor/TuningTable.h"
#include "services/CrashHandler.h"
#include "ui/shell/BrennikEditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <xmmintrin.h>

namespace
{
// Ids of the cached raw values, in the order of BrennikProcessor::CachedParam.
const char* const kCachedParamIds[] = {
    "masterVolume",
    "masterTune",
    "region",
    "p1Enabled",
    "p1Duty",
    "p1Volume",
    "p1ConstVol",
    "p1EnvLoop",
    "p1SweepEnable",
    "p1SweepPeriod",
    "p1SweepNegate",
    "p1SweepShift",
    "p1Mix",
    "p2Enabled",
    "p2Duty",
    "p2Volume",
    "p2ConstVol",
    "p2EnvLoop",
    "p2SweepEnable",
    "p2SweepPeriod",
    "p2SweepNegate",
    "p2SweepShift",
    "p2Mix",
    "triEnabled",
    "triLinearReload",
    "triLinearControl",
    "triMix",
    "noiseEnabled",
    "noiseMode",
    "noisePeriod",
    "noisePitchTrack",
    "noiseVolume",
    "noiseConstVol",
    "noiseEnvLoop",
    "noiseMix",
    "dpcmEnabled",
    "dpcmRate",
    "dpcmLoop",
    "dpcmMix",
    "dpcmSample",
    "vrc6Enabled",
    "vrc6P1Enabled",
    "vrc6P2Enabled",
    "vrc6SawEnabled",
    "vrc6P1Duty",
    "vrc6P1Volume",
    "vrc6P1Mix",
    "vrc6P2Duty",
    "vrc6P2Volume",
    "vrc6P2Mix",
    "vrc6SawRate",
    "vrc6SawMix",
    "p1Transpose",
    "p2Transpose",
    "triTranspose",
    "vrc6P1Transpose",
    "vrc6P2Transpose",
    "vrc6SawTranspose",
    "velocitySens",
    "pitchBendRange",
    "midiMode",
    "arpEnabled",
    "arpPattern",
    "arpRate",
    "arpOctaves",
    "arpGate",
    "portaEnabled",
    "portaTime",
    "lfoEnabled",
    "lfoRate",
    "lfoVibratoDepth",
    "lfoTremoloDepth",
    "engineMode",
    "modWaveform",
    "modVoices",
    "modAttack",
    "modDecay",
    "modSustain",
    "modRelease",
    "modUnison",
    "modDetune",
    "modPortaEnabled",
    "modPortaTime",
    "modVelToFilter",
    "modFilterCutoff",
    "modFilterReso",
    "modFilterType",
    "modFilterEnvAmt",
    "modFilterKeytrack",
    "modFilterAttack",
    "modFilterDecay",
    "modFilterSustain",
    "modFilterRelease",
    "modFilterDrive",
    "modVolume",
    "modOscAEnabled",
    "modOscBEnabled",
    "modWaveformB",
    "modOscBLevel",
    "modOscBDetune",
    "modOscCrossMode",
    "modOscCrossAmt",
    "userCC1Num",
    "userCC1Target",
    "userCC2Num",
    "userCC2Target",
    "userCC3Num",
    "userCC3Target",
    "userCC4Num",
    "userCC4Target",
    "tuningSystem",
    "arpSyncEnabled",
    "arpSyncDiv",
    "dlSyncEnabled",
    "dlSyncDiv",
    "seqEnabled",
    "seqRate",
    "seqSyncEnabled",
    "seqSyncDiv",
    "p1Pan",
    "p2Pan",
    "triPan",
    "noisePan",
    "dpcmPan",
    "vrc6P1Pan",
    "vrc6P2Pan",
    "vrc6SawPan",
};

const char* const kSplitRoutingIds[] = {"splitChP1",   "splitChP2",     "splitChTri",    "splitChNoise",
                                        "splitChDpcm", "splitChVrc6P1", "splitChVrc6P2", "splitChVrc6Saw"};

const char* const ccNumIDs[] = {"userCC1Num", "userCC2Num", "userCC3Num", "userCC4Num"};

const char* const targetParams[] = {nullptr,        "masterVolume", "p1Volume",  "p2Volume",        "noiseVolume",
                                    "vrc6P1Volume", "vrc6P2Volume", "fltCutoff", "fltResonance",    "chMix",
                                    "dlMix",        "rvMix",        "lfoRate",   "lfoVibratoDepth", "lfoTremoloDepth"};

constexpr const char* kMasterVolumeId = "masterVolume";
constexpr const char* kFltCutoffId = "fltCutoff";
constexpr const char* kFltResonanceId = "fltResonance";
constexpr const char* kRvMixId = "rvMix";
constexpr const char* kChMixId = "chMix";

// Change-gated values: the first 52 cached parameters keep their own index; then these.
constexpr int gVelocitySens = 52;
constexpr int gPitchBendRange = 53;
constexpr int gMidiMode = 54;
constexpr int gSplitFirst = 55;
constexpr int gTuningSystem = 63;

// Remembered value that differs from every real parameter value, so the next sync applies it again.
constexpr float kDpcmReloadMarker = -999.0f;

constexpr float kQuarterPi = 0.7853982f;

const vesk::ChipWaveform dutyWaveforms[] = {vesk::Pulse25, vesk::Pulse50, vesk::Pulse75, vesk::Pulse12};

bool sameBits (float a, float b) noexcept
{
    std::uint32_t x, y;
    std::memcpy (&x, &a, sizeof (x));
    std::memcpy (&y, &b, sizeof (y));
    return x == y;
}

float plainDefaultOf (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getDefaultValue());
}
} // namespace

static_assert (sizeof (kCachedParamIds) / sizeof (kCachedParamIds[0]) == 127, "127 cached parameters");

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

    vesk::crash::install ("1.21.0", wrapperType == wrapperType_Standalone);
    vesk::prepareDpcmSamples();

    auto rawValueOf = [this] (const char* id) -> std::atomic<float>*
    {
        auto* value = apvts.getRawParameterValue (id);
        jassert (value != nullptr);
        return value != nullptr ? value : &missingParameter;
    };
    auto defaultOf = [this] (const char* id)
    {
        auto* p = apvts.getParameter (id);
        return p != nullptr ? plainDefaultOf (*p) : 0.0f;
    };

    for (size_t i = 0; i < (size_t)numCachedParams; ++i)
    {
        params[i] = rawValueOf (kCachedParamIds[i]);
        paramDefaults[i] = defaultOf (kCachedParamIds[i]);
    }
    for (size_t i = 0; i < (size_t)numChannels; ++i)
    {
        splitChParams[i] = rawValueOf (kSplitRoutingIds[i]);
        splitDefaults[i] = defaultOf (kSplitRoutingIds[i]);
    }

    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (auto* value = apvts.getRawParameterValue (ranged->paramID))
                guardedParams.push_back ({value, ranged, plainDefaultOf (*ranged)});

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
    const auto guard = presetManager.lockList();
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
    // An index outside the list changes nothing at all.
    if (presetManager.getPreset (index) == nullptr)
        return;

    pointCurrentProgramAt (index);
    if (!presetManager.applyPreset (index, apvts))
    {
        for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
            if (auto* param = apvts.getParameter (kSplitRoutingIds[ch]))
                param->setValueNotifyingHost (param->convertTo0to1 ((float)(routingDefault[ch] - 1)));
    }
    repairNonFiniteParameters();

    std::array<vesk::StepSequenceData, numChannels> steps{};
    presetManager.getPresetStepSeqData (index, steps);
    publishStepData (steps);
    abCompare.storeInBoth (apvts.copyState(), steps);
    resetRequested.exchange (true);
}

const juce::String BrennikProcessor::getProgramName (int index)
{
    return presetManager.getPresetName (index);
}
void BrennikProcessor::changeProgramName (int, const juce::String&) {}

void BrennikProcessor::setRoutingDefaultFromCurrent()
{
    for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
        if (splitChParams[ch] != nullptr && splitChParams[ch] != &missingParameter)
            routingDefault[ch] = juce::jlimit (1, 16, (int)splitValue ((int)ch) + 1);
}

void BrennikProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Some hosts save from a worker thread while the message thread changes programs, edits steps
    // or reloads the library: both are copied under their writers' locks.
    std::optional<vesk::PluginState::PresetName> current;
    {
        const auto guard = presetManager.lockList();
        const int index = currentProgram.find (presetManager);
        if (index >= 0)
            current = vesk::PluginState::PresetName{presetManager.getPresetName (index),
                                                    presetManager.getPresetGroup (index)};
    }

    std::array<vesk::StepSequenceData, numChannels> steps;
    {
        const std::lock_guard<std::mutex> guard (stepDataWriteLock);
        for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
            steps[ch].loadSharedFrom (stepData[ch]);
    }

    if (auto xml = vesk::PluginState::write (apvts, routingDefault, current, dpcmSampleManager, steps.data()))
        copyXmlToBinary (*xml, destData);
}

void BrennikProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = vesk::PluginState::parse (data, sizeInBytes);
    if (xml == nullptr || !vesk::PluginState::isState (*xml, apvts.state.getType()))
        return;

    dpcmSampleManager.loadFromXml (*xml);
    vesk::PluginState::readRoutingDefault (*xml, routingDefault);

    std::array<vesk::StepSequenceData, numChannels> steps{};
    vesk::readStepSeqXml (*xml, steps.data());
    publishStepData (steps);

    if (const auto preset = vesk::PluginState::readCurrentPreset (*xml))
    {
        const auto guard = presetManager.lockList();
        currentProgram.select (presetManager, presetManager.indexOfPreset (preset->name, preset->group));
    }

    apvts.replaceState (vesk::PluginState::readParameters (*xml, apvts));
    repairNonFiniteParameters();

    abCompare.storeInBoth (apvts.copyState(), steps);
    resetRequested.exchange (true);
}

bool BrennikProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

void BrennikProcessor::publishStepData (const std::array<vesk::StepSequenceData, numChannels>& steps)
{
    vesk::StepDataWriteWindow window (stepDataWriteLock, stepSeqGeneration);
    for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
        stepData[ch].storeSharedFrom (steps[ch]);
}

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
    {
        const auto scope = ccFifo.write (1);
        if (scope.blockSize1 > 0)
            ccQueue[(size_t)scope.startIndex1] = {paramId, value, normalised};
        else if (scope.blockSize2 > 0)
            ccQueue[(size_t)scope.startIndex2] = {paramId, value, normalised};
    }
    triggerAsyncUpdate();
}

void BrennikProcessor::handleAsyncUpdate()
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
        if (auto* p = apvts.getParameter (change.paramId))
            p->setValueNotifyingHost (change.normalised ? change.value : p->convertTo0to1 (change.value));
    }

    if (nonFiniteRepairPending.exchange (false))
        repairNonFiniteParameters();
}

//==============================================================================
// Values that are not finite: replaced by the parameter's default before anything uses them.

void BrennikProcessor::replaceNonFiniteParameters() noexcept
{
    bool found = false;
    for (auto& g : guardedParams)
        if (!std::isfinite (g.raw->load (std::memory_order_relaxed)))
        {
            g.raw->store (g.defaultValue, std::memory_order_relaxed);
            found = true;
        }

    // The parameter objects themselves are set back on the message thread, where the host is told.
    if (found && !nonFiniteRepairPending.exchange (true))
        triggerAsyncUpdate();
}

void BrennikProcessor::repairNonFiniteParameters()
{
    for (auto& g : guardedParams)
    {
        const float normalised = g.parameter->getValue();
        if (!std::isfinite (normalised) || !std::isfinite (g.parameter->convertFrom0to1 (normalised)) ||
            !std::isfinite (g.raw->load()))
        {
            g.parameter->setValueNotifyingHost (g.parameter->getDefaultValue());
            if (!std::isfinite (g.raw->load()))
                g.raw->store (g.defaultValue);
        }
    }
}

//==============================================================================
// Parameter sync into the engines, once per block.

void BrennikProcessor::invalidateParamCache() noexcept
{
    lastParamValues.fill (std::numeric_limits<float>::quiet_NaN());
}

bool BrennikProcessor::gatedChanged (int slot, float value) noexcept
{
    auto& remembered = lastParamValues[(size_t)slot];
    if (sameBits (remembered, value))
        return false;
    remembered = value;
    return true;
}

double BrennikProcessor::divisionToBeats (int index) noexcept
{
    static constexpr double beats[] = {4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 2.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0};
    return index >= 0 && index <= 8 ? beats[index] : 1.0;
}

void BrennikProcessor::updateDspFromParameters() noexcept
{
    auto changed = [this] (CachedParam p) { return gatedChanged ((int)p, raw (p)); };
    auto toByte = [] (int v) { return static_cast<std::uint8_t> (v); };

    // 1. Region.
    const bool ntsc = truncated (region) == 0;
    const bool regionChanged = changed (region);
    if (regionChanged)
        apu.setRegion (ntsc);

    // 2. Chip and Classic voice-manager globals.
    if (changed (masterVolume))
        apu.masterVolume = raw (masterVolume);
    if (changed (masterTune))
        midiVoiceManager.masterTune = raw (masterTune);
    if (gatedChanged (gVelocitySens, raw (velocitySens)))
        midiVoiceManager.velocitySens = raw (velocitySens);
    if (gatedChanged (gPitchBendRange, raw (pitchBendRange)))
        midiVoiceManager.pitchBendRange = truncated (pitchBendRange);
    if (gatedChanged (gMidiMode, raw (midiMode)))
        midiVoiceManager.setMode (static_cast<vesk::MidiMode> (juce::jlimit (0, 3, truncated (midiMode))));
    for (int slot = 0; slot < numChannels; ++slot)
    {
        const float v = splitValue (slot);
        if (gatedChanged (gSplitFirst + slot, v))
            midiVoiceManager.setSplitChannel (slot, static_cast<int> (v) + 1);
    }

    // 3. Pulse 1 and pulse 2.
    auto applyPulse = [&] (vesk::PulseChannel& ch, int first, float& mixGain)
    {
        auto at = [first] (int k) { return static_cast<CachedParam> (first + k); };
        if (changed (at (0)))
            ch.setEnabled (isOn (at (0)));
        if (changed (at (1)))
            ch.setDuty (truncated (at (1)));
        if (changed (at (2)))
            ch.envelope.volume = toByte (truncated (at (2)) & 15);
        if (changed (at (3)))
            ch.envelope.constantVolume = isOn (at (3));
        if (changed (at (4)))
            ch.envelope.loop = isOn (at (4));
        if (changed (at (5)))
            ch.sweep.enabled = isOn (at (5));
        if (changed (at (6)))
            ch.sweep.period = toByte (truncated (at (6)));
        if (changed (at (7)))
            ch.sweep.negate = isOn (at (7));
        if (changed (at (8)))
            ch.sweep.shift = toByte (truncated (at (8)));
        if (changed (at (9)))
            mixGain = raw (at (9));
    };
    applyPulse (apu.pulse1, p1Enabled, apu.mixer.pulse1Gain);
    applyPulse (apu.pulse2, p2Enabled, apu.mixer.pulse2Gain);

    // 4. Triangle.
    if (changed (triEnabled))
        apu.triangle.setEnabled (isOn (triEnabled));
    if (changed (triLinearReload))
        apu.triangle.linear.reloadValue = toByte (truncated (triLinearReload) & 127);
    if (changed (triLinearControl))
        apu.triangle.linear.control = isOn (triLinearControl);
    if (changed (triMix))
        apu.mixer.triangleGain = raw (triMix);

    // 5. Noise.
    if (changed (noiseEnabled))
        apu.noise.setEnabled (isOn (noiseEnabled));
    if (changed (noiseMode))
        apu.noise.shortMode = truncated (noiseMode) == 1;
    if (changed (noisePeriod) || regionChanged)
        apu.noise.setPeriodIndex (static_cast<int> (lastParamValues[(size_t)noisePeriod]), ntsc);
    if (changed (noiseVolume))
        apu.noise.envelope.volume = toByte (truncated (noiseVolume) & 15);
    if (changed (noiseConstVol))
        apu.noise.envelope.constantVolume = isOn (noiseConstVol);
    if (changed (noiseEnvLoop))
        apu.noise.envelope.loop = isOn (noiseEnvLoop);
    if (changed (noiseMix))
        apu.mixer.noiseGain = raw (noiseMix);
    if (changed (noisePitchTrack))
        midiVoiceManager.noisePitchTrack = isOn (noisePitchTrack);

    // 6. DPCM.
    if (changed (dpcmEnabled))
        apu.dpcm.setEnabled (isOn (dpcmEnabled));
    if (changed (dpcmRate) || regionChanged)
        apu.dpcm.setRateIndex (static_cast<int> (lastParamValues[(size_t)dpcmRate]), ntsc);
    if (changed (dpcmLoop))
        apu.dpcm.loop = isOn (dpcmLoop);
    if (changed (dpcmMix))
        apu.mixer.dpcmGain = raw (dpcmMix);
    selectDpcmSample();

    // 7. VRC6: its voice settings are compared and applied only while it is on.
    if (changed (vrc6Enabled))
        apu.vrc6Enabled = isOn (vrc6Enabled);
    const bool vrc6On = lastParamValues[(size_t)vrc6Enabled] > 0.5f;
    if (vrc6On)
    {
        if (changed (vrc6P1Duty))
            apu.vrc6Pulse1.setDuty (truncated (vrc6P1Duty));
        if (changed (vrc6P1Volume))
            apu.vrc6Pulse1.volume = toByte (truncated (vrc6P1Volume) & 15);
        if (changed (vrc6P1Mix))
            apu.vrc6Pulse1Mix = raw (vrc6P1Mix);
        if (changed (vrc6P2Duty))
            apu.vrc6Pulse2.setDuty (truncated (vrc6P2Duty));
        if (changed (vrc6P2Volume))
            apu.vrc6Pulse2.volume = toByte (truncated (vrc6P2Volume) & 15);
        if (changed (vrc6P2Mix))
            apu.vrc6Pulse2Mix = raw (vrc6P2Mix);
        if (changed (vrc6SawRate))
            apu.vrc6Saw.rate = toByte (truncated (vrc6SawRate) & 63);
        if (changed (vrc6SawMix))
            apu.vrc6SawMix = raw (vrc6SawMix);
    }

    // 8.-10. VRC6 availability, region flag and transposes.
    midiVoiceManager.setVrc6Available (vrc6On);
    if (regionChanged)
        midiVoiceManager.ntsc = ntsc;
    midiVoiceManager.transpose[0] = raw (p1Transpose);
    midiVoiceManager.transpose[1] = raw (p2Transpose);
    midiVoiceManager.transpose[2] = raw (triTranspose);
    midiVoiceManager.transpose[5] = raw (vrc6P1Transpose);
    midiVoiceManager.transpose[6] = raw (vrc6P2Transpose);
    midiVoiceManager.transpose[7] = raw (vrc6SawTranspose);
    applyChannelVolumes();

    // 11. Engine mode.
    const bool modern = truncated (engineMode) == 1;
    if (modern != wasModern)
        switchEngines();
    wasModern = modern;

    // 12. Modern push.
    if (modern)
        pushModernSettings();

    // 13. Arpeggiator. Switching it while keys are held would leave notes in the wrong place.
    const bool arpOn = isOn (arpEnabled);
    if (arpOn != arpeggiator.enabled)
    {
        if (wasModern)
            modernVoiceManager.handleAllNotesOff();
        else
            midiVoiceManager.handleAllNotesOff();
        arpeggiator.reset();
        arpNote = -1;
    }
    arpeggiator.enabled = arpOn;
    arpeggiator.pattern = truncated (arpPattern);
    arpeggiator.rate =
        isOn (arpSyncEnabled) ? (float)(bpm / (60.0 * divisionToBeats (truncated (arpSyncDiv)))) : raw (arpRate);
    arpeggiator.octaves = juce::jlimit (1, 4, truncated (arpOctaves));
    arpeggiator.gate = juce::jlimit (0.1f, 1.0f, raw (arpGate));

    // 14. Classic portamento.
    midiVoiceManager.setPortamentoEnabled (isOn (portaEnabled));
    midiVoiceManager.setPortamentoTime (raw (portaTime));

    // 15. LFO.
    lfo.enabled = isOn (lfoEnabled);
    if (!lfo.enabled)
        lfo.phase = 0.0;
    lfo.rate = raw (lfoRate);
    if (lfo.sampleRate > 0.0)
    {
        lfo.phaseIncrement = (double)lfo.rate / lfo.sampleRate;
        lfo.modWheelIncrement = 5.5 / lfo.sampleRate;
    }
    lfo.vibratoDepth = raw (lfoVibratoDepth);
    lfo.tremoloDepth = raw (lfoTremoloDepth);

    // 16.-18. Step-sequencer clock and data.
    const bool seqOn = isOn (seqEnabled);
    const float seqStepRate =
        isOn (seqSyncEnabled) ? (float)(bpm / (60.0 * divisionToBeats (truncated (seqSyncDiv)))) : raw (seqRate);
    takeStepDataSnapshot();
    for (auto& s : seqPlayback)
    {
        s.enabled = seqOn;
        s.rate = seqStepRate;
    }

    // 19. Tuning.
    if (gatedChanged (gTuningSystem, raw (tuningSystem)))
        vesk::TuningTable::build (truncated (tuningSystem), noteFrequencies);
    midiVoiceManager.tuningTable = noteFrequencies.data();
    modernVoiceManager.tuningTable = noteFrequencies.data();

    // 20. Slot availability.
    static constexpr CachedParam slotEnables[] = {p1Enabled, p2Enabled, triEnabled, noiseEnabled, dpcmEnabled};
    for (int slot = 0; slot < 5; ++slot)
        midiVoiceManager.slotEnabled[slot] = lastParamValues[(size_t)slotEnables[slot]] > 0.5f;
    changed (vrc6P1Enabled);
    changed (vrc6P2Enabled);
    changed (vrc6SawEnabled);
    midiVoiceManager.slotEnabled[5] = vrc6On && isOn (vrc6P1Enabled);
    midiVoiceManager.slotEnabled[6] = vrc6On && isOn (vrc6P2Enabled);
    midiVoiceManager.slotEnabled[7] = vrc6On && isOn (vrc6SawEnabled);
}

void BrennikProcessor::applyChannelVolumes() noexcept
{
    // A note's volume is its channel's volume parameter scaled by velocity.
    midiVoiceManager.setChannelVolume (0, (float)(truncated (p1Volume) & 15));
    midiVoiceManager.setChannelVolume (1, (float)(truncated (p2Volume) & 15));
    midiVoiceManager.setChannelVolume (3, (float)(truncated (noiseVolume) & 15));
    midiVoiceManager.setChannelVolume (5, (float)(truncated (vrc6P1Volume) & 15));
    midiVoiceManager.setChannelVolume (6, (float)(truncated (vrc6P2Volume) & 15));
}

void BrennikProcessor::selectDpcmSample() noexcept
{
    const float value = raw (dpcmSample);
    const int generation = dpcmSampleManager.generation.load (std::memory_order_acquire);
    const int index = static_cast<int> (value);

    // A user sample loaded into the slot already selected must take effect too.
    bool reload = gatedChanged ((int)dpcmSample, value);
    if (!reload && index > 3 && generation != lastDpcmGeneration)
        reload = true;
    if (!reload)
        return;

    if (index <= 3)
    {
        apu.dpcm.loadSampleRef (dpcmSampleManager.getSample (index));
        lastDpcmGeneration = generation;
        return;
    }

    const bool copied = dpcmSampleManager.loadInto (index, apu.dpcm);
    if (!copied || (generation & 1) != 0 || dpcmSampleManager.generation.load (std::memory_order_acquire) != generation)
        lastParamValues[(size_t)dpcmSample] = kDpcmReloadMarker;
    else
        lastDpcmGeneration = generation;
}

void BrennikProcessor::takeStepDataSnapshot() noexcept
{
    const int g = stepSeqGeneration.load (std::memory_order_acquire);
    if (g == lastStepSeqGeneration || (g & 1) != 0)
        return;

    for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
        stepDataScratch[ch].loadSharedFrom (stepData[ch]);
    std::atomic_thread_fence (std::memory_order_acquire);

    if (stepSeqGeneration.load (std::memory_order_relaxed) != g)
        return;
    audioStepData = stepDataScratch;
    lastStepSeqGeneration = g;
}

void BrennikProcessor::switchEngines() noexcept
{
    masterDcState.fill (0.0f);
    channelDcIn.fill (0.0f);
    channelDcOut.fill (0.0f);
    effectsChain.reset();
    midiVoiceManager.handleAllNotesOff();
    modernVoiceManager.handleAllNotesOff();
    arpeggiator.reset();
    arpNote = -1;
    fadeInRemaining = fadeInLength;
    settleDcBlockers = true;
}

void BrennikProcessor::pushModernSettings() noexcept
{
    auto& e = modernEngine;
    e.setWaveform (static_cast<vesk::ChipWaveform> (truncated (modWaveform)));
    lastModernDuty = -1;
    e.setWaveformB (static_cast<vesk::ChipWaveform> (truncated (modWaveformB)));
    e.setOscAEnabled (isOn (modOscAEnabled));
    e.setOscBEnabled (isOn (modOscBEnabled));
    e.setOscBLevel (raw (modOscBLevel));
    e.setOscBDetune (raw (modOscBDetune));
    e.setCrossMod (truncated (modOscCrossMode), raw (modOscCrossAmt));
    e.setMaxVoices (truncated (modVoices));
    e.setAdsr (raw (modAttack), raw (modDecay), raw (modSustain), raw (modRelease));
    e.setUnisonCount (truncated (modUnison));
    e.setUnisonDetune (raw (modDetune));
    e.setPortamento (isOn (modPortaEnabled), raw (modPortaTime));
    e.setFilter (raw (modFilterCutoff), raw (modFilterReso),
                 static_cast<decltype (modernEngine.filterType)> (truncated (modFilterType)), raw (modFilterEnvAmt),
                 raw (modFilterKeytrack), raw (modVelToFilter));
    e.setFilterAdsr (raw (modFilterAttack), raw (modFilterDecay), raw (modFilterSustain), raw (modFilterRelease));
    e.setFilterDrive (raw (modFilterDrive));
    e.setMasterVolume (raw (modVolume));

    modernVoiceManager.velocitySens = raw (velocitySens);
    modernVoiceManager.pitchBendRange = truncated (pitchBendRange);
    modernVoiceManager.masterTune = raw (masterTune);
}

//==============================================================================
// Audio block loop.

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

void BrennikProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();

    const int numSamples = buffer.getNumSamples();
    const int numOutputs = buffer.getNumChannels();
    if (numOutputs <= 0)
        return;

    if (resetRequested.exchange (false))
        applyPendingReset();

    readHostTempo();
    replaceNonFiniteParameters();
    updateDspFromParameters();
    if (settleDcBlockers)
        settleDcBlockersOnIdleChip();

    if (wasModern)
    {
        const float amount = juce::jlimit (0.0f, 1.0f, raw (modVelToFilter));
        const float velocity = juce::jlimit (0.0f, 1.0f, modernVoiceManager.lastVelocity);
        effectsChain.cutoffScale = juce::jmin (1.0f, std::exp2 (4.0f * amount * (velocity - 1.0f)));
    }
    else
    {
        effectsChain.cutoffScale = 1.0f;
    }
    effectsChain.updateFromParams (apvts);

    if (isOn (dlSyncEnabled))
    {
        double t = 60000.0 / bpm * divisionToBeats (truncated (dlSyncDiv));
        while (t > 2000.0)
            t *= 0.5;
        effectsChain.delay.timeMs = (float)juce::jmax (10.0, t);
    }

    keyboardState.processNextMidiBuffer (midiMessages, 0, numSamples, true);

    holdThisBlock = holdEnabled.load();
    if (holdWasEnabled && !holdThisBlock)
        releaseEverything();
    holdWasEnabled = holdThisBlock;

    std::array<float, numChannels> leftGain{}, rightGain{};
    for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
    {
        const float theta = (raw (static_cast<CachedParam> (p1Pan + (int)ch)) + 1.0f) * kQuarterPi;
        leftGain[ch] = std::cos (theta);
        rightGain[ch] = std::sin (theta);
    }

    lfo.modWheel = modWheel;
    if (lfo.modWheel <= 0.0f)
        lfo.modWheelPhase = 0.0;

    const bool modern = wasModern;
    const bool seqOn = isOn (seqEnabled);
    // Glides are switched on or off for the whole block, with the parameters above.
    const bool glidesEnabled = std::any_of (std::begin (midiVoiceManager.porta), std::end (midiVoiceManager.porta),
                                            [] (const vesk::Portamento& glide) { return glide.enabled; });
    const bool tremoloOn = lfo.enabled && lfo.tremoloDepth != 0.0f;
    float* left = buffer.getWritePointer (0);
    float* right = numOutputs > 1 ? buffer.getWritePointer (1) : nullptr;

    // The filter states live in locals for the loop, where the compiler can keep them in registers; the eight
    // channels' states go four to a vector register.
    static_assert (numChannels == 8);
    __m128 dcIn[2] = {_mm_loadu_ps (channelDcIn.data()), _mm_loadu_ps (channelDcIn.data() + 4)};
    __m128 dcOut[2] = {_mm_loadu_ps (channelDcOut.data()), _mm_loadu_ps (channelDcOut.data() + 4)};
    __m128 gains[2] = {_mm_loadu_ps (stepGain.data()), _mm_loadu_ps (stepGain.data() + 4)};
    const __m128 toLeftGain[2] = {_mm_loadu_ps (leftGain.data()), _mm_loadu_ps (leftGain.data() + 4)};
    const __m128 toRightGain[2] = {_mm_loadu_ps (rightGain.data()), _mm_loadu_ps (rightGain.data() + 4)};
    auto dc = masterDcState;
    const float gainCoeff = stepGainCoeff;
    int scopeIndex = scopeBuffer.writeIndex.load (std::memory_order_relaxed);
    auto writeScope = [this, &scopeIndex] (float value)
    {
        scopeBuffer.samples[(size_t)scopeIndex].store (value, std::memory_order_relaxed);
        scopeIndex = (scopeIndex + 1) & (vesk::WaveformBuffer::size - 1);
        scopeBuffer.writeIndex.store (scopeIndex, std::memory_order_relaxed);
    };

    auto event = midiMessages.cbegin();
    const auto lastEvent = midiMessages.cend();
    auto dispatchEventsDueAt = [this, &event, lastEvent] (int n)
    {
        for (; event != lastEvent && (*event).samplePosition <= n; ++event)
        {
            const auto metadata = *event;
            // System-exclusive data means nothing to either engine and would not fit a short message.
            if (metadata.numBytes > 3)
                continue;
            dispatchMidiEvent (metadata.getMessage());
        }
    };

    if (modern)
    {
        for (int n = 0; n < numSamples; ++n)
        {
            dispatchEventsDueAt (n);
            // Calls only when there is something to step or to release.
            if (arpeggiator.enabled || arpNote >= 0)
                clockArpeggiator ([] {});

            float tremolo;
            const float multiplier = advanceLfo (tremoloOn, tremolo);
            if (multiplier != 1.0f)
                modernVoiceManager.applyPitchMultiplier (multiplier);
            const float stepLevel = seqOn ? runModernStep() : 1.0f;
            const float s = modernEngine.process() * tremolo * stepLevel;

            const float y = s - dc[0] + 0.995f * dc[1];
            dc[0] = s;
            dc[1] = y;
            writeScope (y);
            left[n] = y;
        }
    }
    else
    {
        // The chip's samples wait while the work of each sample only moves the voices' pitches: those are kept for
        // every waiting sample and set on the chip as it renders the run. Anything else that changes the chip
        // (events, arpeggiator notes, step duties and volumes) renders the waiting samples first. Without runs
        // every sample renders at once and the pitches go straight to the chip.
        const bool runs = chipRunsEnabled;
        int runStart = 0;
        unsigned pitchedInRun = 0; // channels with a pitch set within the run, one bit each

        auto renderChip = [&] (int upTo)
        {
            const int count = upTo - runStart;
            if (count <= 0)
                return;
            // A single sample costs less through the per-sample path, which gives the same output.
            if (count > 1)
            {
                apu.processBlock (chipRun.data(), count, chipRunPitch.data(), pitchedInRun);
            }
            else
            {
                if (pitchedInRun != 0)
                    apu.setPitch (chipRunPitch.data());
                apu.processIndividual (chipRun.data());
            }

            const __m128 gainStep = _mm_set1_ps (gainCoeff);
            const __m128 dcFeedback = _mm_set1_ps (0.999f);
            // Settled step gains stay put bit for bit while their targets do, which they do within a run.
            bool gainsSettled = true;
            for (size_t half = 0; half < 2; ++half)
            {
                const __m128 target = _mm_loadu_ps (stepGainTarget.data() + 4 * half);
                const __m128 next = _mm_add_ps (gains[half], _mm_mul_ps (_mm_sub_ps (target, gains[half]), gainStep));
                const __m128i same = _mm_cmpeq_epi32 (_mm_castps_si128 (next), _mm_castps_si128 (gains[half]));
                gainsSettled = gainsSettled && _mm_movemask_epi8 (same) == 0xffff;
            }
            // The states go into locals for the run, where the compiler keeps them in registers.
            __m128 in[2] = {dcIn[0], dcIn[1]}, out[2] = {dcOut[0], dcOut[1]}, gain[2] = {gains[0], gains[1]};
            auto master = dc;
            int scope = scopeIndex;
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
                const int n = runStart + i;

                const float l = tremolo * sumLeft;
                const float yl = l - master[0] + 0.995f * master[1];
                master[0] = l;
                master[1] = yl;
                scopeBuffer.samples[(size_t)scope].store (yl, std::memory_order_relaxed);
                scope = (scope + 1) & (vesk::WaveformBuffer::size - 1);
                left[n] = yl;

                if (right != nullptr)
                {
                    const float r = tremolo * sumRight;
                    const float yr = r - master[2] + 0.995f * master[3];
                    master[2] = r;
                    master[3] = yr;
                    right[n] = yr;
                }
            }
            scopeBuffer.writeIndex.store (scope, std::memory_order_relaxed);
            scopeIndex = scope;
            dc = master;
            for (size_t half = 0; half < 2; ++half)
            {
                dcIn[half] = in[half];
                dcOut[half] = out[half];
                gains[half] = gain[half];
            }
            runStart = upTo;
            pitchedInRun = 0;
        };

        // After notes or settings change, the step looks at every channel once.
        bool everyChannel = true;
        const __m128 keep = _mm_set1_ps (vesk::Apu::keepFrequency);
        for (int n = 0; n < numSamples; ++n)
        {
            if (event != lastEvent && (*event).samplePosition <= n)
            {
                renderChip (n);
                dispatchEventsDueAt (n);
                everyChannel = true;
            }

            // With nothing to do per sample, the samples up to the next event join the run at once.
            const bool idle = runs && !arpeggiator.enabled && arpNote < 0 && !lfo.enabled && lfo.modWheel <= 0.0f &&
                              !glidesEnabled && lastPitchMultiplier == 1.0f && !seqPlayback[0].enabled &&
                              classicStepCleared;
            if (idle)
            {
                int end = juce::jmin (numSamples, runStart + chipRunLength);
                if (event != lastEvent)
                    end = juce::jmin (end, (*event).samplePosition);
                for (int k = n; k < end; ++k)
                {
                    const auto i = (size_t)(k - runStart);
                    chipRunTremolo[i] = 1.0f;
                    _mm_storeu_ps (chipRunPitch.data() + i * numChannels, keep);
                    _mm_storeu_ps (chipRunPitch.data() + i * numChannels + 4, keep);
                }
                n = end - 1;
                if (end - runStart == chipRunLength)
                    renderChip (end);
                continue;
            }

            // Calls only when there is something to step or to release.
            if (arpeggiator.enabled || arpNote >= 0)
                clockArpeggiator (
                    [&]
                    {
                        renderChip (n);
                        everyChannel = true;
                    });

            float tremolo;
            const float multiplier = advanceLfo (tremoloOn, tremolo);

            // The pitch work of this sample lands in the run's entry for it, which the step may move to the start
            // of a new run.
            float pitchNow[numChannels];
            float* const pitch = runs ? pitchNow : nullptr;
            if (runs)
            {
                _mm_storeu_ps (pitchNow, keep);
                _mm_storeu_ps (pitchNow + 4, keep);
            }
            midiVoiceManager.deferredFrequency = pitch;
            if (glidesEnabled)
                midiVoiceManager.tickPortamento();
            if (multiplier != 1.0f || lastPitchMultiplier != 1.0f)
                midiVoiceManager.applyPitchMultiplier (multiplier);
            lastPitchMultiplier = multiplier;

            if (seqPlayback[0].enabled || !classicStepCleared)
                runClassicStep (everyChannel || !runs, !runs, [&] { renderChip (n); });
            everyChannel = false;
            midiVoiceManager.deferredFrequency = nullptr;

            const int i = n - runStart;
            if (runs)
            {
                const __m128 low = _mm_loadu_ps (pitchNow);
                const __m128 high = _mm_loadu_ps (pitchNow + 4);
                _mm_storeu_ps (chipRunPitch.data() + i * numChannels, low);
                _mm_storeu_ps (chipRunPitch.data() + i * numChannels + 4, high);
                pitchedInRun |= (unsigned)_mm_movemask_ps (_mm_cmpneq_ps (low, keep)) |
                                (unsigned)_mm_movemask_ps (_mm_cmpneq_ps (high, keep)) << 4;
            }
            chipRunTremolo[(size_t)i] = tremolo;
            if (!runs || i + 1 == chipRunLength)
                renderChip (n + 1);
        }
        renderChip (numSamples);
    }

    for (size_t half = 0; half < 2; ++half)
    {
        _mm_storeu_ps (channelDcIn.data() + 4 * half, dcIn[half]);
        _mm_storeu_ps (channelDcOut.data() + 4 * half, dcOut[half]);
        _mm_storeu_ps (stepGain.data() + 4 * half, gains[half]);
    }
    masterDcState = dc;
    sanitiseDcBlockers();

    for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
        channelActive[ch].store (!modern && midiVoiceManager.slotNote[ch] >= 0, std::memory_order_relaxed);

    if (fadeInRemaining > 0)
    {
        int remaining = fadeInRemaining;
        for (int n = 0; n < numSamples && remaining > 0; ++n, --remaining)
        {
            const float gain = remaining > 512 ? 0.0f : (float)(512 - remaining) / 512.0f;
            for (int c = 0; c < numOutputs; ++c)
                buffer.getWritePointer (c)[n] *= gain;
        }
        fadeInRemaining = juce::jmax (0, fadeInRemaining - numSamples);
    }

    effectsChain.inputIsStereo = !modern;
    effectsChain.voicesSounding = modern
                                      ? modernEngine.getHeldVoiceCount() > 0
                                      : std::any_of (channelActive.begin(), channelActive.end(),
                                                     [] (const auto& a) { return a.load (std::memory_order_relaxed); });
    effectsChain.process (buffer);

    for (int c = 0; c < numOutputs; ++c)
        vesk::SoftClip::process (buffer.getWritePointer (c), numSamples);
}

//==============================================================================
// Note routing with sustain, hold and the arpeggiator.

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

template <typename BeforeNotes> void BrennikProcessor::clockArpeggiator (BeforeNotes&& beforeNotes) noexcept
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

template <typename BeforeChipChange>
void BrennikProcessor::runClassicStep (bool everyChannel, bool repeatedDutyChanges,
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

    auto step = [&] (int ch, vesk::SeqPlaybackState& s)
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
        if (d >= 0 && (ch == 0 || ch == 1 || ch == 5 || ch == 6) &&
            (repeatedDutyChanges || d != stepDutyInRun[(size_t)ch]))
        {
            beforeChipChange();
            stepDutyInRun[(size_t)ch] = d;
            if (ch == 0)
                apu.pulse1.setDuty (d);
            else if (ch == 1)
                apu.pulse2.setDuty (d);
            else if (ch == 5)
                apu.vrc6Pulse1.setDuty (d);
            else
                apu.vrc6Pulse2.setDuty (d);
        }
        seqCurrentStep[(size_t)ch].store (currentStepOf (s), std::memory_order_relaxed);
    };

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
                step (ch, s);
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
            step (ch, s);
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

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BrennikProcessor();
}
