/*
 * Scripts chip performances for pinning down the Apu's output. Each scenario is a name, a length
 * in seconds and a function that builds its events for a given sample rate, so event times scale
 * with rate through at(). render sorts the events, applies them to a freshly prepared Apu and
 * records numOutputs floats per sample. It renders either one sample at a time or in blocks that
 * never cross an event. hashOf folds a render into one 64-bit value for comparison against
 * recorded results.
 */
#pragma once

#include "engine/Apu.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Scripted chip performances: settings changes at given samples. Used to pin the chip's output down bit for
// bit and to compare its block path with the per-sample path.
namespace classicscenarios
{

// A settings change applied just before the sample with index at is rendered. at is a sample
// index, not a time.
struct Event
{
    int at;
    std::function<void (vesk::Apu&)> apply;
};

// events takes the rate, so the same script lands on the matching sample at every rate. seconds
// sets the rendered length.
struct Scenario
{
    std::string name;
    double seconds;
    std::function<std::vector<Event> (double rate)> events;
};

// Returns the sample nearest to a time. For example, 0.1 s at 44100 Hz is 4410 and 0.4 s at 96000
// Hz is 38400.
inline int at (double rate, double seconds)
{
    return (int)std::lround (rate * seconds);
}

// Produces fixed pseudo-random bytes: a linear congruential step per byte, keeping the top eight
// bits of the state. The same count and seed always give the same bytes, which the recorded hashes
// rely on.
inline std::vector<uint8_t> noiseBytes (int count, uint32_t seed)
{
    std::vector<uint8_t> bytes ((size_t)count);
    for (auto& b : bytes)
    {
        seed = seed * 1664525u + 1013904223u;
        b = (uint8_t)(seed >> 24);
    }
    return bytes;
}

// Pitch wobble of a vibrato: the frequency set anew every sample.
inline void addVibrato (std::vector<Event>& events, double rate, int from, int to, float hz,
                        std::function<void (vesk::Apu&, float)> setHz)
{
    for (int n = from; n < to; ++n)
    {
        // A wobble of ±0.5 semitone at 5.5 Hz. It is computed from n / rate, so it follows the
        // same curve in seconds at every rate.
        const float semis = 0.5f * std::sin ((float)(6.283185307179586 * 5.5 * n / rate));
        // Converts semitones to a frequency. At the top of the wobble, 440 × 2^(0.5/12) ≈ 452.9
        // Hz.
        const float f = hz * std::exp2 (semis / 12.0f);
        // Adds one event per sample from from up to to − 1, each holding its own frequency. A 0.4
        // s run at 96000 Hz adds almost 38400 events per voice.
        events.push_back ({n, [setHz, f] (vesk::Apu& apu) { setHz (apu, f); }});
    }
}

// Builds the scenario list in a fixed order. The names key the recorded hashes, so renaming one
// breaks its lookup.
inline std::vector<Scenario> all()
{
    std::vector<Scenario> list;

    list.push_back (
        {"vibrato", 0.5,
         [] (double rate)
         {
             std::vector<Event> e;
             // The setup at sample 0 starts pulse1, the triangle and two vrc6 voices. The vibrato
             // runs begin at sample 1, after this setup.
             e.push_back ({0, [] (vesk::Apu& apu)
                           {
                               apu.pulse1.setEnabled (true);
                               apu.pulse1.setDuty (2);
                               apu.pulse1.setFrequency (440.0f);
                               apu.pulse1.noteOn();
                               apu.triangle.setEnabled (true);
                               apu.triangle.linear.reloadValue = 127;
                               apu.triangle.linear.control = true;
                               apu.triangle.setFrequency (220.0f);
                               apu.triangle.noteOn();
                               apu.vrc6Enabled = true;
                               apu.vrc6Pulse1.setDuty (5);
                               apu.vrc6Pulse1.noteOn (330.0f);
                               apu.vrc6Saw.noteOn (110.0f);
                           }});
             // end is 0.4 s. Every vibrato run stops one sample before end, where all four voices
             // get noteOff, and the last 0.1 s renders after that.
             const int end = at (rate, 0.4);
             addVibrato (e, rate, 1, end, 440.0f, [] (vesk::Apu& apu, float f) { apu.pulse1.setFrequency (f); });
             addVibrato (e, rate, 1, end, 220.0f, [] (vesk::Apu& apu, float f) { apu.triangle.setFrequency (f); });
             // The vrc6 pulse joins the vibrato at 0.1 s and the saw at 0.2 s. Until then they
             // hold the pitches given to noteOn.
             addVibrato (e, rate, at (rate, 0.1), end, 330.0f,
                         [] (vesk::Apu& apu, float f) { apu.vrc6Pulse1.setFrequency (f); });
             addVibrato (e, rate, at (rate, 0.2), end, 110.0f,
                         [] (vesk::Apu& apu, float f) { apu.vrc6Saw.setFrequency (f); });
             e.push_back ({end, [] (vesk::Apu& apu)
                           {
                               apu.pulse1.noteOff();
                               apu.triangle.noteOff();
                               apu.vrc6Pulse1.noteOff();
                               apu.vrc6Saw.noteOff();
                           }});
             return e;
         }});

    // Both pulse channels sweep, pulse1 with negate set. Three samples after each 0.1 s mark both
    // notes retrigger, and pulse2 stops 0.08 s after each mark.
    list.push_back ({"sweeps", 0.6,
                     [] (double rate)
                     {
                         std::vector<Event> e;
                         e.push_back ({0, [] (vesk::Apu& apu)
                                       {
                                           apu.pulse1.setEnabled (true);
                                           apu.pulse1.sweep.enabled = true;
                                           apu.pulse1.sweep.period = 2;
                                           apu.pulse1.sweep.shift = 3;
                                           apu.pulse1.sweep.negate = true;
                                           apu.pulse1.setDuty (1);
                                           apu.pulse2.setEnabled (true);
                                           apu.pulse2.sweep.enabled = true;
                                           apu.pulse2.sweep.period = 1;
                                           apu.pulse2.sweep.shift = 2;
                                           apu.pulse2.setDuty (3);
                                       }});
                         for (int k = 0; k < 6; ++k)
                         {
                             const float f1 = 300.0f + 40.0f * (float)k;
                             // pulse1 climbs 40 Hz per step from 300 Hz, and pulse2 alternates
                             // between 200 and 70 Hz. At k = 3, pulse2's sweep is off for that
                             // note.
                             const float f2 = k % 2 == 0 ? 200.0f : 70.0f;
                             // For example, k = 2 at 48000 Hz lands at 9600 + 3 = 9603.
                             e.push_back ({at (rate, 0.1 * k) + 3, [f1, f2, k] (vesk::Apu& apu)
                                           {
                                               apu.pulse1.setFrequency (f1);
                                               apu.pulse1.noteOn();
                                               apu.pulse2.sweep.enabled = k != 3;
                                               apu.pulse2.setFrequency (f2);
                                               apu.pulse2.noteOn();
                                           }});
                             e.push_back ({at (rate, 0.1 * k + 0.08), [] (vesk::Apu& apu) { apu.pulse2.noteOff(); }});
                         }
                         // Changes the gain at 0.33 s and disables pulse2 at 0.45 s, while notes
                         // may still be sounding.
                         e.push_back ({at (rate, 0.33), [] (vesk::Apu& apu) { apu.mixer.pulse1Gain = 1.7f; }});
                         e.push_back ({at (rate, 0.45), [] (vesk::Apu& apu) { apu.pulse2.setEnabled (false); }});
                         return e;
                     }});

    // Sets up envelopes with constantVolume off and loop on for both pulses and the noise, at
    // volumes 1, 0 and 3. The triangle's linear counter has control off and a reload of 20.
    list.push_back ({"looping envelopes", 0.6,
                     [] (double rate)
                     {
                         std::vector<Event> e;
                         e.push_back ({0, [] (vesk::Apu& apu)
                                       {
                                           for (auto* p : {&apu.pulse1, &apu.pulse2})
                                           {
                                               p->setEnabled (true);
                                               p->envelope.constantVolume = false;
                                               p->envelope.loop = true;
                                           }
                                           apu.pulse1.envelope.volume = 1;
                                           apu.pulse1.setFrequency (523.25f);
                                           apu.pulse1.noteOn();
                                           apu.pulse2.envelope.volume = 0;
                                           apu.pulse2.setDuty (0);
                                           apu.pulse2.setFrequency (98.0f);
                                           apu.pulse2.noteOn();
                                           apu.noise.setEnabled (true);
                                           apu.noise.envelope.constantVolume = false;
                                           apu.noise.envelope.loop = true;
                                           apu.noise.envelope.volume = 3;
                                           apu.noise.setPeriodIndex (6, true);
                                           apu.noise.noteOn();
                                           apu.triangle.setEnabled (true);
                                           apu.triangle.linear.control = false;
                                           apu.triangle.linear.reloadValue = 20;
                                           apu.triangle.setFrequency (147.0f);
                                           apu.triangle.noteOn();
                                       }});
                         e.push_back ({at (rate, 0.2), [] (vesk::Apu& apu)
                                       {
                                           // At 0.2 s, setRegion (false) is called while notes
                                           // sound. The noise moves to period index 9, the
                                           // triangle retriggers and pulse1's envelope stops
                                           // looping.
                                           apu.setRegion (false);
                                           apu.noise.setPeriodIndex (9, false);
                                           apu.triangle.noteOn();
                                           apu.pulse1.envelope.loop = false;
                                       }});
                         // At 0.35 s pulse1 and the noise stop and the triangle's gain drops. At
                         // 0.4 s pulse1 starts again.
                         e.push_back ({at (rate, 0.35), [] (vesk::Apu& apu)
                                       {
                                           apu.pulse1.noteOff();
                                           apu.noise.noteOff();
                                           apu.mixer.triangleGain = 0.6f;
                                       }});
                         e.push_back ({at (rate, 0.4), [] (vesk::Apu& apu) { apu.pulse1.noteOn(); }});
                         return e;
                     }});

    // Loops 700 bytes at rate index 15. At 0.15 s it switches to rate index 0 and doubles the
    // gain, and at 0.25 s it stops. At 0.3 s it loads 300 different bytes without looping and
    // halves the master volume. At 0.5 s it retriggers with gain 0.7.
    list.push_back ({"dpcm", 0.6,
                     [] (double rate)
                     {
                         std::vector<Event> e;
                         e.push_back ({0, [] (vesk::Apu& apu)
                                       {
                                           apu.dpcm.setEnabled (true);
                                           apu.dpcm.setRateIndex (15, true);
                                           apu.dpcm.loop = true;
                                           // Seeds 7 and 11 give two different fixed byte
                                           // sequences.
                                           apu.dpcm.loadSample (noiseBytes (700, 7));
                                           apu.dpcm.noteOn();
                                       }});
                         e.push_back ({at (rate, 0.15), [] (vesk::Apu& apu)
                                       {
                                           apu.dpcm.setRateIndex (0, true);
                                           apu.mixer.dpcmGain = 2.0f;
                                       }});
                         e.push_back ({at (rate, 0.25), [] (vesk::Apu& apu) { apu.dpcm.noteOff(); }});
                         e.push_back ({at (rate, 0.3), [] (vesk::Apu& apu)
                                       {
                                           apu.dpcm.loop = false;
                                           apu.dpcm.setRateIndex (12, false);
                                           apu.dpcm.loadSample (noiseBytes (300, 11));
                                           apu.dpcm.noteOn();
                                           apu.masterVolume = 0.5f;
                                       }});
                         e.push_back ({at (rate, 0.5), [] (vesk::Apu& apu)
                                       {
                                           apu.mixer.dpcmGain = 0.7f;
                                           apu.dpcm.noteOn();
                                       }});
                         return e;
                     }});

    // Starts the noise in shortMode at period index 0. Every 0.1 s it moves to period 4, 12, 15
    // and then 8, retriggering each time. shortMode is off only for k = 2, and constantVolume is
    // on for k = 1 and 3.
    list.push_back ({"short noise", 0.6,
                     [] (double rate)
                     {
                         std::vector<Event> e;
                         e.push_back ({0, [] (vesk::Apu& apu)
                                       {
                                           apu.noise.setEnabled (true);
                                           apu.noise.shortMode = true;
                                           apu.noise.setPeriodIndex (0, true);
                                           apu.noise.envelope.constantVolume = false;
                                           apu.noise.envelope.volume = 5;
                                           apu.noise.noteOn();
                                       }});
                         const int periods[] = {4, 12, 15, 8};
                         for (int k = 0; k < 4; ++k)
                         {
                             const int index = periods[k];
                             // k = 0 lands at 0.1 s and k = 3 at 0.4 s.
                             e.push_back ({at (rate, 0.1 * (k + 1)), [index, k] (vesk::Apu& apu)
                                           {
                                               apu.noise.setPeriodIndex (index, true);
                                               apu.noise.shortMode = k != 2;
                                               apu.noise.envelope.constantVolume = k % 2 == 1;
                                               apu.noise.noteOn();
                                           }});
                         }
                         // The noteOff at 0.25 s falls between the changes at 0.2 and 0.3 s. The
                         // change at 0.3 s turns the noise back on with noteOn.
                         e.push_back ({at (rate, 0.25), [] (vesk::Apu& apu) { apu.noise.noteOff(); }});
                         e.push_back ({at (rate, 0.45), [] (vesk::Apu& apu) { apu.mixer.noiseGain = 0.5f; }});
                         return e;
                     }});

    // Three vrc6 voices play alongside pulse1. The vrc6 block is switched off at 0.3 s and back on
    // at 0.35 s with a different saw mix.
    list.push_back ({"vrc6", 0.6,
                     [] (double rate)
                     {
                         std::vector<Event> e;
                         e.push_back ({0, [] (vesk::Apu& apu)
                                       {
                                           apu.vrc6Enabled = true;
                                           apu.vrc6Pulse1.setDuty (3);
                                           apu.vrc6Pulse1.noteOn (659.25f);
                                           apu.vrc6Pulse2.setDuty (7);
                                           apu.vrc6Pulse2.volume = 9;
                                           apu.vrc6Pulse2.noteOn (783.99f);
                                           apu.vrc6Saw.noteOn (220.0f);
                                           apu.pulse1.setEnabled (true);
                                           apu.pulse1.setFrequency (1318.5f);
                                           apu.pulse1.noteOn();
                                       }});
                         // Each of the eleven changes is shifted k samples past its 0.04 s mark.
                         // For example, k = 5 at 44100 Hz lands at 8820 + 5 = 8825, just after the
                         // saw's noteOff at 8820.
                         for (int k = 1; k < 12; ++k)
                             e.push_back ({at (rate, 0.04 * k) + k, [k] (vesk::Apu& apu)
                                           {
                                               // vrc6 duties wrap at 8 and pulse1's at 4. The saw's
                                               // rate alternates between 42 and 63.
                                               apu.vrc6Pulse1.setDuty (k % 8);
                                               apu.vrc6Pulse2.setDuty ((k * 3) % 8);
                                               apu.pulse1.setDuty (k % 4);
                                               apu.vrc6Saw.rate = (uint8_t)(k % 2 == 0 ? 42 : 63);
                                           }});
                         e.push_back ({at (rate, 0.2), [] (vesk::Apu& apu)
                                       {
                                           apu.vrc6Saw.noteOff();
                                           apu.vrc6Pulse1Mix = 0.5f;
                                       }});
                         e.push_back ({at (rate, 0.25), [] (vesk::Apu& apu) { apu.vrc6Saw.noteOn (164.8f); }});
                         e.push_back ({at (rate, 0.3), [] (vesk::Apu& apu) { apu.vrc6Enabled = false; }});
                         e.push_back ({at (rate, 0.35), [] (vesk::Apu& apu)
                                       {
                                           apu.vrc6Enabled = true;
                                           apu.vrc6SawMix = 1.3f;
                                           apu.vrc6Pulse2.noteOff();
                                       }});
                         e.push_back ({at (rate, 0.5), [] (vesk::Apu& apu)
                                       {
                                           apu.vrc6Pulse1.noteOff();
                                           apu.pulse1.noteOff();
                                       }});
                         return e;
                     }});

    // Starts one vrc6 pulse at volume 0 and another with a mix of 0. It sets masterVolume to −0.5
    // at 0.1 s and raises the first pulse's volume to 4 at 0.2 s.
    list.push_back ({"quiet vrc6", 0.3,
                     [] (double rate)
                     {
                         std::vector<Event> e;
                         e.push_back ({0, [] (vesk::Apu& apu)
                                       {
                                           apu.vrc6Enabled = true;
                                           apu.vrc6Pulse1.volume = 0;
                                           apu.vrc6Pulse1.noteOn (440.0f);
                                           apu.vrc6Pulse2Mix = 0.0f;
                                           apu.vrc6Pulse2.noteOn (523.25f);
                                       }});
                         e.push_back ({at (rate, 0.1), [] (vesk::Apu& apu) { apu.masterVolume = -0.5f; }});
                         e.push_back ({at (rate, 0.2), [] (vesk::Apu& apu) { apu.vrc6Pulse1.volume = 4; }});
                         return e;
                     }});

    return list;
}

// The scenario's events in time order; events at one sample keep their written order.
inline std::vector<Event> sortedEvents (const Scenario& scenario, double rate)
{
    // Builds the events anew for this rate. addVibrato pushes whole runs voice after voice, not in
    // time order, so the list must be sorted before render walks it.
    auto events = scenario.events (rate);
    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.at < b.at; });
    return events;
}

// A fresh chip at the given rate, as the processor prepares it.
inline void prepare (vesk::Apu& apu, double rate)
{
    apu.setSampleRate (rate);
    apu.reset();
}

// Renders a scenario, eight outputs per sample: one sample at a time through processIndividual when maxPiece is 0,
// else through processBlock in pieces between events no longer than maxPiece samples.
inline std::vector<float> render (const Scenario& scenario, double rate, int maxPiece = 0)
{
    vesk::Apu apu;
    prepare (apu, rate);
    // next indexes the first event not yet applied.
    const auto events = sortedEvents (scenario, rate);
    const int total = at (rate, scenario.seconds);
    // total is at(rate, seconds). For example, vibrato at 44100 Hz gives 22050 samples.
    std::vector<float> out ((size_t)total * vesk::Apu::numOutputs);
    size_t next = 0;
    int n = 0;
    while (n < total)
    {
        // Applies every event due at or before n before sample n renders. Events at or after total
        // are never applied.
        for (; next < events.size() && events[next].at <= n; ++next)
            events[next].apply (apu);
        float* frame = out.data() + (size_t)n * vesk::Apu::numOutputs;
        if (maxPiece == 0)
        {
            apu.processIndividual (frame);
            ++n;
            continue;
        }
        // A piece ends at total, after maxPiece samples, or at the next event, whichever comes
        // first. All events at or before n were just applied, so the next one lies after n and
        // every piece holds at least one sample.
        int end = std::min (total, n + maxPiece);
        if (next < events.size())
            end = std::min (end, events[next].at);
        apu.processBlock (frame, end - n);
        n = end;
    }
    return out;
}

// Folds every byte of every float's bit pattern, lowest byte first, into 64 bits by xor and then
// multiply. Because it hashes bits, −0.0 and +0.0 give different hashes, and the order of samples
// matters.
inline uint64_t hashOf (const std::vector<float>& samples)
{
    uint64_t h = 14695981039346656037ull;
    for (float v : samples)
    {
        uint32_t bits;
        std::memcpy (&bits, &v, sizeof bits);
        for (int b = 0; b < 4; ++b)
        {
            h ^= (bits >> (8 * b)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

} // namespace classicscenarios
