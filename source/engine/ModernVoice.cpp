#include "engine/ModernVoice.h"

#include <algorithm>
#include <cmath>

namespace vesk
{

// A rational minimax approximation, clamped where it reaches 1.
float ModernVoice::fastTanh (float x) noexcept
{
    const float c = std::clamp (x, -7.90531110763549805f, 7.90531110763549805f);
    const float x2 = c * c;
    const float x4 = x2 * x2;
    const float x8 = x4 * x4;
    // Numerator and denominator in Estrin's form: shorter dependency chains than Horner's.
    const float p01 = 4.89352455891786e-03f + 6.37261928875436e-04f * x2;
    const float p23 = 1.48572235717979e-05f + 5.12229709037114e-08f * x2;
    const float p45 = -8.60467152213735e-11f + 2.00018790482477e-13f * x2;
    const float p6 = -2.76076847742355e-16f;
    const float p = c * ((p01 + p23 * x4) + (p45 + p6 * x4) * x8);
    const float q01 = 4.89352518554385e-03f + 2.26843463243900e-03f * x2;
    const float q23 = 1.18534705686654e-04f + 1.19825839466702e-06f * x2;
    const float q = q01 + q23 * x4;
    return p / q;
}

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
    unisonNorm = n > 1 ? 1.0f / std::sqrt ((float)n) : 1.0f;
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

// Renders the first `count` copies of one bank with `step`, the routine of waveform w.
// The copies normally share w; one that does not (its members were written directly)
// takes the general dispatch.
template <typename Step>
static void renderCopies (ChipOscillator* bank, int count, ChipWaveform w, float* out, Step step) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        ChipOscillator& o = bank[k];
        out[k] = o.phaseIncrement > 0.0 ? (o.waveform == w ? step (o) : o.process()) : 0.0f;
    }
}

// Renders the first `count` copies of one bank, choosing the waveform's routine once
// per bank.
static void renderBank (ChipOscillator* bank, int count, bool enabled, float* out) noexcept
{
    const ChipWaveform w = bank[0].waveform;
    if (!enabled)
        std::fill (out, out + count, 0.0f);
    else if (w >= Pulse25 && w <= Pulse12)
        renderCopies (bank, count, w, out, [] (ChipOscillator& o) { return o.processPulse(); });
    else if (w == Triangle)
        renderCopies (bank, count, w, out, [] (ChipOscillator& o) { return o.processTriangle(); });
    else if (w == Sawtooth)
        renderCopies (bank, count, w, out, [] (ChipOscillator& o) { return o.processSawtooth(); });
    else if (w == Noise)
        renderCopies (bank, count, w, out, [] (ChipOscillator& o) { return o.processNoise(); });
    else
        renderCopies (bank, count, w, out, [] (ChipOscillator& o) { return o.process(); });
}

void ModernVoice::prepareCopyB (int k, int mode, float a) noexcept
{
    ChipOscillator& b = oscB[k];
    b.phaseOffset = mode == 3 ? crossAmount * a * 0.5f : 0.0f;
    if (mode == 2)
    {
        if (oscA[k].cycleWrapped)
        {
            b.phase = 0.0;
            b.sawAccumulator = 0;
            b.sawStep = 0;
        }
        oscA[k].cycleWrapped = false;
    }
}

float ModernVoice::renderOscillators() noexcept
{
    const bool cross = crossMode != 0 && oscAEnabled && oscBEnabled;
    const int mode = cross ? crossMode : 0;
    const int n = unisonCount;

    if (n == 1)
    {
        const float a = (oscAEnabled && oscA[0].phaseIncrement > 0.0) ? oscA[0].process() : 0.0f;
        prepareCopyB (0, mode, a);
        const float b = (oscBEnabled && oscB[0].phaseIncrement > 0.0) ? oscB[0].process() : 0.0f;
        return crossMix (mode, crossAmount, a, b, smoothedOscBLevel);
    }

    // Copies only interact within their own pair (A k modulates B k), so bank A can run
    // ahead of bank B.
    float va[maxUnison];
    float vb[maxUnison];
    renderBank (oscA, n, oscAEnabled, va);
    for (int k = 0; k < n; ++k)
        prepareCopyB (k, mode, va[k]);
    renderBank (oscB, n, oscBEnabled, vb);

    float sum = 0.0f;
    for (int k = 0; k < n; ++k)
        sum += crossMix (mode, crossAmount, va[k], vb[k], smoothedOscBLevel);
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
    return finishSample (beginSample());
}

float ModernVoice::beginSample() noexcept
{
    ++age;

    if (glide.enabled && glide.step())
    {
        baseFrequency = glide.current;
        updateOscFrequencies();
    }

    const float oscBTarget = std::clamp (oscBLevel * std::clamp (2.0f * slide, 0.0f, 2.0f), 0.0f, 1.0f);
    smoothedOscBLevel += (oscBTarget - smoothedOscBLevel) * 0.005f;

    const float x = unisonNorm * renderOscillators();

    const float pressureTarget = mpeActive ? 0.35f + 0.65f * pressure : 1.0f;
    smoothedPressureGain += (pressureTarget - smoothedPressureGain) * 0.005f;

    const float fenv = filterEnv.step();
    const float slideShift = mpeActive ? (slide - 0.5f) * 4.0f : 0.0f;
    const float exponent = filterEnvAmount * fenv + keyTracking * (float)(note - 60) / 12.0f +
                           velocityToFilter * 4.0f * noteVelocity + slideShift;
    filter.setCoefficients (cutoff * cutoffFactor (exponent), resonance);
    return x;
}

float ModernVoice::finishSample (float x) noexcept
{
    const float drive = filter.drive;
    if (drive > 0.0f)
        x = x + (fastTanh ((1.0f + 6.0f * drive) * x) - x) * drive;

    const float y = filter.tick (x);
    const float aenv = ampEnv.step();
    return y * aenv * velocity * smoothedPressureGain + 1e-25f;
}

} // namespace vesk
