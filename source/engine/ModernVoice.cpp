/*
 * Holds one voice's settings and note state: two oscillator slots with up to maxUnison unison
 * copies each, an amp and a filter envelope, a state-variable filter and a glide. Setters store
 * values and recompute what depends on them: detune and unison changes go through
 * refreshDetuneRatios, and envelope times go through updateCoefficients once a sample rate is set.
 * noteOn derives every copy's frequency from the base frequency, bend, oscillator B's ratio and
 * the unison ratios. process renders one sample by loading the voice into lane 0 of a four-lane
 * set, running that set and storing the lane back.
 */
#include "engine/ModernVoice.h"

#include "engine/ModernVoiceLanes.h"
#include "engine/Sse2Lanes.h"
#include "engine/VoiceLaneMath.h"

#include <algorithm>
#include <cmath>

namespace vesk
{

float ModernVoice::fastTanh (float x) noexcept
{
    using Math = VoiceLaneMath<Sse2Lanes>;
    // Runs VoiceLaneMath's vector tanh on a single value through Math::scalar, the same tanh the
    // lane code's drive uses.
    return Math::scalar ([] (__m128 v) { return Math::tanh (v); }, x);
}

void ModernVoice::setSampleRate (double sr) noexcept
{
    ampEnv.sampleRate = filterEnv.sampleRate = sr;
    // With no positive rate, the envelope coefficients are left as they were, glide jumps at once
    // (coeff 1) and every oscillator gets a zero increment, so its phase holds.
    if (sr > 0.0)
    {
        ampEnv.updateCoefficients();
        filterEnv.updateCoefficients();
        filter.sampleRate = sr;
        glide.sampleRate = sr;
        glide.updateCoeff();
        for (int k = 0; k < maxUnison; ++k)
        {
            oscA[k].setSampleRate (sr);
            oscB[k].setSampleRate (sr);
        }
    }
    else
    {
        filter.sampleRate = 44100.0;
        glide.sampleRate = sr;
        glide.coeff = 1.0f;
        for (int k = 0; k < maxUnison; ++k)
        {
            oscA[k].sampleRate = oscB[k].sampleRate = sr;
            oscA[k].phaseIncrement = oscB[k].phaseIncrement = 0.0;
        }
    }
    // Filter state is cleared on either path, so no state from the old rate carries over.
    filter.ic1eq = filter.ic2eq = 0.0f;
}

void ModernVoice::setWaveform (ChipWaveform w) noexcept
{
    waveformA = w;
    for (auto& osc : oscA)
        osc.setWaveform (w);
}

void ModernVoice::setWaveformB (ChipWaveform w) noexcept
{
    waveformB = w;
    for (auto& osc : oscB)
        osc.setWaveform (w);
}

void ModernVoice::setOscBDetune (float semitones) noexcept
{
    oscBDetune = semitones;
    refreshDetuneRatios();
}

void ModernVoice::setUnisonCount (int n) noexcept
{
    // For example, 0 becomes 1, and anything above maxUnison becomes maxUnison.
    unisonCount = std::clamp (n, 1, maxUnison);
    refreshDetuneRatios();
}

void ModernVoice::setUnisonDetune (float cents) noexcept
{
    unisonDetune = cents;
    refreshDetuneRatios();
}

static void storeAdsr (VoiceEnvelope& env, float a, float d, float s, float r) noexcept
{
    env.attack = a;
    env.decay = d;
    env.sustain = s;
    env.release = r;
    // Without a rate the times are only stored; setSampleRate computes their coefficients later.
    if (env.sampleRate > 0.0)
        env.updateCoefficients();
}

void ModernVoice::setAdsr (float a, float d, float s, float r) noexcept
{
    storeAdsr (ampEnv, a, d, s, r);
}

void ModernVoice::setFilterAdsr (float a, float d, float s, float r) noexcept
{
    storeAdsr (filterEnv, a, d, s, r);
}

void ModernVoice::setPortamento (bool enabled, float seconds) noexcept
{
    glide.enabled = enabled;
    glide.time = seconds;
    glide.updateCoeff();
}

void ModernVoice::setFilter (float cutoffHz, float res, VoiceFilter::Type type, float envAmount, float keyTrack,
                             float velAmount) noexcept
{
    // Only stores the values; no filter coefficient is computed here.
    cutoff = cutoffHz;
    resonance = res;
    filter.type = type;
    filterEnvAmount = envAmount;
    keyTracking = keyTrack;
    velocityToFilter = velAmount;
}

void ModernVoice::refreshDetuneRatios() noexcept
{
    oscBRatio = std::exp2 (oscBDetune / 12.0f);
    const int n = unisonCount;
    // For example, 4 copies give 1/sqrt(4) = 0.5.
    unisonNorm = n > 1 ? 1.0f / std::sqrt ((float)n) : 1.0f;
    const float half = 0.5f * (float)(n - 1);
    const float spread = unisonDetune / (float)std::max (1, n - 1);
    // Spreads the copies evenly around the centre: with 3 copies and 20 cents, half is 1 and
    // spread is 10, giving -10, 0 and +10 cents.
    for (int k = 0; k < maxUnison; ++k)
        detuneRatios[k] = std::exp2 (((float)k - half) * spread / 1200.0f);
}

void ModernVoice::noteOn (int newNote, float newVelocity, float frequencyHz) noexcept
{
    note = newNote;
    noteVelocity = velocity = newVelocity;
    baseFrequency = frequencyHz;
    age = 0;
    // Only the stage changes, so the filter envelope attacks from its current level.
    filterEnv.stage = VoiceEnvelope::Attack;

    bool legato = false;
    if (glide.enabled)
    {
        // After reset current is 0, so the first note starts at its own pitch instead of gliding
        // up from zero.
        if (glide.current <= 0.0f)
            glide.current = frequencyHz;
        glide.target = frequencyHz;
        // Legato applies only to a voice that is still sounding and whose pitch differs by at
        // least 0.001 Hz; its oscillators then keep their phase.
        legato = std::abs (frequencyHz - glide.current) >= 0.001f && ampEnv.stage != VoiceEnvelope::Idle;
    }
    else
    {
        glide.current = glide.target = frequencyHz;
    }

    for (int k = 0; k < unisonCount; ++k)
    {
        oscA[k].setWaveform (waveformA);
        oscB[k].setWaveform (waveformB);
        if (!legato)
        {
            oscA[k].restart();
            oscB[k].restart();
        }
    }

    mpeActive = false;
    slide = 0.5f;
    pressure = 0.0f;
    smoothedOscBLevel = std::clamp (oscBLevel, 0.0f, 1.0f);
    smoothedPressureGain = 1.0f;

    updateOscFrequencies();
    // Set last, because the legato test above needs the stage from before this note.
    ampEnv.stage = VoiceEnvelope::Attack;
}

void ModernVoice::noteOff() noexcept
{
    // An idle envelope stays idle, so a note-off never revives a silent voice.
    if (ampEnv.stage != VoiceEnvelope::Idle)
        ampEnv.stage = VoiceEnvelope::Release;
    if (filterEnv.stage != VoiceEnvelope::Idle)
        filterEnv.stage = VoiceEnvelope::Release;
}

void ModernVoice::reset() noexcept
{
    ampEnv.stage = filterEnv.stage = VoiceEnvelope::Idle;
    ampEnv.level = filterEnv.level = 0.0f;
    filter.ic1eq = filter.ic2eq = 0.0f;
    glide.current = glide.target = 0.0f;
    velocity = 1.0f;
    note = -1;
    age = 0;
    pitchBendRatio = 1.0f;
    slide = 0.5f;
    pressure = 0.0f;
    mpeActive = false;
    smoothedOscBLevel = 0.0f;
    smoothedPressureGain = 1.0f;
    for (int k = 0; k < maxUnison; ++k)
    {
        oscA[k].clear();
        oscB[k].clear();
    }
}

void ModernVoice::updateOscFrequencies() noexcept
{
    const float f = baseFrequency * pitchBendRatio;
    const float fB = f * oscBRatio;
    // Only copies in use are tuned; the other copies keep their old frequencies.
    for (int k = 0; k < unisonCount; ++k)
    {
        oscA[k].setFrequency (unisonFrequency (f, k, unisonCount, detuneRatios));
        oscB[k].setFrequency (unisonFrequency (fB, k, unisonCount, detuneRatios));
    }
}

// A voice on its own runs in the first lane of a set of four.
float ModernVoice::process() noexcept
{
    // Returns silence without building any lanes.
    if (ampEnv.stage == VoiceEnvelope::Idle)
        return 0.0f;
    // Only lane 0 is loaded; the other three lanes of this set are not used.
    ModernVoiceLanes<4> lanes;
    lanes.load (0, *this);
    ModernVoiceLanes<4>* set = &lanes;
    alignas (16) float out[4];
    ModernVoiceLanes<4>::process (&set, 1, out);
    // Copies the stepped oscillator, envelope, filter and glide state back into the voice.
    lanes.store (0, *this);
    return out[0];
}

} // namespace vesk
