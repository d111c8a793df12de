/*
 * Feeds the parameters, once per block, into the Classic chip emulation, both voice managers, the
 * Modern engine, the arpeggiator, the LFO, the step sequencer and the effects. cacheParameters
 * resolves each id in kCachedParamIds to a raw atomic and a plain default, and lists every ranged
 * parameter for the non-finite guard. updateDspFromParameters then calls the sync steps in a fixed
 * order. Most steps apply a value only when changed() or gatedChanged() reports a difference from
 * what lastParamValues remembers, and invalidateParamCache fills that memory with NaN so the next
 * sync applies everything. Non-finite values are replaced in the raw atomics by
 * replaceNonFiniteParameters and set back in the parameter objects by repairNonFiniteParameters.
 */
#include "processor/BrennikProcessor.h"

#include "processor/TuningTable.h"
#include "vst3/FrameworkListeners.h"

#include <cmath>
#include <cstring>
#include <limits>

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

// Change-gated values: the first 52 cached parameters keep their own index; then these.
constexpr int gVelocitySens = 52;
// Gate slots in lastParamValues for values whose CachedParam index lies past 51. Entries 0 to 51
// of kCachedParamIds, masterVolume to vrc6SawMix, gate on their own index, and these reuse slots
// from 52 on. gSplitFirst to gTuningSystem leaves 63 - 55 = 8 slots for split channels.
constexpr int gPitchBendRange = 53;
constexpr int gMidiMode = 54;
constexpr int gSplitFirst = 55;
constexpr int gTuningSystem = 63;

// Remembered value that differs from every real parameter value, so the next sync applies it again.
constexpr float kDpcmReloadMarker = -999.0f;

// Compares bit patterns rather than using ==, so 0.0f and -0.0f count as different and a NaN
// matches only a NaN with the same bits. The quiet NaN left by invalidateParamCache differs from
// every finite value.
bool sameBits (float a, float b) noexcept
{
    std::uint32_t x, y;
    std::memcpy (&x, &a, sizeof (x));
    std::memcpy (&y, &b, sizeof (y));
    return x == y;
}

// The stored default is normalised 0 to 1; this gives it in the parameter's plain units, matching
// the raw atomics.
float plainDefaultOf (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getDefaultValue());
}

// Keeps only the low 8 bits; callers mask first where needed, e.g. 17 & 15 gives 1 for a volume.
std::uint8_t toByte (int v) noexcept
{
    return static_cast<std::uint8_t> (v);
}
} // namespace

// Fails the build unless the id table holds exactly 127 entries; params and paramDefaults are
// filled from it by index up to numCachedParams.
static_assert (sizeof (kCachedParamIds) / sizeof (kCachedParamIds[0]) == 127, "127 cached parameters");

//==============================================================================
// The parameters' raw values and defaults, looked up once.

void BrennikProcessor::cacheParameters()
{
    // A missing id trips jassert in debug builds and otherwise points the slot at
    // missingParameter, so later loads through params never dereference null.
    auto rawValueOf = [this] (const char* id) -> std::atomic<float>*
    {
        auto* value = apvts.getRawParameterValue (id);
        jassert (value != nullptr);
        return value != nullptr ? value : &missingParameter;
    };
    // A missing parameter gets default 0.
    auto defaultOf = [this] (const char* id)
    {
        auto* p = apvts.getParameter (id);
        return p != nullptr ? plainDefaultOf (*p) : 0.0f;
    };

    // params[i] and paramDefaults[i] follow kCachedParamIds[i], which is why that table must stay
    // in CachedParam order.
    for (size_t i = 0; i < (size_t)numCachedParams; ++i)
    {
        params[i] = rawValueOf (kCachedParamIds[i]);
        paramDefaults[i] = defaultOf (kCachedParamIds[i]);
    }
    // The split routing values are cached the same way, one per channel from splitRoutingIds.
    for (size_t i = 0; i < (size_t)numChannels; ++i)
    {
        splitChParams[i] = rawValueOf (splitRoutingIds[i]);
        splitDefaults[i] = defaultOf (splitRoutingIds[i]);
    }

    // Every ranged parameter with a raw value is guarded, not only the cached ones; its default is
    // kept in plain units to match the raw atomic.
    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (auto* value = apvts.getRawParameterValue (ranged->paramID))
                guardedParams.push_back ({value, ranged, plainDefaultOf (*ranged)});
}

void BrennikProcessor::setRoutingDefaultFromCurrent()
{
    // routingDefault is written under stepDataWriteLock. Each channel whose split id resolved gets
    // its current split value plus one, clamped to 1..16: split value 2 gives 3. A channel whose
    // id was missing keeps its old default.
    const std::lock_guard<std::mutex> guard (stepDataWriteLock);
    for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
        if (splitChParams[ch] != nullptr && splitChParams[ch] != &missingParameter)
            routingDefault[ch] = juce::jlimit (1, 16, (int)splitValue ((int)ch) + 1);
}

//==============================================================================
// Values that are not finite: replaced by the parameter's default before anything uses them.

void BrennikProcessor::replaceNonFiniteParameters() noexcept
{
    // Works on the raw atomics only, with relaxed loads and stores; a NaN or infinite raw value is
    // overwritten with the plain default at once.
    bool found = false;
    for (auto& g : guardedParams)
        if (!std::isfinite (g.raw->load (std::memory_order_relaxed)))
        {
            g.raw->store (g.defaultValue, std::memory_order_relaxed);
            found = true;
        }

    // The parameter objects themselves are set back at the end of the block, which tells the host.
    if (found)
        nonFiniteRepairPending.store (true);
}

// onAudioThread picks the path: true goes through setWithoutWaiting so the host hears of it with
// the block, false uses FrameworkListeners::setQuietly. A parameter counts as broken when its
// normalised value, its plain conversion or its raw atomic is not finite. The raw atomic is reset
// only when it is itself non-finite.
void BrennikProcessor::repairNonFiniteParameters (bool onAudioThread)
{
    for (auto& g : guardedParams)
    {
        const float normalised = g.parameter->getValue();
        if (!std::isfinite (normalised) || !std::isfinite (g.parameter->convertFrom0to1 (normalised)) ||
            !std::isfinite (g.raw->load()))
        {
            if (onAudioThread)
                setWithoutWaiting (*g.parameter, g.parameter->getDefaultValue());
            else
                vesk::FrameworkListeners::setQuietly (*g.parameter, g.parameter->getDefaultValue());
            if (!std::isfinite (g.raw->load()))
                g.raw->store (g.defaultValue);
        }
    }
}

//==============================================================================
// Parameter sync into the engines, once per block.

void BrennikProcessor::invalidateParamCache() noexcept
{
    // NaN never has the bits of a finite parameter value, so the next sync treats every gated
    // value as changed and applies it once.
    lastParamValues.fill (std::numeric_limits<float>::quiet_NaN());
}

// Records the new value whenever it differs, so a given change is reported once; a later call with
// the same bits returns false.
bool BrennikProcessor::gatedChanged (int slot, float value) noexcept
{
    auto& remembered = lastParamValues[(size_t)slot];
    if (sameBits (remembered, value))
        return false;
    remembered = value;
    return true;
}

// Indices 0 to 8 give a length in beats, from 4 beats down to a sixth of a beat; any other index
// falls back to one beat. Rates derived from it are bpm / (60 × beats): at 120 bpm, index 3 gives
// 120 / 30 = 4 per second.
double BrennikProcessor::divisionToBeats (int index) noexcept
{
    static constexpr double beats[] = {4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 2.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0};
    return index >= 0 && index <= 8 ? beats[index] : 1.0;
}
// Region comes first, because the noise, DPCM and Classic voice steps take regionChanged and ntsc.
// syncVrc6 must precede syncClassicVoices and syncTuningAndSlots, which take its result.
// syncEngineMode must precede syncArpeggiatorAndGlide, which releases notes in the engine
// wasModern names. syncTuningAndSlots runs last because it reads enable flags the earlier steps
// left in lastParamValues.
void BrennikProcessor::updateDspFromParameters() noexcept
{
    const bool ntsc = truncated (region) == 0;
    const bool regionChanged = changed (region);
    if (regionChanged)
        apu.setRegion (ntsc);

    syncClassicGlobals();
    syncPulse (apu.pulse1, p1Enabled, apu.mixer.pulse1Gain);
    syncPulse (apu.pulse2, p2Enabled, apu.mixer.pulse2Gain);
    syncTriangleAndNoise (ntsc, regionChanged);
    syncDpcm (ntsc, regionChanged);
    const bool vrc6On = syncVrc6();
    syncClassicVoices (vrc6On, ntsc, regionChanged);
    syncEngineMode();
    syncArpeggiatorAndGlide();
    syncLfo();
    syncStepSequencer();
    syncTuningAndSlots (vrc6On);
}

// The chip's and the Classic voice manager's globals.
void BrennikProcessor::syncClassicGlobals() noexcept
{
    if (changed (masterVolume))
        classicVolume = raw (masterVolume);
    if (changed (masterTune))
        midiVoiceManager.masterTune = raw (masterTune);
    if (gatedChanged (gVelocitySens, raw (velocitySens)))
        midiVoiceManager.velocitySens = raw (velocitySens);
    if (gatedChanged (gPitchBendRange, raw (pitchBendRange)))
        midiVoiceManager.pitchBendRange = truncated (pitchBendRange);
    // The mode is clamped to 0..3 before it becomes a vesk::MidiMode.
    if (gatedChanged (gMidiMode, raw (midiMode)))
        midiVoiceManager.setMode (static_cast<vesk::MidiMode> (juce::jlimit (0, 3, truncated (midiMode))));
    for (int slot = 0; slot < numChannels; ++slot)
    {
        // A split value v routes to channel v + 1, so v = 0 is channel 1; each slot gates on its
        // own entry at gSplitFirst + slot.
        const float v = splitValue (slot);
        if (gatedChanged (gSplitFirst + slot, v))
            midiVoiceManager.setSplitChannel (slot, static_cast<int> (v) + 1);
    }
}

// A pulse channel's ten parameters, which follow first in the order of CachedParam.
void BrennikProcessor::syncPulse (vesk::PulseChannel& ch, CachedParam first, float& mixGain) noexcept
{
    // at(k) is first + k, so the ten values must stay consecutive in CachedParam, from enabled to
    // mix, as p1 (3 to 12) and p2 (13 to 22) are in kCachedParamIds.
    auto at = [first] (int k) { return static_cast<CachedParam> (first + k); };
    if (changed (at (0)))
        ch.setEnabled (isOn (at (0)));
    if (changed (at (1)))
        ch.setDuty (truncated (at (1)));
    // Volume keeps its low 4 bits, 0 to 15; sweep period and shift below go through toByte with no
    // mask.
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
}

void BrennikProcessor::syncTriangleAndNoise (bool ntsc, bool regionChanged) noexcept
{
    if (changed (triEnabled))
        apu.triangle.setEnabled (isOn (triEnabled));
    // The linear reload keeps 7 bits, 0 to 127.
    if (changed (triLinearReload))
        apu.triangle.linear.reloadValue = toByte (truncated (triLinearReload) & 127);
    if (changed (triLinearControl))
        apu.triangle.linear.control = isOn (triLinearControl);
    if (changed (triMix))
        apu.mixer.triangleGain = raw (triMix);

    if (changed (noiseEnabled))
        apu.noise.setEnabled (isOn (noiseEnabled));
    // Only mode 1 sets shortMode; any other value clears it.
    if (changed (noiseMode))
        apu.noise.shortMode = truncated (noiseMode) == 1;
    // The period index is re-applied on a region change too, because setPeriodIndex takes ntsc. It
    // reads the remembered value in lastParamValues, which changed() is evaluated first to
    // refresh.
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
}

void BrennikProcessor::syncDpcm (bool ntsc, bool regionChanged) noexcept
{
    if (changed (dpcmEnabled))
        apu.dpcm.setEnabled (isOn (dpcmEnabled));
    // As with the noise period, the rate index is re-applied whenever the region changes.
    if (changed (dpcmRate) || regionChanged)
        apu.dpcm.setRateIndex (static_cast<int> (lastParamValues[(size_t)dpcmRate]), ntsc);
    if (changed (dpcmLoop))
        apu.dpcm.loop = isOn (dpcmLoop);
    if (changed (dpcmMix))
        apu.mixer.dpcmGain = raw (dpcmMix);
    // Called every block, since selectDpcmSample also watches the sample manager's generation and
    // not only the parameter.
    selectDpcmSample();
}

// The VRC6's voice settings are compared and applied only while it is on; returns whether it is.
bool BrennikProcessor::syncVrc6() noexcept
{
    if (changed (vrc6Enabled))
        apu.vrc6Enabled = isOn (vrc6Enabled);
    // Uses the remembered flag. While the VRC6 is off its voice settings are not compared, so a
    // setting moved in that time is applied on the first sync after it is switched back on.
    const bool vrc6On = lastParamValues[(size_t)vrc6Enabled] > 0.5f;
    if (!vrc6On)
        return false;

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
    // The saw rate keeps 6 bits, 0 to 63.
    if (changed (vrc6SawRate))
        apu.vrc6Saw.rate = toByte (truncated (vrc6SawRate) & 63);
    if (changed (vrc6SawMix))
        apu.vrc6SawMix = raw (vrc6SawMix);
    return true;
}

// The Classic voice manager's VRC6 availability, region, transposes and channel volumes.
void BrennikProcessor::syncClassicVoices (bool vrc6On, bool ntsc, bool regionChanged) noexcept
{
    // VRC6 availability, transposes and channel volumes are written every block, ungated.
    // Transpose entries 3 and 4, the noise and DPCM slots in syncTuningAndSlots, are not set here.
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
}

void BrennikProcessor::syncEngineMode() noexcept
{
    const bool modern = truncated (engineMode) == 1;
    // A change of engine in either direction runs switchEngines before wasModern takes the new
    // value. The Modern settings are then pushed every block while that engine is selected.
    if (modern != wasModern)
        switchEngines();
    wasModern = modern;

    if (modern)
        pushModernSettings();
}

void BrennikProcessor::syncArpeggiatorAndGlide() noexcept
{
    // Switching the arpeggiator while keys are held would leave notes in the wrong place.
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
    // When synced the rate is bpm / (60 × beats): 120 bpm at division 4, a quarter beat, gives 8.
    // Otherwise arpRate is used as it stands.
    arpeggiator.rate =
        isOn (arpSyncEnabled) ? (float)(bpm / (60.0 * divisionToBeats (truncated (arpSyncDiv)))) : raw (arpRate);
    arpeggiator.octaves = juce::jlimit (1, 4, truncated (arpOctaves));
    arpeggiator.gate = juce::jlimit (0.1f, 1.0f, raw (arpGate));

    midiVoiceManager.setPortamentoEnabled (isOn (portaEnabled));
    midiVoiceManager.setPortamentoTime (raw (portaTime));
}

void BrennikProcessor::syncLfo() noexcept
{
    lfo.enabled = isOn (lfoEnabled);
    // Disabling zeroes the phase, so the LFO starts from phase 0 when switched on again.
    if (!lfo.enabled)
        lfo.phase = 0.0;
    lfo.rate = raw (lfoRate);
    // While no sample rate is set the increments keep their old values, avoiding a division by
    // zero. At 5 Hz and 48000 Hz, phaseIncrement is about 0.000104 per sample.
    if (lfo.sampleRate > 0.0)
    {
        lfo.phaseIncrement = (double)lfo.rate / lfo.sampleRate;
        lfo.modWheelIncrement = 5.5 / lfo.sampleRate;
    }
    lfo.vibratoDepth = raw (lfoVibratoDepth);
    lfo.tremoloDepth = raw (lfoTremoloDepth);
}

// The step sequencer's clock, and its data from the editor.
void BrennikProcessor::syncStepSequencer() noexcept
{
    // Every seqPlayback entry shares one on flag and one step rate; the synced rate uses the same
    // bpm formula as the arpeggiator.
    const bool seqOn = isOn (seqEnabled);
    const float seqStepRate =
        isOn (seqSyncEnabled) ? (float)(bpm / (60.0 * divisionToBeats (truncated (seqSyncDiv)))) : raw (seqRate);
    takeStepDataSnapshot();
    for (auto& s : seqPlayback)
    {
        s.enabled = seqOn;
        s.rate = seqStepRate;
    }
}

void BrennikProcessor::syncTuningAndSlots (bool vrc6On) noexcept
{
    // The tuning table is rebuilt only when tuningSystem changes, but both managers' pointers to
    // noteFrequencies are set every block.
    if (gatedChanged (gTuningSystem, raw (tuningSystem)))
        vesk::TuningTable::build (truncated (tuningSystem), noteFrequencies);
    midiVoiceManager.tuningTable = noteFrequencies.data();
    modernVoiceManager.tuningTable = noteFrequencies.data();

    static constexpr CachedParam slotEnables[] = {p1Enabled, p2Enabled, triEnabled, noiseEnabled, dpcmEnabled};
    for (int slot = 0; slot < 5; ++slot)
        midiVoiceManager.slotEnabled[slot] = lastParamValues[(size_t)slotEnables[slot]] > 0.5f;
    // Nothing else in this sync passes these three through changed(); calling it keeps their
    // remembered values current. The slot flags below read the raw values instead and stay off
    // whenever the VRC6 is off.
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
    // Each volume is masked to 0..15. Slots 2, 4 and 7, which the transposes and slot flags use
    // for triangle, DPCM and saw, get no volume here.
    midiVoiceManager.setChannelVolume (1, (float)(truncated (p2Volume) & 15));
    midiVoiceManager.setChannelVolume (3, (float)(truncated (noiseVolume) & 15));
    midiVoiceManager.setChannelVolume (5, (float)(truncated (vrc6P1Volume) & 15));
    midiVoiceManager.setChannelVolume (6, (float)(truncated (vrc6P2Volume) & 15));
}

void BrennikProcessor::selectDpcmSample() noexcept
{
    // Indices 0 to 3 are taken by reference through getSample; higher indices are copied into the
    // channel by loadInto.
    const float value = raw (dpcmSample);
    const int generation = dpcmSampleManager.generation.load (std::memory_order_acquire);
    const int index = static_cast<int> (value);

    // A user sample loaded into the slot already selected must take effect too.
    bool reload = gatedChanged ((int)dpcmSample, value);
    // gatedChanged runs first, so the remembered value is always refreshed; the generation is
    // compared only for indices above 3.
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
    // A retry is forced when the copy fails, when the generation read was odd, or when it moved
    // during the copy. kDpcmReloadMarker equals no parameter value, so the next block reloads.
    // Only a successful copy with an even, unchanged generation records lastDpcmGeneration.
    if (!copied || (generation & 1) != 0 || dpcmSampleManager.generation.load (std::memory_order_acquire) != generation)
        lastParamValues[(size_t)dpcmSample] = kDpcmReloadMarker;
    else
        lastDpcmGeneration = generation;
}

void BrennikProcessor::switchEngines() noexcept
{
    // Clears the DC-blocker states, the effects chain, all notes on both engines and the
    // arpeggiator. It then starts a fade-in of fadeInLength and sets settleDcBlockers, so the
    // newly selected engine does not inherit the other's state.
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
    // Runs every block while Modern is active, so every setter here gets the current raw values
    // each block, ungated. Velocity sensitivity, pitch bend range and master tune are shared with
    // the Classic manager.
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
// The effects' parameters for the block, with the Modern velocity's share of the filter and the synced delay time.
void BrennikProcessor::updateEffectsFromParameters() noexcept
{
    if (wasModern)
    {
        // cutoffScale is min(1, 2^(4 × amount × (velocity - 1))). Full velocity or amount 0 leaves
        // 1, and amount 1 with velocity 0.5 gives 2^-2 = 0.25. The Classic engine always uses 1.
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
        // Runs after updateFromParams, so the synced time is the one the delay keeps. Time in ms
        // is 60000 / bpm × beats, halved until at most 2000, with a floor of 10. At 60 bpm,
        // division 0 gives 4000, then 2000; at 120 bpm, division 5 gives 62.5.
        double t = 60000.0 / bpm * divisionToBeats (truncated (dlSyncDiv));
        while (t > 2000.0)
            t *= 0.5;
        effectsChain.delay.timeMs = (float)juce::jmax (10.0, t);
    }
}
