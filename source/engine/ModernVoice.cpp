#include "engine/ModernVoice.h"

#include <algorithm>
#include <cmath>

namespace vesk
{

void ModernVoice::setSampleRate (double sr) noexcept
{
    ampEnv.sampleRate = filterEnv.sampleRate = sr;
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
    const float half = 0.5f * (float)(n - 1);
    const float spread = unisonDetune / (float)std::max (1, n - 1);
    for (int k = 0; k < maxUnison; ++k)
        detuneRatios[k] = std::exp2 (((float)k - half) * spread / 1200.0f);
}

void ModernVoice::noteOn (int newNote, float newVelocity, float frequencyHz) noexcept
{
    note = newNote;
    noteVelocity = velocity = newVelocity;
    baseFrequency = frequencyHz;
    age = 0;
    filterEnv.stage = VoiceEnvelope::Attack;

    bool legato = false;
    if (glide.enabled)
    {
        if (glide.current <= 0.0f)
            glide.current = frequencyHz;
        glide.target = frequencyHz;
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
    ampEnv.stage = VoiceEnvelope::Attack;
}

void ModernVoice::noteOff() noexcept
{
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
    if (unisonCount == 1)
    {
        oscA[0].setFrequency (f);
        oscB[0].setFrequency (fB);
        return;
    }
    for (int k = 0; k < unisonCount; ++k)
    {
        oscA[k].setFrequency (f * detuneRatios[k]);
        oscB[k].setFrequency (fB * detuneRatios[k]);
    }
}

float ModernVoice::renderOscillators() noexcept
{
    const bool cross = crossMode != 0 && oscAEnabled && oscBEnabled;
    float sum = 0.0f;
    for (int k = 0; k < unisonCount; ++k)
    {
        ChipOscillator& a = oscA[k];
        ChipOscillator& b = oscB[k];
        const float va = (oscAEnabled && a.phaseIncrement > 0.0) ? a.process() : 0.0f;
        if (!cross)
        {
            b.phaseOffset = 0.0f;
        }
        else if (crossMode == 3)
        {
            b.phaseOffset = crossAmount * va * 0.5f;
        }
        else
        {
            b.phaseOffset = 0.0f;
            if (crossMode == 2 && a.cycleWrapped)
            {
                a.cycleWrapped = false;
                b.phase = 0.0;
                b.sawAccumulator = 0;
                b.sawStep = 0;
            }
            else if (crossMode == 2)
            {
                a.cycleWrapped = false;
            }
        }
        const float vb = (oscBEnabled && b.phaseIncrement > 0.0) ? b.process() : 0.0f;
        const float bs = smoothedOscBLevel * vb;
        if (!cross)
            sum += va + bs;
        else if (crossMode == 1)
            sum += va + bs + crossAmount * (2.0f * va * vb - bs);
        else if (crossMode == 2)
            sum += va + (0.3f + 0.7f * crossAmount) * bs;
        else
            sum += va + bs;
    }
    return sum;
}

float ModernVoice::cutoffFactor (float exponent) noexcept
{
    if (exponent != lastCutoffExponent)
    {
        lastCutoffExponent = exponent;
        lastCutoffFactor = std::exp2 (exponent);
    }
    return lastCutoffFactor;
}

float ModernVoice::process() noexcept
{
    if (ampEnv.stage == VoiceEnvelope::Idle)
        return 0.0f;

    ++age;

    if (glide.enabled && glide.step())
    {
        baseFrequency = glide.current;
        updateOscFrequencies();
    }

    const float norm = unisonCount > 1 ? 1.0f / std::sqrt ((float)unisonCount) : 1.0f;

    const float oscBTarget = std::clamp (oscBLevel * std::clamp (2.0f * slide, 0.0f, 2.0f), 0.0f, 1.0f);
    smoothedOscBLevel += (oscBTarget - smoothedOscBLevel) * 0.005f;

    float x = norm * renderOscillators();

    const float pressureTarget = mpeActive ? 0.35f + 0.65f * pressure : 1.0f;
    smoothedPressureGain += (pressureTarget - smoothedPressureGain) * 0.005f;

    const float fenv = filterEnv.step();
    const float slideShift = mpeActive ? (slide - 0.5f) * 4.0f : 0.0f;
    const float exponent = filterEnvAmount * fenv + keyTracking * (float)(note - 60) / 12.0f +
                           velocityToFilter * 4.0f * noteVelocity + slideShift;
    filter.setCoefficients (cutoff * cutoffFactor (exponent), resonance);

    const float drive = filter.drive;
    if (drive > 0.0f)
        x = x + (std::tanh ((1.0f + 6.0f * drive) * x) - x) * drive;

    const float y = filter.tick (x);
    const float aenv = ampEnv.step();
    return y * aenv * velocity * smoothedPressureGain + 1e-25f;
}

} // namespace vesk
