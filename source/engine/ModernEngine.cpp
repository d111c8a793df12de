/*
 * Runs a polyphonic engine over a bank of 16 voices, of which only the first maxVoices are used.
 * Each setter stores its value in the engine and pushes it to the voices in use. Voices brought
 * into use later by setMaxVoices get the stored values from applyStoredSettings. noteOn picks a
 * voice in a fixed order of preference. process folds in the pending and bend pitch multipliers
 * once per sample, sums the voices and scales the mix.
 */
#include "engine/ModernEngine.h"

#include <algorithm>
#include <cmath>

namespace vesk
{

void ModernEngine::setSampleRate (double sr) noexcept
{
    for (auto& v : voices)
        v.setSampleRate (sr);
}

void ModernEngine::reset() noexcept
{
    for (int i = 0; i < numVoices; ++i)
    {
        voices[i].reset();
        voiceMidiChannel[i] = 0;
    }
    // All three multipliers return to 1 so the next process pushes nothing until a new ratio
    // arrives.
    pitchBendMultiplier = pendingPitchMultiplier = appliedPitchMultiplier = 1.0f;
}

// Brings a newly used voice level with the stored settings, in the same terms the setters use,
// including the 0-1 clamp on drive.
void ModernEngine::applyStoredSettings (ModernVoice& v) const noexcept
{
    v.setWaveform (waveformA);
    v.setWaveformB (waveformB);
    v.setOscAEnabled (oscAEnabled);
    v.setOscBEnabled (oscBEnabled);
    v.setOscBLevel (oscBLevel);
    v.setOscBDetune (oscBDetune);
    v.crossMode = crossMode;
    v.crossAmount = crossAmount;
    v.setUnisonCount (unisonCount);
    v.setUnisonDetune (unisonDetune);
    v.setAdsr (attack, decay, sustain, release);
    v.setPortamento (portamentoEnabled, portamentoTime);
    v.setFilter (cutoff, resonance, filterType, filterEnvAmount, keyTracking, velocityToFilter);
    v.setFilterAdsr (filterAttack, filterDecay, filterSustain, filterRelease);
    v.filter.drive = std::clamp (filterDrive, 0.0f, 1.0f);
}

void ModernEngine::setMaxVoices (int n) noexcept
{
    // Voices leaving use are reset so they stop sounding, and voices entering use take the stored
    // settings. Going from 8 to 4 resets voices 4-7; going back to 8 reconfigures them.
    n = std::clamp (n, 1, numVoices);
    for (int i = n; i < maxVoices; ++i)
        voices[i].reset();
    for (int i = maxVoices; i < n; ++i)
        applyStoredSettings (voices[i]);
    maxVoices = n;
}

void ModernEngine::setWaveform (ChipWaveform w) noexcept
{
    waveformA = w;
    forEachVoiceInUse ([w] (ModernVoice& v) { v.setWaveform (w); });
}

void ModernEngine::setWaveformB (ChipWaveform w) noexcept
{
    waveformB = w;
    forEachVoiceInUse ([w] (ModernVoice& v) { v.setWaveformB (w); });
}

void ModernEngine::setOscAEnabled (bool on) noexcept
{
    oscAEnabled = on;
    forEachVoiceInUse ([on] (ModernVoice& v) { v.setOscAEnabled (on); });
}

void ModernEngine::setOscBEnabled (bool on) noexcept
{
    oscBEnabled = on;
    forEachVoiceInUse ([on] (ModernVoice& v) { v.setOscBEnabled (on); });
}

void ModernEngine::setOscBLevel (float level) noexcept
{
    oscBLevel = level;
    forEachVoiceInUse ([level] (ModernVoice& v) { v.setOscBLevel (level); });
}

void ModernEngine::setOscBDetune (float semitones) noexcept
{
    oscBDetune = semitones;
    forEachVoiceInUse ([semitones] (ModernVoice& v) { v.setOscBDetune (semitones); });
}

void ModernEngine::setCrossMod (int mode, float amount) noexcept
{
    crossMode = mode;
    crossAmount = amount;
    forEachVoiceInUse (
        [mode, amount] (ModernVoice& v)
        {
            v.crossMode = mode;
            v.crossAmount = amount;
        });
}

void ModernEngine::setUnisonCount (int n) noexcept
{
    // The stored count is clamped before it is sent, so the engine and its voices always agree on
    // it.
    unisonCount = std::clamp (n, 1, ModernVoice::maxUnison);
    const int count = unisonCount;
    forEachVoiceInUse ([count] (ModernVoice& v) { v.setUnisonCount (count); });
}

void ModernEngine::setUnisonDetune (float cents) noexcept
{
    unisonDetune = cents;
    forEachVoiceInUse ([cents] (ModernVoice& v) { v.setUnisonDetune (cents); });
}

void ModernEngine::setAdsr (float a, float d, float s, float r) noexcept
{
    attack = a;
    decay = d;
    sustain = s;
    release = r;
    forEachVoiceInUse ([a, d, s, r] (ModernVoice& v) { v.setAdsr (a, d, s, r); });
}

void ModernEngine::setFilter (float cutoffHz, float res, VoiceFilter::Type type, float envAmount, float keyTrack,
                              float velAmount) noexcept
{
    cutoff = cutoffHz;
    resonance = res;
    filterType = type;
    filterEnvAmount = envAmount;
    keyTracking = keyTrack;
    velocityToFilter = velAmount;
    forEachVoiceInUse ([=] (ModernVoice& v) { v.setFilter (cutoffHz, res, type, envAmount, keyTrack, velAmount); });
}

void ModernEngine::setFilterDrive (float drive) noexcept
{
    filterDrive = drive;
    const float clamped = std::clamp (drive, 0.0f, 1.0f);
    // The unclamped drive is stored and clamped again when applyStoredSettings brings a voice into
    // use.
    forEachVoiceInUse ([clamped] (ModernVoice& v) { v.filter.drive = clamped; });
}

void ModernEngine::setFilterAdsr (float a, float d, float s, float r) noexcept
{
    filterAttack = a;
    filterDecay = d;
    filterSustain = s;
    filterRelease = r;
    forEachVoiceInUse ([a, d, s, r] (ModernVoice& v) { v.setFilterAdsr (a, d, s, r); });
}

void ModernEngine::setPortamento (bool on, float seconds) noexcept
{
    portamentoEnabled = on;
    portamentoTime = seconds;
    forEachVoiceInUse ([on, seconds] (ModernVoice& v) { v.setPortamento (on, seconds); });
}

int ModernEngine::findVoiceForNote (int n) const noexcept
{
    // Only a held voice playing the same note matches, so a repeated note retriggers that voice
    // instead of stacking a second one.
    for (int i = 0; i < maxVoices; ++i)
        if (voices[i].ampEnv.isHeld() && voices[i].note == n)
            return i;
    return -1;
}

int ModernEngine::findFreeVoice() const noexcept
{
    for (int i = 0; i < maxVoices; ++i)
        if (voices[i].isIdle())
            return i;
    return -1;
}

int ModernEngine::findOldestReleasingVoice() const noexcept
{
    int best = -1;
    for (int i = 0; i < maxVoices; ++i)
        if (voices[i].ampEnv.stage == VoiceEnvelope::Release && (best < 0 || voices[i].age > voices[best].age))
            best = i;
    return best;
}

int ModernEngine::findOldestActiveVoice() const noexcept
{
    int best = -1;
    for (int i = 0; i < maxVoices; ++i)
        if (!voices[i].isIdle() && (best < 0 || voices[i].age > voices[best].age))
            best = i;
    return best;
}

int ModernEngine::noteOn (int n, float velocity, float frequencyHz, int channel) noexcept
{
    // With a channel above 1, a voice matches only on both note and channel, and it may already be
    // releasing. Otherwise a held voice with the same note is reused. After that come a free
    // voice, the oldest releasing voice, and finally the oldest active voice.
    int i = channel > 1 ? findVoiceForNoteAndChannel (n, channel) : findVoiceForNote (n);
    if (i < 0)
        i = findFreeVoice();
    if (i < 0)
        i = findOldestReleasingVoice();
    if (i < 0)
        i = findOldestActiveVoice();
    if (i < 0)
        return -1;

    ModernVoice& v = voices[i];
    v.noteOn (n, velocity, frequencyHz);
    // process pushes the multiplier only when it changes, so a new voice is given the applied
    // value here to match the voices already sounding.
    for (int k = 0; k < v.unisonCount; ++k)
        v.oscA[k].pitchMultiplier = v.oscB[k].pitchMultiplier = (double)appliedPitchMultiplier;
    v.mpeActive = channel > 0;
    // Voices on a channel above 0 start at a gain set by their stored pressure: pressure 0 gives
    // 0.35 and pressure 1 gives 1. Other voices play at full gain.
    v.smoothedPressureGain = channel > 0 ? 0.35f + 0.65f * v.pressure : 1.0f;
    voiceMidiChannel[i] = channel;
    return i;
}

void ModernEngine::noteOff (int n) noexcept
{
    // The channel is ignored: every non-idle voice in use that plays the note is released,
    // including voices already in release.
    for (int i = 0; i < maxVoices; ++i)
        if (!voices[i].isIdle() && voices[i].note == n)
            voices[i].noteOff();
}

void ModernEngine::noteOffByIndex (int index) noexcept
{
    // The bound is all 16 voices, not just those in use, and an idle voice is left alone.
    if (index >= 0 && index < numVoices && !voices[index].isIdle())
        voices[index].noteOff();
}

void ModernEngine::allNotesOff() noexcept
{
    for (auto& v : voices)
        if (!v.isIdle())
            v.noteOff();
}

int ModernEngine::getHeldVoiceCount() const noexcept
{
    int count = 0;
    for (int i = 0; i < maxVoices; ++i)
        if (voices[i].ampEnv.isHeld())
            ++count;
    return count;
}

int ModernEngine::findVoiceForChannel (int channel) const noexcept
{
    for (int i = 0; i < maxVoices; ++i)
        if (voices[i].ampEnv.isHeld() && voiceMidiChannel[i] == channel)
            return i;
    return -1;
}

int ModernEngine::findVoiceForNoteAndChannel (int n, int channel) const noexcept
{
    for (int i = 0; i < maxVoices; ++i)
        if (!voices[i].isIdle() && voices[i].note == n && voiceMidiChannel[i] == channel)
            return i;
    return -1;
}

void ModernEngine::setVoiceMidiChannel (int index, int channel) noexcept
{
    if (index >= 0 && index < numVoices)
        voiceMidiChannel[index] = channel;
}

void ModernEngine::setPerVoicePitchBend (int index, float semitones) noexcept
{
    if (index < 0 || index >= numVoices)
        return;
    // Semitones become a frequency ratio: +12 gives 2, -12 gives 0.5, and 0 gives 1.
    voices[index].pitchBendRatio = std::exp2 (semitones / 12.0f);
    voices[index].updateOscFrequencies();
}

void ModernEngine::setPerVoiceSlide (int index, float value) noexcept
{
    if (index >= 0 && index < numVoices)
        voices[index].slide = value;
}

void ModernEngine::setPerVoicePressure (int index, float value) noexcept
{
    if (index >= 0 && index < numVoices)
        voices[index].pressure = value;
}

float ModernEngine::process() noexcept
{
    // The pending factor gathers every applyPitchMultiplier call since the last sample, so calls
    // with 2 and then 0.5 give 1. The voices are updated only when the product changes.
    const float total = pendingPitchMultiplier * pitchBendMultiplier;
    if (!(total == appliedPitchMultiplier))
    {
        voices.setPitchMultiplier (maxVoices, (double)total);
        appliedPitchMultiplier = total;
    }
    // The pending factor lasts for one sample only, so a ratio must be applied again before each
    // process call to stay in effect.
    pendingPitchMultiplier = 1.0f;

    bool sounded = false;
    float sum = voices.render (maxVoices, sounded);
    if (sounded)
        sum /= std::sqrt ((float)maxVoices);
    return sum * masterVolume;
}

} // namespace vesk
