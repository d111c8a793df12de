/*
 * Runs the eight voices of the sound chip at the host's sample rate, with a frame sequencer
 * clocked by a fractional accumulator that gains frameRate / sampleRate each sample.
 * processIndividual makes one sample; processBlock cuts a block into runs that end before each
 * frame clock, so each voice renders a whole run in one call. The mixer curves and the DPCM table
 * must be current before any levels are read.
 */
#include "engine/Apu.h"

#include "engine/ChannelMath.h"

#include <tuple>
#include <type_traits>

namespace vesk
{

Apu::Apu()
{
    // Reserving room for the largest DPCM sample up front lets ownedSample fill without
    // reallocating.
    dpcm.ownedSample.reserve (DpcmChannel::maxSampleBytes);
}

void Apu::reset()
{
    pulse1.reset();
    pulse2.reset();
    triangle.reset();
    noise.reset();
    dpcm.reset();
    vrc6Pulse1.reset();
    vrc6Pulse2.reset();
    vrc6Saw.reset();
    // From step 0 and an empty accumulator, the first frame clock comes one full frame period
    // after reset.
    frameAccumulator = 0.0;
    frameCounterStep = 0;
}

void Apu::setSampleRate (double sr)
{
    if (!channelmath::isUsableSampleRate (sr))
        return;

    sampleRate = sr;
    // NTSC at 48000 Hz gives 240 / 48000 = 0.005, so the sequencer clocks once every 200 samples.
    frameStep = frameRate() / sr;
    pulse1.setSampleRate (sr);
    pulse2.setSampleRate (sr);
    triangle.setSampleRate (sr);
    noise.setSampleRate (sr);
    dpcm.setSampleRate (sr);
    vrc6Pulse1.setSampleRate (sr);
    vrc6Pulse2.setSampleRate (sr);
    vrc6Saw.setSampleRate (sr);
}

void Apu::setRegion (bool isNtsc)
{
    ntsc = isNtsc;
    if (sampleRate > 0.0)
        frameStep = frameRate() / sampleRate;
}

// Runs a few hundred times a second. Kept out of line, so that the per-sample path makes no calls and need not
// save registers for them.
__attribute__ ((noinline, cold)) void Apu::clockFrameSequencer()
{
    pulse1.clockQuarterFrame();
    pulse2.clockQuarterFrame();
    triangle.clockQuarterFrame();
    noise.clockQuarterFrame();

    // Half-frame clocks fall on ticks 1 and 3, so they come 120 times a second at NTSC.
    if (frameCounterStep == 1 || frameCounterStep == 3)
    {
        pulse1.clockHalfFrame();
        pulse2.clockHalfFrame();
        triangle.clockHalfFrame();
        noise.clockHalfFrame();
    }
    frameCounterStep = (frameCounterStep + 1) & 3;
}

void Apu::processIndividual (float* out)
{
    // A loop rather than one test, so a step at or above 1 clocks once for each whole unit.
    frameAccumulator += frameStep;
    while (frameAccumulator >= 1.0)
    {
        frameAccumulator -= 1.0;
        clockFrameSequencer();
    }

    // The voices are independent; the DPCM voice goes first because it is an out-of-line call, which would
    // otherwise force the other voices' results out of registers.
    const float dmc = dpcm.process();
    const float p1 = pulse1.process();
    const float p2 = pulse2.process();
    const float tri = triangle.process();
    const float noi = noise.process();
    float levels[5];
    // levels 0 to 4 come back as pulse 1, pulse 2, triangle, noise and DPCM.
    mixer.mixIndividual (p1, p2, tri, noi, dmc, levels);

    float vrc6[3] = {0.0f, 0.0f, 0.0f};
    if (vrc6Enabled)
    {
        // The 0.2 and 0.22 scales must match processBlock's VRC6 level lambdas, or the two paths
        // diverge.
        vrc6[0] = vrc6Pulse1.process() * vrc6Pulse1Mix * 0.2f;
        vrc6[1] = vrc6Pulse2.process() * vrc6Pulse2Mix * 0.2f;
        vrc6[2] = vrc6Saw.process() * vrc6SawMix * 0.22f;
    }

    // Everything is computed before the first store: out may alias nothing here, but the compiler cannot know.
    const float volume = masterVolume;
    out[0] = levels[0] * volume;
    out[1] = levels[1] * volume;
    out[2] = levels[2] * volume;
    out[3] = levels[3] * volume;
    out[4] = levels[4] * volume;
    out[5] = vrc6[0] * volume;
    out[6] = vrc6[1] * volume;
    out[7] = vrc6[2] * volume;
}

// prepareCurves runs first because the level functions read curves that are rebuilt only there;
// each tone voice and noise rests at input 0.
void Apu::restingLevels (float* out)
{
    mixer.prepareCurves();
    const float volume = masterVolume;
    out[0] = mixer.pulse1Level (0.0f) * volume;
    out[1] = mixer.pulse2Level (0.0f) * volume;
    out[2] = mixer.triangleLevel (0.0f) * volume;
    out[3] = mixer.noiseLevel (0.0f) * volume;
    out[4] = mixer.dpcmLevel (dpcmLevels[dpcm.outputLevel]) * volume;
    // 0 times volume matches processIndividual's disabled VRC6 outputs, even in the sign of zero.
    for (int ch = 5; ch < numOutputs; ++ch)
        out[ch] = 0.0f * volume;
}

namespace
{
template <typename Map> channelmath::LevelCache<Map> levelCache (Map map)
{
    return channelmath::LevelCache<Map> (map);
}
} // namespace

template <typename Voice, typename Level>
void Apu::renderVoice (Voice& voice, float* out, int numSamples, Level& level, const float* pitch)
{
    // PulseChannel has its own pitched renderer; the other tone voices go through the shared one
    // in channelmath.
    if (pitch == nullptr)
        voice.renderBlock (out, numOutputs, numSamples, level);
    else if constexpr (std::is_same_v<Voice, PulseChannel>)
        voice.renderWithPitch (pitch, keepFrequency, out, numOutputs, numSamples, level);
    else
        channelmath::renderWithPitch (voice, pitch, keepFrequency, out, numOutputs, numSamples, level);
}

template <typename Levels>
void Apu::renderVoices (float* out, int numSamples, Levels& levels, const float* pitch, unsigned pitched)
{
    // Each voice writes every stride-th float of the interleaved block; pitchOf gives a pitch
    // column only to voices whose bit is set.
    constexpr int stride = numOutputs;
    auto pitchOf = [pitch, pitched] (int output) -> const float*
    { return (pitched >> output) & 1u ? pitch + output : nullptr; };

    renderVoice (pulse1, out + 0, numSamples, std::get<0> (levels), pitchOf (0));
    renderVoice (pulse2, out + 1, numSamples, std::get<1> (levels), pitchOf (1));
    renderVoice (triangle, out + 2, numSamples, std::get<2> (levels), pitchOf (2));
    noise.renderBlock (out + 3, stride, numSamples, std::get<3> (levels));
    dpcm.renderBlock (out + 4, stride, numSamples, dpcmOutputs.data());
    if (vrc6Enabled)
    {
        renderVoice (vrc6Pulse1, out + 5, numSamples, std::get<4> (levels), pitchOf (5));
        renderVoice (vrc6Pulse2, out + 6, numSamples, std::get<5> (levels), pitchOf (6));
        renderVoice (vrc6Saw, out + 7, numSamples, std::get<6> (levels), pitchOf (7));
    }
    else
    {
        const float silent = 0.0f * masterVolume;
        for (int ch = 5; ch < numOutputs; ++ch)
        {
            channelmath::fillStrided (out + ch, stride, numSamples, silent);
            // Silent voices still take their frequencies; the last one set is the one that stays.
            if (const float* hz = pitchOf (ch))
                for (int i = numSamples - 1; i > 0; --i)
                    if (hz[i * stride] != keepFrequency)
                    {
                        // The scan stops at index 1 because setPitch at the run's start has
                        // already applied index 0; entries 440, keep, 880, keep leave 880 set.
                        setVoiceFrequency (ch, hz[i * stride]);
                        break;
                    }
        }
    }
}

void Apu::setVoiceFrequency (int output, float hz)
{
    // Noise, DPCM and any other output fall through unchanged.
    switch (output)
    {
        case 0:
            pulse1.setFrequency (hz);
            break;
        case 1:
            pulse2.setFrequency (hz);
            break;
        case 2:
            triangle.setFrequency (hz);
            break;
        case 5:
            vrc6Pulse1.setFrequency (hz);
            break;
        case 6:
            vrc6Pulse2.setFrequency (hz);
            break;
        case 7:
            vrc6Saw.setFrequency (hz);
            break;
        default:
            break;
    }
}

void Apu::setPitch (const float* pitch)
{
    for (int output = 0; output < numOutputs; ++output)
        if (pitch[output] != keepFrequency)
            setVoiceFrequency (output, pitch[output]);
}

void Apu::prepareDpcmOutputs()
{
    // The table is rebuilt only when DPCM gain or volume changes; the starting volume of -1 forces
    // the first build.
    if (dpcmOutputsGain == mixer.dpcmGain && dpcmOutputsVolume == masterVolume)
        return;
    dpcmOutputsGain = mixer.dpcmGain;
    dpcmOutputsVolume = masterVolume;
    for (size_t level = 0; level < dpcmOutputs.size(); ++level)
        dpcmOutputs[level] = mixer.dpcmLevel (dpcmLevels[level]) * masterVolume;
}

void Apu::processBlock (float* out, int numSamples, const float* pitch, unsigned pitched)
{
    // Clearing the bits keeps every pitch lookup off a null list.
    if (pitch == nullptr)
        pitched = 0;
    mixer.prepareCurves();
    prepareDpcmOutputs();
    const float volume = masterVolume;
    const ApuMixer& m = mixer;
    const float p1Mix = vrc6Pulse1Mix, p2Mix = vrc6Pulse2Mix, sawMix = vrc6SawMix;
    // The tuple's order is what renderVoices reads by std::get: pulse 1, pulse 2, triangle, noise,
    // the VRC6 pulses, then the saw. Its values stay fixed for the whole block.
    auto levels = std::make_tuple (levelCache ([&m, volume] (float x) { return m.pulse1Level (x) * volume; }),
                                   levelCache ([&m, volume] (float x) { return m.pulse2Level (x) * volume; }),
                                   levelCache ([&m, volume] (float x) { return m.triangleLevel (x) * volume; }),
                                   levelCache ([&m, volume] (float x) { return m.noiseLevel (x) * volume; }),
                                   levelCache ([p1Mix, volume] (float x) { return x * p1Mix * 0.2f * volume; }),
                                   levelCache ([p2Mix, volume] (float x) { return x * p2Mix * 0.2f * volume; }),
                                   levelCache ([sawMix, volume] (float x) { return x * sawMix * 0.22f * volume; }));

    int pos = 0;
    while (pos < numSamples)
    {
        // A run's first frequencies are set before its frame clock, which the pulse sweeps read.
        if (pitched != 0)
            setPitch (pitch + pos * numOutputs);
        // Each sample's frame clock comes before the sample; a run lasts until the next sample that clocks.
        frameAccumulator += frameStep;
        while (frameAccumulator >= 1.0)
        {
            frameAccumulator -= 1.0;
            clockFrameSequencer();
        }
        // The run grows while the next sample's step stays below 1, and the accumulator advances
        // for each sample taken. With a step of 0.25 starting from 0, samples 0 to 2 form the
        // first run; sample 3 clocks and starts a run of four.
        int end = pos + 1;
        for (; end < numSamples; ++end)
        {
            const double next = frameAccumulator + frameStep;
            if (next >= 1.0)
                break;
            frameAccumulator = next;
        }
        // The pitch column starts at the run's first sample, in out's layout.
        renderVoices (out + pos * numOutputs, end - pos, levels, pitched != 0 ? pitch + pos * numOutputs : nullptr,
                      pitched);
        pos = end;
    }
}

} // namespace vesk
