/*
 * Renders a fixed list of engine scenarios sample by sample and compares them with a recorded
 * float file. The four-lane path must match within a small tolerance, and the four- and eight-lane
 * paths must match each other exactly. Each Scenario applies a patch once after reset and then
 * calls atSample before every process call, so notes, bends and multipliers land at exact sample
 * positions. A second test runs each scenario twice, reading voice state in one copy only, to show
 * that moving voice state out of the vector lanes and back changes no output.
 */
#include "engine/ModernEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// The engine's output over a set of scenarios is pinned by a recording of the scalar voice
// renderer the vector renderer replaced. Run with BRENNIK_RECORD_MODERN_REFERENCE=1 to
// rewrite the recording (only ever from a build whose output is known to be right).

using vesk::ModernEngine;

namespace
{
// The recording holds this many floats per scenario, back to back in the order scenarios() builds
// them, so adding, removing or reordering scenarios or changing this count needs a new recording.
constexpr int samplesPerScenario = 3072;
// Absolute difference allowed per sample against the recording.
constexpr float tolerance = 1.0e-5f;

struct Scenario
{
    std::string name;
    double sampleRate;
    // Applied once, after setSampleRate and reset.
    std::function<void (ModernEngine&)> setUp;
    // Called before each sample; plays notes and moves controllers.
    std::function<void (ModernEngine&, int)> atSample;
};

// Shared starting patch with two oscillators, unison, amplitude and filter envelopes and filter
// drive; scenarios change parts of it afterwards.
void richPatch (ModernEngine& e, int unison)
{
    e.setMaxVoices (16);
    e.setWaveform (vesk::Pulse25);
    e.setWaveformB (vesk::Sawtooth);
    e.setOscBEnabled (true);
    e.setOscBLevel (0.7f);
    e.setOscBDetune (7.0f);
    e.setUnisonCount (unison);
    e.setUnisonDetune (25.0f);
    e.setAdsr (0.004f, 0.02f, 0.7f, 0.01f);
    e.setFilter (1800.0f, 0.4f, VoiceFilter::LP, 2.0f, 0.5f, 0.2f);
    e.setFilterAdsr (0.005f, 0.03f, 0.5f, 0.02f);
    e.setFilterDrive (0.5f);
    e.setMasterVolume (0.8f);
}

// Six notes, released in turn from the middle of the render on.
void chordWithReleases (ModernEngine& e, int i)
{
    // Notes 48, 53, … 73 a fourth apart, with velocities 0.6 to 0.95, each with its frequency
    // passed explicitly from 130.81 Hz upwards.
    if (i == 0)
        for (int n = 0; n < 6; ++n)
            e.noteOn (48 + 5 * n, 0.6f + 0.07f * (float)n, 130.81f * std::pow (2.0f, (float)(5 * n) / 12.0f), 0);
    // Releases fall at samples 1500, 1650, … 2250; (i − 1500) / 150 runs 0..5, so the notes are
    // released in the order they were played.
    if (i >= 1500 && i % 150 == 0 && i < 2400)
        e.noteOff (48 + 5 * ((i - 1500) / 150));
}

// A vibrato's per-sample pitch factor: depth as a fraction of the frequency, about 6 Hz at 48 kHz.
float vibrato (int i, float depth)
{
    // 0.0008 rad per sample is 38.4 rad/s at 48 kHz, about 6.1 Hz.
    return 1.0f + depth * std::sin ((float)i * 0.0008f);
}

std::vector<Scenario> scenarios()
{
    std::vector<Scenario> list;
    // One scenario for each unison count from 1 to 7.
    for (int unison = 1; unison <= 7; ++unison)
        list.push_back ({"unison " + std::to_string (unison), 48000.0,
                         [unison] (ModernEngine& e) { richPatch (e, unison); }, chordWithReleases});

    const vesk::ChipWaveform waves[4][2] = {{vesk::Pulse50, vesk::Triangle},
                                            {vesk::Triangle, vesk::Pulse12},
                                            {vesk::Sawtooth, vesk::Pulse75},
                                            {vesk::Noise, vesk::Sawtooth}};
    // Sixteen scenarios, four cross-modulation modes by four wave pairs, with unison 1 + (mode +
    // w) % 4 and detune −5, −1, 3 or 7 for w = 0..3.
    for (int mode = 0; mode <= 3; ++mode)
        for (int w = 0; w < 4; ++w)
            list.push_back ({"cross mode " + std::to_string (mode) + " waves " + std::to_string (w), 48000.0,
                             [mode, w, a = waves[w][0], b = waves[w][1]] (ModernEngine& e)
                             {
                                 richPatch (e, 1 + (mode + w) % 4);
                                 e.setWaveform (a);
                                 e.setWaveformB (b);
                                 e.setOscBDetune (-5.0f + 4.0f * (float)w);
                                 e.setCrossMod (mode, 0.25f + 0.25f * (float)w);
                             },
                             chordWithReleases});

    // Cutoffs of 300, 2300 and 4300 Hz at high resonance, with drive only for type 2.
    for (int type = 0; type < 3; ++type)
        list.push_back ({"filter type " + std::to_string (type), 44100.0,
                         [type] (ModernEngine& e)
                         {
                             richPatch (e, 2);
                             e.setFilter (300.0f + 2000.0f * (float)type, 0.95f, (VoiceFilter::Type)type, 5.0f, 1.0f,
                                          0.5f);
                             e.setFilterAdsr (0.0f, 0.01f, 0.2f, 0.05f);
                             e.setFilterDrive (type == 2 ? 1.0f : 0.0f);
                         },
                         chordWithReleases});

    // Notes 20, 50, 80 and 110 at 25.96 Hz times 2^(2.5n), about 26, 147, 831 and 4699 Hz, against
    // a 40 Hz bandpass at 96 kHz.
    list.push_back ({"extreme cutoffs", 96000.0,
                     [] (ModernEngine& e)
                     {
                         richPatch (e, 3);
                         e.setFilter (40.0f, 1.2f, VoiceFilter::BP, 9.0f, 1.0f, 1.0f);
                         e.setFilterAdsr (0.002f, 0.005f, 0.0f, 0.01f);
                     },
                     [] (ModernEngine& e, int i)
                     {
                         if (i == 0)
                             for (int n = 0; n < 4; ++n)
                                 e.noteOn (20 + 30 * n, 1.0f, 25.96f * std::pow (2.0f, 2.5f * (float)n), 0);
                     }});

    list.push_back ({"legato glide", 48000.0,
                     [] (ModernEngine& e)
                     {
                         richPatch (e, 3);
                         // One voice with portamento: notes 60, 67, 55 and 72 start at 0, 700,
                         // 1400 and 2100, and only 72 is released, at 2900.
                         e.setMaxVoices (1);
                         e.setPortamento (true, 0.01f);
                     },
                     [] (ModernEngine& e, int i)
                     {
                         const int notes[4] = {60, 67, 55, 72};
                         if (i % 700 == 0 && i / 700 < 4)
                         {
                             const int n = notes[i / 700];
                             e.noteOn (n, 0.9f, 440.0f * std::pow (2.0f, (float)(n - 69) / 12.0f), 0);
                         }
                         if (i == 2900)
                             e.noteOff (72);
                     }});

    list.push_back ({"mpe and vibrato", 48000.0, [] (ModernEngine& e) { richPatch (e, 2); },
                     [] (ModernEngine& e, int i)
                     {
                         if (i == 0)
                         {
                             // Notes on channels 2, 3 and 0; per-voice bend, slide and pressure
                             // move every 64 samples, and the second voice is released by index at
                             // 2000.
                             e.noteOn (60, 0.8f, 261.63f, 2);
                             e.noteOn (64, 0.8f, 329.63f, 3);
                             e.noteOn (67, 0.8f, 392.0f, 0);
                         }
                         if (i % 64 == 0)
                         {
                             const float t = (float)i / (float)samplesPerScenario;
                             e.setPerVoicePitchBend (0, 2.0f * t);
                             e.setPerVoiceSlide (0, t);
                             e.setPerVoicePressure (0, 1.0f - t);
                             e.setPerVoiceSlide (1, 1.0f - t);
                             e.setPerVoicePressure (1, t);
                         }
                         if (i == 1000)
                             e.setPitchBendMultiplier (1.05f);
                         e.applyPitchMultiplier (1.0f + 0.01f * std::sin ((float)i * 0.01f));
                         if (i == 2000)
                             e.noteOffByIndex (1);
                     }});

    // Vibrato moves the pitch of every sounding copy at every sample, over the other pitch
    // sources: per-voice bends, the global bend and glides.
    list.push_back ({"vibrato unison 7", 48000.0, [] (ModernEngine& e) { richPatch (e, 7); },
                     [] (ModernEngine& e, int i)
                     {
                         chordWithReleases (e, i);
                         if (i == 700)
                             e.noteOn (77, 0.9f, 698.46f, 0); // joins while the vibrato is in force
                         e.applyPitchMultiplier (vibrato (i, 0.02f));
                     }});

    // A high sawtooth whose step crosses the vector path's limit as the vibrato swings, under
    // each cross-modulation mode.
    for (int mode = 0; mode <= 3; ++mode)
        list.push_back ({"vibrato across the fast limit, cross mode " + std::to_string (mode), 44100.0,
                         [mode] (ModernEngine& e)
                         {
                             richPatch (e, 3);
                             e.setWaveform (vesk::Sawtooth);
                             e.setWaveformB (mode == 0 ? vesk::Noise : vesk::Pulse12);
                             e.setCrossMod (mode, 0.6f);
                         },
                         [] (ModernEngine& e, int i)
                         {
                             if (i == 0)
                             {
                                 e.noteOn (36, 0.8f, 65.41f, 0);
                                 e.noteOn (60, 0.8f, 261.63f, 0);
                                 // A vibrato depth of 0.06 swings this 2900 Hz note between about
                                 // 2726 and 3074 Hz.
                                 e.noteOn (102, 0.8f, 2900.0f, 0);
                             }
                             e.applyPitchMultiplier (vibrato (i, 0.06f));
                         }});

    list.push_back ({"vibrato over mpe bends", 48000.0, [] (ModernEngine& e) { richPatch (e, 4); },
                     [] (ModernEngine& e, int i)
                     {
                         if (i == 0 || i == 1600)
                             for (int n = 0; n < 4; ++n)
                             {
                                 // Four notes 55, 59, 63 and 67 on channels 2 to 5, released by
                                 // index at 1200, then played again two semitones higher at 1600.
                                 const int note = 55 + 4 * n + (i == 0 ? 0 : 2);
                                 e.noteOn (note, 0.7f, 440.0f * std::pow (2.0f, (float)(note - 69) / 12.0f), 2 + n);
                             }
                         if (i % 16 == 0)
                             for (int v = 0; v < 4; ++v)
                                 e.setPerVoicePitchBend (v, 1.5f * std::sin ((float)(i + 300 * v) * 0.002f));
                         // The global bend multiplier steps up by 0.002 at samples 250, 750 and so
                         // on.
                         if (i % 500 == 250)
                             e.setPitchBendMultiplier (1.0f + 0.002f * (float)(i / 500));
                         if (i == 1200)
                             for (int v = 0; v < 4; ++v)
                                 e.noteOffByIndex (v);
                         e.applyPitchMultiplier (vibrato (i, 0.015f));
                     }});

    list.push_back ({"vibrato during glides", 48000.0,
                     [] (ModernEngine& e)
                     {
                         richPatch (e, 4);
                         e.setMaxVoices (4);
                         e.setPortamento (true, 0.02f);
                     },
                     [] (ModernEngine& e, int i)
                     {
                         if (i % 400 == 0 && i < 2800)
                         {
                             // Notes 48 + (k·5 mod 19) for k = 0..6 start every 400 samples: 48,
                             // 53, 58, 63, 49, 54 and 59, each released 200 samples later.
                             const int note = 48 + (i / 400) * 5 % 19;
                             e.noteOn (note, 0.8f, 440.0f * std::pow (2.0f, (float)(note - 69) / 12.0f), 0);
                         }
                         if (i % 400 == 200)
                             e.noteOff (48 + ((i - 200) / 400) * 5 % 19);
                         e.applyPitchMultiplier (vibrato (i, 0.03f));
                     }});
    return list;
}

// Sets of four lanes (SSE2) or of eight (AVX2, where the processor has it).
std::vector<float> render (const Scenario& s, bool wideLanes)
{
    ModernEngine e;
    e.voices.useWideLanes (wideLanes);
    e.setSampleRate (s.sampleRate);
    e.reset();
    s.setUp (e);
    std::vector<float> out ((size_t)samplesPerScenario);
    for (int i = 0; i < samplesPerScenario; ++i)
    {
        // One process call per sample, right after that sample's events.
        s.atSample (e, i);
        out[(size_t)i] = e.process();
    }
    return out;
}

std::string referencePath()
{
    return std::string (BRENNIK_SOURCE_DIR) + "/tests/engine/data/modern_engine_reference.f32";
}
} // namespace

TEST (ModernEngineReference, MatchesTheRecordedScalarRenderer)
{
    const auto list = scenarios();
    // Recording mode writes every scenario rendered with four lanes and then skips, so it compares
    // nothing.
    if (std::getenv ("BRENNIK_RECORD_MODERN_REFERENCE") != nullptr)
    {
        std::ofstream file (referencePath(), std::ios::binary);
        for (const auto& s : list)
        {
            const auto out = render (s, false);
            file.write (reinterpret_cast<const char*> (out.data()), (std::streamsize) (out.size() * sizeof (float)));
        }
        ASSERT_TRUE (file.good());
        GTEST_SKIP() << "recorded " << referencePath();
    }

    std::ifstream file (referencePath(), std::ios::binary);
    ASSERT_TRUE (file.good()) << referencePath();
    for (const auto& s : list)
    {
        std::vector<float> expected ((size_t)samplesPerScenario);
        file.read (reinterpret_cast<char*> (expected.data()), (std::streamsize) (expected.size() * sizeof (float)));
        // A failed read means the file holds fewer scenarios than the list.
        ASSERT_TRUE (file.good()) << "recording too short at " << s.name;
        const auto narrow = render (s, false);
        const auto wide = render (s, true);
        float peak = 0.0f;
        for (size_t i = 0; i < narrow.size(); ++i)
        {
            peak = std::max (peak, std::abs (expected[i]));
            // Four lanes must match the recording within tolerance, and eight lanes must equal
            // four lanes bit for bit, so any difference between the vector paths fails.
            ASSERT_NEAR (narrow[i], expected[i], tolerance) << s.name << ", sample " << i;
            ASSERT_EQ (wide[i], narrow[i]) << s.name << ", sample " << i << ": lane widths differ";
        }
        // The peak is taken from the recording, not the render, so a silent scenario fails even if
        // it matches.
        EXPECT_GT (peak, 0.01f) << s.name << " is silent";
    }
}

TEST (ModernEngineLanes, ReadingVoicesBetweenSamplesChangesNothing)
{
    // While the engine renders, the voices' state lives in vector lanes and goes back into
    // the voices whenever one is touched; the round trip must not change the sound.
    for (bool wide : {false, true})
    {
        for (const auto& s : scenarios())
        {
            ModernEngine plain, touched;
            for (auto* e : {&plain, &touched})
            {
                e->voices.useWideLanes (wide);
                e->setSampleRate (s.sampleRate);
                e->reset();
                s.setUp (*e);
            }
            for (int i = 0; i < samplesPerScenario; ++i)
            {
                s.atSample (plain, i);
                s.atSample (touched, i);
                // Every 97 samples one voice is read, cycling through the voice indices, which
                // pulls that voice's state back out of the lanes in touched only.
                if (i % 97 == 0)
                    (void)touched.voices[i % ModernEngine::numVoices].ampEnv.level;
                if (i == 1234) // a direct write through the interface is heard from the next sample
                    for (auto* e : {&plain, &touched})
                        e->voices[0].filter.type = VoiceFilter::HP;
                // Exact equality: the round trip may not change a single bit.
                ASSERT_EQ (plain.process(), touched.process()) << s.name << ", sample " << i << ", wide " << wide;
            }
        }
    }
}
