/*
 * Tests for how ModernEngine hands out and steals voices, how held and releasing keys and MPE
 * channels are matched, how the voice limit and the stored settings reach the voices, how the mix
 * is scaled, how pitch multipliers work, how out-of-range indices are handled, whether the output
 * stays finite, and whether batched rendering matches voices summed one at a time. The fixture
 * sets 48 kHz and resets before each test. Its helpers advance the engine one process() call per
 * sample. The tests read public engine fields such as voices, maxVoices and filterDrive directly.
 */
#include "engine/ModernEngine.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

using vesk::ModernEngine;
using vesk::VoiceEnvelope;

namespace
{
// Each test gets a fresh engine at 48 kHz, reset, so voice indices start from 0 and all voices are
// idle.
struct EngineFixture : ::testing::Test
{
    ModernEngine engine;

    void SetUp() override
    {
        engine.setSampleRate (48000.0);
        engine.reset();
    }

    // Time only passes through process(), so notes started between calls of this helper have
    // different ages.
    void run (int samples)
    {
        for (int i = 0; i < samples; ++i)
            engine.process();
    }

    // Starts notes 60, 61, ... one after another, `gap` samples apart.
    void playStaggered (int count, int gap)
    {
        for (int n = 0; n < count; ++n)
        {
            // The frequency is passed apart from the key, so notes 60.. sound at 200, 210, ... Hz;
            // channel 0 marks a non-MPE note.
            engine.noteOn (60 + n, 1.0f, 200.0f + 10.0f * (float)n, 0);
            run (gap);
        }
    }
};
} // namespace

// All eight voices are held, so the new note takes voice 0 (note 60, started first); voice 0 is
// then the youngest, so the next steal goes to voice 1.
TEST_F (EngineFixture, StealsTheOldestVoiceWhenAllAreHeld)
{
    engine.setMaxVoices (8);
    playStaggered (8, 10);
    EXPECT_EQ (engine.noteOn (80, 1.0f, 500.0f, 0), 0);
    EXPECT_EQ (engine.voices[0].note, 80);
    EXPECT_EQ (engine.noteOn (81, 1.0f, 500.0f, 0), 1);
}

// The 5 s release keeps released voices in Release. Keys 65 and 62 sit on voices 5 and 2.
// Releasing voices are taken before held ones, oldest first, and only then does the engine steal
// held voice 0.
TEST_F (EngineFixture, PrefersTheOldestReleasingVoice)
{
    engine.setMaxVoices (8);
    engine.setAdsr (0.001f, 0.1f, 1.0f, 5.0f); // long release
    playStaggered (8, 10);
    engine.noteOff (65);
    engine.noteOff (62);
    run (5);
    EXPECT_EQ (engine.noteOn (80, 1.0f, 500.0f, 0), 2); // note 62 started before 65
    EXPECT_EQ (engine.noteOn (81, 1.0f, 500.0f, 0), 5);
    EXPECT_EQ (engine.noteOn (82, 1.0f, 500.0f, 0), 0); // then the oldest of all
}

// A second note-on for a still-held key returns its own voice. Once that key is released, its
// voice is left in Release and the note goes to the first idle voice, index 2.
TEST_F (EngineFixture, HeldKeyRetriggersItsVoiceButAReleasingKeyDoesNot)
{
    engine.setAdsr (0.001f, 0.1f, 1.0f, 5.0f);
    EXPECT_EQ (engine.noteOn (60, 1.0f, 261.63f, 0), 0);
    EXPECT_EQ (engine.noteOn (64, 1.0f, 329.63f, 0), 1);
    EXPECT_EQ (engine.noteOn (60, 1.0f, 261.63f, 0), 0);
    engine.noteOff (60);
    EXPECT_EQ (engine.noteOn (60, 1.0f, 261.63f, 0), 2); // first idle voice
    EXPECT_EQ (engine.voices[0].ampEnv.stage, VoiceEnvelope::Release);
}

// Same key on channels 3 and 4 gets two voices. Unlike the non-MPE case, a releasing voice still
// counts as a match for its own channel. A channel-0 note matches voice 0 by key alone. A lookup
// on a channel with no voice gives -1.
TEST_F (EngineFixture, MpeNoteRetriggersOnlyItsOwnChannel)
{
    engine.setAdsr (0.001f, 0.1f, 1.0f, 5.0f);
    EXPECT_EQ (engine.noteOn (60, 1.0f, 261.63f, 3), 0);
    EXPECT_EQ (engine.noteOn (60, 1.0f, 261.63f, 4), 1);
    engine.noteOffByIndex (0);
    EXPECT_EQ (engine.noteOn (60, 1.0f, 261.63f, 3), 0); // releasing voice of channel 3 qualifies
    EXPECT_EQ (engine.noteOn (60, 1.0f, 261.63f, 0), 0); // a non-MPE note matches by key alone
    EXPECT_EQ (engine.findVoiceForChannel (4), 1);
    EXPECT_EQ (engine.findVoiceForNoteAndChannel (60, 5), -1);
}

// Going from 4 voices to 2 silences voices 2 and 3 and keeps 0 and 1 held. The setters reach only
// voices in use, so voice 5 keeps the default Pulse50 until the limit grows to 6. At that point it
// takes the stored waveform, unison count and envelope, while its filter drive stays 1.0 and the
// engine keeps 3.0. A request for 40 voices is held to 16.
TEST_F (EngineFixture, MaxVoicesCutsAndHandsOutCurrentSettings)
{
    engine.setMaxVoices (4);
    playStaggered (4, 1);
    engine.setMaxVoices (2);
    EXPECT_FALSE (engine.voices[1].isIdle());
    EXPECT_TRUE (engine.voices[2].isIdle());
    EXPECT_TRUE (engine.voices[3].isIdle());
    EXPECT_EQ (engine.getHeldVoiceCount(), 2);

    engine.setWaveform (vesk::Sawtooth);
    engine.setUnisonCount (5);
    engine.setFilterDrive (3.0f);
    engine.setAdsr (0.2f, 0.3f, 0.4f, 0.5f);
    EXPECT_EQ (engine.voices[5].waveformA, vesk::Pulse50); // not in use: untouched
    engine.setMaxVoices (6);
    EXPECT_EQ (engine.voices[5].waveformA, vesk::Sawtooth);
    EXPECT_EQ (engine.voices[5].unisonCount, 5);
    EXPECT_EQ (engine.voices[5].filter.drive, 1.0f);
    EXPECT_EQ (engine.filterDrive, 3.0f);
    EXPECT_EQ (engine.voices[5].ampEnv.release, 0.5f);
    engine.setMaxVoices (40);
    EXPECT_EQ (engine.maxVoices, 16);
}

// One identical note at limits 1 and 16 gives peaks in a ratio of 4, which is sqrt(16)/sqrt(1).
// The mix is divided by the square root of the voice limit, not by the number of sounding notes.
TEST (ModernEngineLoudness, MixIsScaledByTheVoiceSetting)
{
    float peak[2] = {};
    const int settings[2] = {1, 16};
    for (int s = 0; s < 2; ++s)
    {
        ModernEngine e;
        e.setSampleRate (48000.0);
        e.reset();
        e.setMaxVoices (settings[s]);
        e.noteOn (69, 1.0f, 440.0f, 0);
        for (int i = 0; i < 4800; ++i)
            peak[s] = std::max (peak[s], std::abs (e.process()));
    }
    EXPECT_NEAR (peak[1], peak[0] / 4.0f, 1e-6f);
}

// applyPitchMultiplier lasts for a single process() call. setPitchBendMultiplier persists and is
// applied to a voice from its note-on, before its first sample.
TEST_F (EngineFixture, PitchMultipliers)
{
    engine.noteOn (69, 1.0f, 440.0f, 0);
    engine.applyPitchMultiplier (1.06f);
    engine.process();
    EXPECT_FLOAT_EQ ((float)engine.voices[0].oscA[0].pitchMultiplier, 1.06f);
    engine.process();
    EXPECT_EQ (engine.voices[0].oscA[0].pitchMultiplier, 1.0); // lasted one sample

    engine.setPitchBendMultiplier (1.5f);
    engine.process();
    engine.noteOn (72, 1.0f, 523.25f, 0);
    EXPECT_EQ (engine.voices[1].oscA[0].pitchMultiplier, 1.5); // bent from its first sample
}

// Index 16 and negative indices fall outside 0..15 and are ignored, so the held count stays 1.
// allNotesOff releases every voice, and after one second at 48 kHz the output is exactly 0.
TEST_F (EngineFixture, OutOfRangeIndicesAreIgnored)
{
    engine.noteOn (60, 1.0f, 261.63f, 0);
    engine.noteOffByIndex (16);
    engine.noteOffByIndex (-1);
    engine.setPerVoiceSlide (-1, 0.9f);
    engine.setPerVoicePressure (16, 0.9f);
    engine.setPerVoicePitchBend (16, 2.0f);
    engine.setVoiceMidiChannel (-3, 5);
    EXPECT_EQ (engine.getHeldVoiceCount(), 1);
    engine.allNotesOff();
    EXPECT_EQ (engine.getHeldVoiceCount(), 0);
    run (48000);
    EXPECT_EQ (engine.process(), 0.0f);
}

// A 12-semitone bend on voice 0 doubles 440 Hz to 880 Hz straight away, without a process() call,
// and voice 1 keeps its pitch.
TEST_F (EngineFixture, PerVoiceBendRetunesThatVoiceOnly)
{
    engine.noteOn (69, 1.0f, 440.0f, 2);
    engine.noteOn (60, 1.0f, 261.63f, 3);
    engine.setPerVoicePitchBend (0, 12.0f);
    EXPECT_FLOAT_EQ (engine.voices[0].oscA[0].frequency, 880.0f);
    EXPECT_FLOAT_EQ (engine.voices[1].oscA[0].frequency, 261.63f);
}

// Six combinations push cutoff, resonance, drive, envelope amount and global bend (including 0,
// negative and 1e6) to their extremes. Waveform B is (waveform + 3) % 7, so it stays in 0..6.
// Sixteen notes, 8 semitones apart from key 0 at 8.18 Hz, play at once through osc B, cross
// modulation and up to 7 unison copies.
TEST (ModernEngineExtremes, OutputStaysFiniteAtEveryExtreme)
{
    juce::ScopedNoDenormals noDenormals;
    struct Case
    {
        int waveform, cross, unison;
        float cutoff, resonance, drive, envAmount, bend;
    };
    const Case cases[] = {
        {0, 1, 7, 20.0f, 1.0f, 1.0f, 8.0f, 1.0f},     {5, 2, 7, 20000.0f, 1.0f, 1.0f, -8.0f, 4.0f},
        {6, 3, 7, 20000.0f, 0.0f, 0.0f, 8.0f, 0.25f}, {4, 3, 1, 100.0f, 1.0f, 1.0f, 0.0f, 1.0e6f},
        {3, 1, 3, 20000.0f, 1.0f, 1.0f, 8.0f, 0.0f},  {1, 2, 7, 5000.0f, 0.5f, 1.0f, 0.0f, -2.0f},
    };
    for (const auto& c : cases)
    {
        ModernEngine e;
        e.setSampleRate (44100.0);
        e.reset();
        e.setMaxVoices (16);
        e.setWaveform ((vesk::ChipWaveform)c.waveform);
        e.setWaveformB ((vesk::ChipWaveform) ((c.waveform + 3) % 7));
        e.setOscBEnabled (true);
        e.setOscBLevel (1.0f);
        e.setOscBDetune (24.0f);
        e.setCrossMod (c.cross, 1.0f);
        e.setUnisonCount (c.unison);
        e.setUnisonDetune (100.0f);
        e.setAdsr (0.0f, 0.0f, 1.0f, 0.0f);
        e.setFilter (c.cutoff, c.resonance, VoiceFilter::BP, c.envAmount, 1.0f, 1.0f);
        e.setFilterAdsr (0.0f, 0.05f, 0.0f, 0.0f);
        e.setFilterDrive (c.drive);
        e.setMasterVolume (1.0f);
        e.setPitchBendMultiplier (c.bend);
        for (int n = 0; n < 16; ++n)
            e.noteOn (n * 8, 1.0f, 8.18f * std::pow (2.0f, (float)(n * 8) / 12.0f), 0);
        for (int i = 0; i < 22050; ++i)
        {
            const float s = e.process();
            // Half a second at 44.1 kHz must stay finite and below 100 in magnitude.
            ASSERT_TRUE (std::isfinite (s)) << "case cutoff " << c.cutoff << " sample " << i;
            ASSERT_LT (std::abs (s), 100.0f);
        }
    }
}

// A copy of the engine is rendered voice by voice, summed and scaled by masterVolume /
// sqrt(maxVoices). ASSERT_EQ demands a bit-identical result, so batched rendering must not change
// the order or precision of any step. One of the 7 voices stays idle, and releasing key 60 (n = 2)
// halfway also covers the release path.
TEST_F (EngineFixture, MixMatchesVoicesRenderedOneByOne)
{
    // The engine renders its voices in batches; each voice must sound exactly as alone.
    engine.setMaxVoices (7);
    engine.setOscBEnabled (true);
    engine.setUnisonCount (3);
    engine.setUnisonDetune (12.0f);
    engine.setFilter (900.0f, 0.7f, VoiceFilter::LP, 3.0f, 0.5f, 0.5f);
    engine.setFilterAdsr (0.01f, 0.05f, 0.3f, 0.05f);
    for (int n = 0; n < 6; ++n)
    {
        engine.noteOn (50 + n * 5, 0.5f + 0.1f * (float)n, 150.0f * (float)(n + 1), 0);
        // Each voice gets its own filter type and drive, so the batch cannot assume shared filter
        // settings.
        engine.voices[n].filter.type = static_cast<VoiceFilter::Type> (n % 3);
        engine.voices[n].filter.drive = 0.2f * (float)n;
    }
    ModernEngine single = engine;
    for (int i = 0; i < 4000; ++i)
    {
        if (i == 2000)
        {
            engine.noteOff (60);
            single.noteOff (60);
        }
        float sum = 0.0f;
        for (int v = 0; v < single.maxVoices; ++v)
            if (!single.voices[v].isIdle())
                sum += single.voices[v].process();
        const float expected = sum / std::sqrt ((float)single.maxVoices) * single.masterVolume;
        ASSERT_EQ (engine.process(), expected) << "sample " << i;
    }
}
