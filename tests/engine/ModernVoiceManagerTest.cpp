/*
 * Tests for ModernVoiceManager, which turns MIDI messages into ModernEngine calls. Covered are MPE
 * lower-zone setup through RPN 6 on channel 1, routing of member-channel notes with pressure, CC74
 * slide and per-channel bend, the global wheel range, note-off and all-notes-off handling,
 * velocity sensitivity, and frequency from a tuning table or master tune. The fixture records
 * controllers forwarded to ccCallback and note events sent to noteCallback through their void*
 * user-data pointers. A manager with no engine ignores every call.
 */
#include "engine/ModernVoiceManager.h"
#include "engine/ModernEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using juce::MidiMessage;
using vesk::ModernEngine;
using vesk::ModernVoiceManager;

namespace
{
// The manager is bound to the fixture's engine at construction. The 5 s release keeps released
// voices in Release for the whole test.
struct ManagerFixture : ::testing::Test
{
    ModernEngine engine;
    ModernVoiceManager manager{engine};
    std::vector<int> ccs;
    std::vector<bool> noteEvents;

    void SetUp() override
    {
        engine.setSampleRate (48000.0);
        engine.reset();
        engine.setAdsr (0.001f, 0.1f, 1.0f, 5.0f);
        manager.ccUserData = this;
        // The callbacks are plain function pointers, so the lambdas capture nothing and recover
        // the fixture from the user-data pointer.
        manager.ccCallback = [] (void* self, int cc, float)
        { static_cast<ManagerFixture*> (self)->ccs.push_back (cc); };
        manager.noteUserData = this;
        manager.noteCallback = [] (void* self, bool on)
        { static_cast<ManagerFixture*> (self)->noteEvents.push_back (on); };
    }

    void send (const MidiMessage& m) { manager.processMidiMessage (m); }

    // The lower-zone configuration message: RPN 6 on channel 1 with the member count.
    void configureMpe (int members)
    {
        // CC101 and CC100 pick registered parameter 0/6, and CC6 data entry then carries the
        // member count.
        send (MidiMessage::controllerEvent (1, 101, 0));
        send (MidiMessage::controllerEvent (1, 100, 6));
        send (MidiMessage::controllerEvent (1, 6, members));
    }

    // Converts a voice's bend ratio back to semitones, e.g. a ratio of 2^(2/12) gives 2.
    float voiceBendSemitones (int index) const { return 12.0f * std::log2 (engine.voices[index].pitchBendRatio); }
};
} // namespace

// Member channels run from 2 to members + 1: with 3 members that is channels 2-4, so 5 is outside.
// 15 covers up to 16, 127 acts as 15, and 0 turns MPE off. After data entry both RPN registers
// return to -1, and none of the three controllers is forwarded.
TEST_F (ManagerFixture, MemberChannelsFollowTheConfiguration)
{
    struct Case
    {
        int members, channel;
        bool member;
    };
    const Case cases[] = {{3, 1, false},  {3, 2, true},  {3, 4, true},   {3, 5, false},
                          {15, 16, true}, {0, 2, false}, {127, 16, true}};
    for (const auto& c : cases)
    {
        configureMpe (c.members);
        EXPECT_EQ (manager.mpeEnabled, c.members > 0);
        EXPECT_EQ (manager.isMemberChannel (c.channel), c.member) << c.members << " members, channel " << c.channel;
    }
    EXPECT_EQ (manager.rpnMsb, -1);
    EXPECT_EQ (manager.rpnLsb, -1);
    EXPECT_TRUE (ccs.empty()); // 101, 100 and the completed data entry are consumed
}

// Parameter selection on channel 2 still fills the shared registers, but only data entry on
// channel 1 applies the configuration; the channel-2 data entry is forwarded instead. After a
// configuration the registers are cleared, so a later CC6 is a plain controller.
TEST_F (ManagerFixture, ConfigurationNeedsChannelOneAndTheRightParameter)
{
    send (MidiMessage::controllerEvent (2, 101, 0));
    send (MidiMessage::controllerEvent (2, 100, 6));
    send (MidiMessage::controllerEvent (2, 6, 15)); // data entry on a member channel: forwarded
    EXPECT_FALSE (manager.mpeEnabled);
    send (MidiMessage::controllerEvent (1, 6, 15)); // registers are shared by all channels
    EXPECT_TRUE (manager.mpeEnabled);
    send (MidiMessage::controllerEvent (1, 6, 3)); // registers consumed: plain controller 6
    EXPECT_EQ (manager.mpeMemberChannels, 15);
    EXPECT_EQ (ccs, (std::vector<int>{6, 6}));
}

// Each member-channel note gets its own voice tagged with its channel. It starts with pressure
// gain 0.35 and slide 0.5.
TEST_F (ManagerFixture, MpeNotesGetTheirOwnVoiceAndPressure)
{
    configureMpe (3);
    send (MidiMessage::noteOn (2, 60, (juce::uint8)127));
    send (MidiMessage::noteOn (3, 60, (juce::uint8)127));
    EXPECT_EQ (engine.voiceMidiChannel[0], 2);
    EXPECT_EQ (engine.voiceMidiChannel[1], 3);
    EXPECT_TRUE (engine.voices[0].mpeActive);
    EXPECT_FLOAT_EQ (engine.voices[0].smoothedPressureGain, 0.35f);
    EXPECT_EQ (engine.voices[0].slide, 0.5f);

    // Channel pressure on channel 2 reaches only voice 0, and CC74 on channel 3 sets only voice
    // 1's slide. After 4800 samples (0.1 s) voice 0's smoothed gain has reached the target of 1.
    send (MidiMessage::channelPressureChange (2, 127));
    send (MidiMessage::controllerEvent (3, 74, 127));
    EXPECT_EQ (engine.voices[0].pressure, 1.0f);
    EXPECT_EQ (engine.voices[1].pressure, 0.0f);
    EXPECT_EQ (engine.voices[1].slide, 1.0f);
    for (int i = 0; i < 4800; ++i)
        engine.process();
    EXPECT_NEAR (engine.voices[0].smoothedPressureGain, 1.0f, 1e-4f);

    // A member note-off releases just that voice and clears its channel tag to 0.
    send (MidiMessage::noteOff (3, 60));
    EXPECT_EQ (engine.voices[1].ampEnv.stage, vesk::VoiceEnvelope::Release);
    EXPECT_EQ (engine.voiceMidiChannel[1], 0);
    EXPECT_TRUE (engine.voices[0].ampEnv.isHeld());

    // A note on channel 5 is outside the zone: ordinary note, its slide goes to the callback.
    send (MidiMessage::noteOn (5, 62, (juce::uint8)100));
    EXPECT_EQ (engine.voiceMidiChannel[2], 0);
    EXPECT_FALSE (engine.voices[2].mpeActive);
    send (MidiMessage::controllerEvent (5, 74, 10));
    EXPECT_EQ (ccs, (std::vector<int>{74}));
}

// A note-off with nothing sounding fires no callback. With MPE off, key 60 on channels 2 and 3
// shares voice 0, so only two voices are held. Three note-ons and two releases record one false
// event between them.
TEST_F (ManagerFixture, NoteOffCallbacks)
{
    configureMpe (15);
    send (MidiMessage::noteOff (4, 60)); // nothing sounds on channel 4
    EXPECT_TRUE (noteEvents.empty());

    configureMpe (0);
    send (MidiMessage::noteOn (2, 60, (juce::uint8)100));
    send (MidiMessage::noteOn (3, 60, (juce::uint8)100)); // not MPE: retriggers voice 0
    send (MidiMessage::noteOn (1, 64, (juce::uint8)100));
    EXPECT_EQ (engine.getHeldVoiceCount(), 2);
    send (MidiMessage::noteOff (5, 60)); // any channel releases every voice of the note
    EXPECT_EQ (engine.getHeldVoiceCount(), 1);
    send (MidiMessage::noteOn (1, 64, (juce::uint8)0)); // velocity 0 is a note-off
    EXPECT_EQ (engine.getHeldVoiceCount(), 0);
    EXPECT_EQ (noteEvents, (std::vector<bool>{true, true, true, false}));
}

// CC123 and CC120 each release every held voice and send a single note-off event. Neither is
// forwarded, while CC7 is.
TEST_F (ManagerFixture, AllNotesOffControllersReleaseWithoutForwarding)
{
    for (int cc : {123, 120})
    {
        send (MidiMessage::noteOn (1, 60, (juce::uint8)100));
        noteEvents.clear();
        send (MidiMessage::controllerEvent (1, cc, 0));
        EXPECT_EQ (engine.getHeldVoiceCount(), 0);
        EXPECT_EQ (noteEvents, (std::vector<bool>{false}));
    }
    EXPECT_TRUE (ccs.empty());
    send (MidiMessage::controllerEvent (1, 7, 127));
    EXPECT_EQ (ccs, (std::vector<int>{7}));
}

// The 14-bit wheel centres at 8192. The top value 16383 gives range * 8191/8192 semitones and 0
// gives -range, and the multiplier is 2^(semitones/12).
TEST_F (ManagerFixture, WheelRange)
{
    struct Case
    {
        int value, range;
        float semitones;
    };
    const Case cases[] = {{8192, 2, 0.0f}, {16383, 2, 2.0f * 8191.0f / 8192.0f}, {0, 12, -12.0f}};
    for (const auto& c : cases)
    {
        manager.pitchBendRange = c.range;
        send (MidiMessage::pitchWheel (1, c.value));
        EXPECT_FLOAT_EQ (engine.pitchBendMultiplier, std::pow (2.0f, c.semitones / 12.0f)) << c.value;
    }
}

// A member-channel wheel bends only its own voice, by 2 semitones at full. In MPE mode the
// channel-1 wheel at 0 sets the global multiplier to 0.5 * 2^(10/12) = 2^(-2/12), i.e. -2
// semitones.
TEST_F (ManagerFixture, BendsInMpeMode)
{
    configureMpe (15);
    send (MidiMessage::noteOn (2, 60, (juce::uint8)100));
    send (MidiMessage::noteOn (3, 64, (juce::uint8)100));
    send (MidiMessage::pitchWheel (3, 16383));
    EXPECT_NEAR (voiceBendSemitones (1), 2.0f, 1e-3f);
    EXPECT_EQ (engine.voices[0].pitchBendRatio, 1.0f);
    send (MidiMessage::pitchWheel (1, 0));
    EXPECT_FLOAT_EQ (engine.pitchBendMultiplier, 0.5f * std::pow (2.0f, 10.0f / 12.0f));
}

// A bend sent before any note on channel 4 is kept for that channel and applied at note-on. Key 60
// then sounds 11 semitones below 440 Hz, about 233.08 Hz.
TEST_F (ManagerFixture, MemberNoteStartsWithTheBendSentBeforeIt)
{
    engine.setMaxVoices (1); // every note reuses voice 0
    configureMpe (15);
    send (MidiMessage::pitchWheel (4, 0)); // no voice yet: kept for the channel
    send (MidiMessage::noteOn (4, 60, (juce::uint8)100));
    EXPECT_NEAR (voiceBendSemitones (0), -2.0f, 1e-4f);
    const float expectedHz = 440.0f * std::pow (2.0f, (60.0f - 69.0f - 2.0f) / 12.0f);
    EXPECT_NEAR (engine.voices[0].oscA[0].frequency, expectedHz, 0.01f);

    // The voice is reused by an ordinary note: it must not keep the old bend.
    send (MidiMessage::noteOff (4, 60));
    send (MidiMessage::noteOn (4, 62, (juce::uint8)100)); // channel 4 still remembers -2
    EXPECT_NEAR (voiceBendSemitones (0), -2.0f, 1e-4f);
    send (MidiMessage::noteOff (4, 62));
    // Channel 1 is not a member channel, so the reused voice drops the stored bend and goes back
    // to ratio 1.
    send (MidiMessage::noteOn (1, 62, (juce::uint8)100));
    EXPECT_EQ (engine.voices[0].pitchBendRatio, 1.0f);
}

// Runs twice: once cleared by resetPitchBend and once by sending the configuration again. Either
// way a stored channel-6 bend must not reach the next note on that channel.
TEST_F (ManagerFixture, StoredBendsAreClearedByResetAndConfiguration)
{
    for (int clearBy = 0; clearBy < 2; ++clearBy)
    {
        configureMpe (15);
        send (MidiMessage::pitchWheel (6, 16383));
        if (clearBy == 0)
            manager.resetPitchBend();
        else
            configureMpe (15);
        const int index = engine.findVoiceForChannel (6);
        EXPECT_EQ (index, -1);
        send (MidiMessage::noteOn (6, 70, (juce::uint8)100));
        const int v = engine.findVoiceForChannel (6);
        ASSERT_GE (v, 0);
        EXPECT_EQ (engine.voices[v].pitchBendRatio, 1.0f) << "cleared by " << clearBy;
        send (MidiMessage::noteOff (6, 70));
    }
}

// Sensitivity 0 gives velocity 1 whatever the key speed, and sensitivity 1 gives velocity / 127,
// e.g. 63 → 63/127. Velocity 0 is a note-off, so after reset the voice keeps 1.0, and lastVelocity
// keeps the last real note-on value.
TEST_F (ManagerFixture, VelocitySensitivity)
{
    struct Case
    {
        float sens;
        int midiVelocity;
        float expected;
    };
    const Case cases[] = {{0.0f, 20, 1.0f},
                          {1.0f, 127, 1.0f},
                          {1.0f, 127 / 2, 63.0f / 127.0f},
                          {0.5f, 0, 1.0f} /* velocity 0 is a note-off: voice keeps its default */};
    for (const auto& c : cases)
    {
        engine.reset();
        manager.velocitySens = c.sens;
        send (MidiMessage::noteOn (1, 60, (juce::uint8)c.midiVelocity));
        EXPECT_FLOAT_EQ (engine.voices[0].velocity, c.expected) << c.sens << " " << c.midiVelocity;
    }
    EXPECT_FLOAT_EQ (manager.lastVelocity, 63.0f / 127.0f);
}

// The table holds 100 + 10·i Hz. These cases fit masterTune in cents: +50 on key 60 lands halfway
// between 700 and 710, giving 705. Results beyond keys 0 and 127 stay at the end entries. Without
// a table, key 69 is 440 Hz, and so is key 68 tuned up 100 cents.
TEST_F (ManagerFixture, FrequencyFromTableAndMasterTune)
{
    float table[128];
    for (int i = 0; i < 128; ++i)
        table[i] = 100.0f + 10.0f * (float)i;
    struct Case
    {
        const float* table;
        float tune;
        int note;
        float hz;
    };
    const Case cases[] = {{table, 50.0f, 60, 705.0f},    {table, 0.0f, 127, 1370.0f}, {table, -100.0f, 0, 100.0f},
                          {table, 100.0f, 127, 1370.0f}, {nullptr, 0.0f, 69, 440.0f}, {nullptr, 100.0f, 68, 440.0f}};
    for (const auto& c : cases)
    {
        engine.reset();
        manager.tuningTable = c.table;
        manager.masterTune = c.tune;
        send (MidiMessage::noteOn (1, c.note, (juce::uint8)100));
        EXPECT_NEAR (engine.voices[0].baseFrequency, c.hz, 1e-3f) << c.note << " " << c.tune;
    }
}

// An unbound manager ignores every call without failing, and lastVelocity keeps its default of
// 0.8.
TEST (ModernVoiceManagerUnbound, IgnoresEverythingWithoutAnEngine)
{
    ModernVoiceManager m;
    m.processMidiMessage (MidiMessage::noteOn (1, 60, (juce::uint8)100));
    m.resetPitchBend();
    m.applyPitchMultiplier (2.0f);
    m.handleAllNotesOff();
    EXPECT_EQ (m.lastVelocity, 0.8f);
}
