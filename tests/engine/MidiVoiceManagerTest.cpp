/*
 * Drives a real Apu through MidiVoiceManager and checks how each MIDI mode routes notes to the
 * eight slots: Split by per-slot channel, Auto with oldest-note stealing, Mono with glide, and
 * Layer across every enabled slot. Further tests cover frequency lookup with a tuning table, bends
 * and pitch multipliers, volume from velocity, drum and noise mapping, and input the manager must
 * ignore. The fixture records every note callback and forwarded controller in order, so each
 * expected event list also pins down the order of releases.
 */
#include "engine/MidiVoiceManager.h"
#include "engine/Apu.h"
#include "engine/DpcmSamples.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace
{

using vesk::MidiMode;

// Equal-tempered pitch with note 69 at 440 Hz; note 57 gives 220 Hz.
float equalHz (float note)
{
    return 440.0f * std::exp2 ((note - 69.0f) / 12.0f);
}

// A real chip driven by the manager, with every note callback and controller recorded in order.
class MidiVoiceManagerTest : public ::testing::Test
{
public:
    vesk::Apu apu;
    vesk::MidiVoiceManager vm{&apu};
    std::vector<std::pair<int, bool>> notes;
    std::vector<std::pair<int, float>> controllers;
    // Lets the captureless callback in AllNotesOffReportsBeforeReleasing reach a bool local to
    // that test.
    void* userFlag = nullptr;

    // The callbacks are plain function pointers with a user-data pointer, so the lambdas capture
    // nothing and cast self back to the fixture.
    void SetUp() override
    {
        vm.noteUserData = this;
        vm.noteCallback = [] (void* self, int slot, bool on)
        { static_cast<MidiVoiceManagerTest*> (self)->notes.emplace_back (slot, on); };
        vm.ccUserData = this;
        vm.ccCallback = [] (void* self, int cc, float value)
        { static_cast<MidiVoiceManagerTest*> (self)->controllers.emplace_back (cc, value); };
    }

    // Disables every slot before enabling the listed ones; an empty list leaves all slots off.
    void enableSlots (std::initializer_list<int> slots)
    {
        for (auto& e : vm.slotEnabled)
            e = false;
        for (const int s : slots)
            vm.slotEnabled[s] = true;
    }

    // Snapshot of slotNote for whole-array comparison; -1 marks a silent slot.
    std::array<int, 8> playing() const
    {
        std::array<int, 8> out{};
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = vm.slotNote[i];
        return out;
    }

    using Events = std::vector<std::pair<int, bool>>;
};

// As routed here, channel 1 reaches slots 0 and 1, channel 10 the noise slot 3, channel 4 the DPCM
// slot 4 and channel 5 the first VRC6 slot.
TEST_F (MidiVoiceManagerTest, SplitFollowsEachSlotsChannel)
{
    vm.setSplitChannel (1, 1); // pulse 2 shares channel 1 with pulse 1
    notes.clear();
    vm.processMidiMessage (juce::MidiMessage::noteOn (1, 60, 1.0f));
    vm.processMidiMessage (juce::MidiMessage::noteOn (10, 50, 1.0f));
    vm.processMidiMessage (juce::MidiMessage::noteOn (4, 36, 1.0f));
    vm.processMidiMessage (juce::MidiMessage::noteOn (5, 70, 1.0f)); // VRC6 unavailable: dropped
    // Slots 1, 3 and 4 are disabled, yet Split still plays them.
    EXPECT_EQ (playing(), (std::array<int, 8>{60, 60, -1, 50, 36, -1, -1, -1}));
    // A note on a shared channel fires the callbacks of both slots, in slot order.
    EXPECT_EQ (notes, (Events{{0, true}, {1, true}, {3, true}, {4, true}}));
    EXPECT_FLOAT_EQ (apu.pulse2.frequency, equalHz (60));

    vm.setVrc6Available (true);
    vm.processMidiMessage (juce::MidiMessage::noteOn (5, 70, 1.0f));
    EXPECT_EQ (vm.slotNote[5], 70);
    EXPECT_TRUE (apu.vrc6Pulse1.noteActive);

    notes.clear();
    vm.processMidiMessage (juce::MidiMessage::noteOff (2, 60)); // wrong channel
    vm.processMidiMessage (juce::MidiMessage::noteOff (1, 61)); // wrong note
    EXPECT_TRUE (notes.empty());
    vm.processMidiMessage (juce::MidiMessage::noteOn (1, 60, 0.0f)); // velocity 0 is a note-off
    // Both slots on channel 1 release in slot order, and the chip's first pulse voice stops.
    EXPECT_EQ (notes, (Events{{0, false}, {1, false}}));
    EXPECT_FALSE (apu.pulse1.noteActive);
}

TEST_F (MidiVoiceManagerTest, AutoStealsTheOldestAndRetriggersHeldNotes)
{
    vm.setMode (MidiMode::Auto);
    enableSlots ({0, 1});
    // With two slots, the third note takes slot 0, which held the oldest note 60; the event list
    // shows its release before the new note-on.
    for (const int note : {60, 64, 67})
        vm.handleNoteOn (3, note, 1.0f);
    EXPECT_EQ (vm.slotNote[0], 67);
    EXPECT_EQ (vm.slotNote[1], 64);
    EXPECT_EQ (notes, (Events{{0, true}, {1, true}, {0, false}, {0, true}}));

    notes.clear();
    vm.handleNoteOn (9, 64, 1.0f); // already held on slot 1: retriggered there, no release
    EXPECT_EQ (notes, (Events{{1, true}}));
    EXPECT_EQ (vm.slotNote[0], 67);

    notes.clear();
    vm.handleNoteOff (16, 64); // the MIDI channel plays no part
    EXPECT_EQ (notes, (Events{{1, false}}));

    // With no slot enabled, Auto drops the note without any callback.
    enableSlots ({});
    notes.clear();
    vm.handleNoteOn (1, 50, 1.0f);
    EXPECT_TRUE (notes.empty());
}

TEST_F (MidiVoiceManagerTest, AutoSkipsVrc6SlotsWhileUnavailable)
{
    vm.setMode (MidiMode::Auto);
    // Slots 5 and 6 are VRC6; until it is available both notes land on slot 2, the second
    // replacing the first.
    enableSlots ({5, 6, 2});
    vm.handleNoteOn (1, 60, 1.0f);
    vm.handleNoteOn (1, 62, 1.0f);
    EXPECT_EQ (playing(), (std::array<int, 8>{-1, -1, 62, -1, -1, -1, -1, -1}));
    vm.setVrc6Available (true);
    vm.handleNoteOn (1, 64, 1.0f);
    EXPECT_EQ (vm.slotNote[5], 64);
}

TEST_F (MidiVoiceManagerTest, MonoIgnoresChannelAndSwitchesAndGlides)
{
    vm.setMode (MidiMode::Mono);
    enableSlots ({});
    vm.setSampleRateForPorta (48000.0);
    vm.setPortamentoTime (0.05f);
    vm.setPortamentoEnabled (true);

    vm.handleNoteOn (7, 60, 1.0f); // first note: no previous pitch, starts in place
    EXPECT_FLOAT_EQ (apu.pulse1.frequency, equalHz (60));
    vm.handleNoteOn (12, 72, 1.0f);
    EXPECT_EQ (notes, (Events{{0, true}, {0, true}}));
    EXPECT_FLOAT_EQ (apu.pulse1.frequency, equalHz (60));
    // 100 ticks is about 2 ms of the 50 ms glide at 48 kHz, so the pitch is only partway.
    for (int i = 0; i < 100; ++i)
        vm.tickPortamento();
    EXPECT_GT (apu.pulse1.frequency, equalHz (60));
    EXPECT_LT (apu.pulse1.frequency, equalHz (72));
    // One more second of ticks settles the glide exactly on the target.
    for (int i = 0; i < 48000; ++i)
        vm.tickPortamento();
    EXPECT_FLOAT_EQ (apu.pulse1.frequency, equalHz (72));

    vm.handleNoteOff (3, 60); // the replaced note's release no longer matches
    EXPECT_EQ (vm.slotNote[0], 72);
    vm.handleNoteOff (3, 72);
    EXPECT_EQ (vm.slotNote[0], -1);
}

TEST_F (MidiVoiceManagerTest, LayerPlaysEveryEnabledRoutableSlot)
{
    vm.setMode (MidiMode::Layer);
    enableSlots ({0, 1, 2, 3, 4, 5, 6, 7});
    vm.handleNoteOn (1, 57, 1.0f);
    // Slots 5 to 7 are enabled but skipped while VRC6 is unavailable.
    EXPECT_EQ (playing(), (std::array<int, 8>{57, 57, 57, 57, 57, -1, -1, -1}));
    vm.setVrc6Available (true);
    vm.handleNoteOn (1, 59, 1.0f);
    EXPECT_EQ (playing(), (std::array<int, 8>{59, 59, 59, 59, 59, 59, 59, 59}));
    EXPECT_FLOAT_EQ (apu.vrc6Saw.frequency, equalHz (59));

    notes.clear();
    vm.setVrc6Available (false);
    // Withdrawing VRC6 releases the three VRC6 slots.
    EXPECT_EQ (notes, (Events{{5, false}, {6, false}, {7, false}}));
    EXPECT_FALSE (apu.vrc6Saw.noteActive);
}

TEST_F (MidiVoiceManagerTest, ModeAndSplitChangesReleaseEverySlotFirst)
{
    vm.handleNoteOn (1, 60, 1.0f);
    vm.handleNoteOn (3, 62, 1.0f);
    notes.clear();
    // Split is the starting mode, so setting it again and re-setting slot 0 to channel 1 both
    // count as no change.
    vm.setMode (MidiMode::Split); // unchanged: nothing happens
    vm.setSplitChannel (0, 1);
    EXPECT_TRUE (notes.empty());
    vm.setSplitChannel (0, 99); // clamped to 16, a change
    // Only the playing slots report a release: slot 0 on channel 1 and slot 2 on channel 3.
    EXPECT_EQ (notes, (Events{{0, false}, {2, false}}));
    EXPECT_EQ (vm.splitChannel[0], 16);

    vm.handleNoteOn (16, 60, 1.0f);
    notes.clear();
    vm.setMode (MidiMode::Layer);
    EXPECT_EQ (notes, (Events{{0, false}}));
    EXPECT_EQ (vm.mode, MidiMode::Layer);
}

TEST_F (MidiVoiceManagerTest, AllNotesOffReportsBeforeReleasing)
{
    vm.setMode (MidiMode::Layer);
    enableSlots ({0, 2, 4});
    // Note 36 on slot 4 loads a factory drum, so the drums are prepared first.
    vesk::prepareDpcmSamples();
    vm.handleNoteOn (1, 36, 1.0f);
    notes.clear();
    bool pulseStillOnAtLastCallback = false;
    // Slot 4 is the last release reported; the callback records whether pulse 1 still sounds at
    // that moment, which shows every callback runs before any chip voice is stopped.
    vm.noteCallback = [] (void* self, int slot, bool on)
    {
        auto* t = static_cast<MidiVoiceManagerTest*> (self);
        t->notes.emplace_back (slot, on);
        if (slot == 4)
            *static_cast<bool*> (t->userFlag) = t->apu.pulse1.noteActive;
    };
    userFlag = &pulseStillOnAtLastCallback;
    vm.processMidiMessage (juce::MidiMessage::allNotesOff (5));
    EXPECT_EQ (notes, (Events{{0, false}, {2, false}, {4, false}}));
    EXPECT_TRUE (pulseStillOnAtLastCallback);
    EXPECT_FALSE (apu.pulse1.noteActive);
    EXPECT_FALSE (apu.dpcm.playing);
    // All-notes-off is handled here and not forwarded as a controller.
    EXPECT_TRUE (controllers.empty());
}

TEST_F (MidiVoiceManagerTest, ControllersAreForwardedExceptNoteKillers)
{
    vm.handleNoteOn (1, 60, 1.0f);
    // Value 127 arrives as 1.0, so forwarded values are scaled to 0..1.
    vm.processMidiMessage (juce::MidiMessage::controllerEvent (1, 74, 127));
    vm.processMidiMessage (juce::MidiMessage::controllerEvent (2, 6, 0));
    EXPECT_EQ (vm.slotNote[0], 60);
    // Controller 120 releases the note and, as the count of two shows, is not forwarded.
    vm.processMidiMessage (juce::MidiMessage::controllerEvent (1, 120, 0));
    EXPECT_EQ (vm.slotNote[0], -1);
    ASSERT_EQ (controllers.size(), 2u);
    EXPECT_EQ (controllers[0], (std::pair<int, float>{74, 1.0f}));
    EXPECT_EQ (controllers[1], (std::pair<int, float>{6, 0.0f}));
}

TEST_F (MidiVoiceManagerTest, DrumNotesLoadFactoryDrumsOtherNotesKeepTheSample)
{
    vesk::prepareDpcmSamples();
    const std::vector<uint8_t> user (32, 0x55);
    apu.dpcm.loadSample (user);
    const auto* userData = apu.dpcm.sampleData;

    // Channel 4 feeds the DPCM slot; 37 is not a drum note, so the user's sample stays loaded and
    // plays.
    vm.handleNoteOn (4, 37, 1.0f);
    EXPECT_EQ (apu.dpcm.sampleData, userData);
    EXPECT_TRUE (apu.dpcm.playing);

    struct Case
    {
        int note;
        int drum;
    };
    // Notes 36, 38, 42 and 45 select factory drums 0 to 3.
    for (const auto& c : {Case{36, 0}, Case{38, 1}, Case{42, 2}, Case{45, 3}})
    {
        vm.handleNoteOn (4, c.note, 1.0f);
        EXPECT_EQ (apu.dpcm.sampleData, vesk::getDpcmSample (c.drum).data()) << c.note;
        EXPECT_EQ (apu.dpcm.sampleSize, vesk::getDpcmSample (c.drum).size());
    }
    vm.handleNoteOn (4, 37, 1.0f); // keeps the last drum
    EXPECT_EQ (apu.dpcm.sampleData, vesk::getDpcmSample (3).data());
}

TEST_F (MidiVoiceManagerTest, NoisePeriodFollowsTheNote)
{
    struct Case
    {
        int note;
        int index;
    };
    // Expected increments come from a fresh NoiseChannel set to the listed period index, for both
    // the NTSC and the PAL table: notes up to 39 give index 15, and 93 and up give 0.
    for (const bool ntsc : {true, false})
    {
        vm.ntsc = ntsc;
        for (const auto& c :
             {Case{0, 15}, Case{39, 15}, Case{40, 14}, Case{60, 9}, Case{92, 1}, Case{93, 0}, Case{127, 0}})
        {
            vm.handleNoteOn (10, c.note, 1.0f);
            vesk::NoiseChannel reference;
            reference.setPeriodIndex (c.index, ntsc);
            EXPECT_DOUBLE_EQ (apu.noise.phaseIncrement, reference.phaseIncrement) << c.note;
        }
    }
    // With pitch tracking off, a note leaves the noise period as it was.
    vm.noisePitchTrack = false;
    apu.noise.setPeriodIndex (4, true);
    const double fixed = apu.noise.phaseIncrement;
    vm.handleNoteOn (10, 90, 1.0f);
    EXPECT_DOUBLE_EQ (apu.noise.phaseIncrement, fixed);
}

TEST_F (MidiVoiceManagerTest, NoteVolumeIsTheVolumeParameterScaledByVelocity)
{
    vm.setMode (MidiMode::Layer);
    vm.setVrc6Available (true);
    enableSlots ({0, 1, 3, 5, 6});
    struct Case
    {
        float sens;
        float velocity;
        float volumeParam;
        int expected;
    };
    // Every row fits volume × (1 − sens + sens × velocity), truncated and held to 0..15: 15 × 0.5
    // = 7.5 gives 7, sens 0.5 with velocity 0 gives 10 × 0.5 = 5, and 40 and -3 clamp to 15 and 0.
    const Case cases[] = {
        {1.0f, 1.0f, 15.0f, 15}, {1.0f, 0.5f, 15.0f, 7},  {0.0f, 0.1f, 15.0f, 15},
        {1.0f, 1.0f, 8.0f, 8},   {1.0f, 0.5f, 8.0f, 4},   {0.0f, 1.0f, 0.0f, 0},
        {0.5f, 0.0f, 10.0f, 5},  {1.0f, 1.0f, 40.0f, 15}, {1.0f, 1.0f, -3.0f, 0},
    };
    for (const auto& c : cases)
    {
        vm.velocitySens = c.sens;
        for (const int slot : {0, 1, 3, 5, 6})
            vm.setChannelVolume (slot, c.volumeParam);
        vm.handleNoteOn (1, 60, c.velocity);
        SCOPED_TRACE (testing::Message() << c.sens << " " << c.velocity << " " << c.volumeParam);
        EXPECT_EQ (apu.pulse1.envelope.volume, c.expected);
        EXPECT_EQ (apu.pulse2.envelope.volume, c.expected);
        EXPECT_EQ (apu.noise.envelope.volume, c.expected);
        EXPECT_EQ (apu.vrc6Pulse1.volume, c.expected);
        EXPECT_EQ (apu.vrc6Pulse2.volume, c.expected);
    }
}

TEST_F (MidiVoiceManagerTest, FrequencyLookupInterpolatesTheTuningTable)
{
    std::array<float, 128> table{};
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = 100.0f + 10.0f * static_cast<float> (i);
    // table[i] = 100 + 10i, so each semitone adds 10 Hz and a fractional note lands between two
    // entries.
    vm.tuningTable = table.data();
    vm.transpose[2] = 2.0f;
    vm.stepPitch[2] = -1.0f;
    vm.masterTune = 50.0f;
    struct Case
    {
        int note;
        float bend;
        int slot;
        float hz;
    };
    // Master tune 50 adds half a semitone: note 60 reads 60.5, giving 705 Hz. Slot 2 adds
    // transpose 2, step −1 and bend 0.25, giving 61.75 and 717.5 Hz. Note −5 and a NaN bend fall
    // to the first entry, 127 holds at the last entry, and slot 9 gets no per-slot offsets.
    for (const auto& c :
         {Case{60, 0.0f, 0, 705.0f}, Case{60, 0.25f, 2, 717.5f}, Case{-5, 0.0f, 0, 100.0f}, Case{127, 0.0f, 0, 1370.0f},
          Case{126, 0.0f, 0, 1365.0f}, Case{60, 0.0f, 9, 705.0f}, Case{60, std::nanf (""), 0, 100.0f}})
        EXPECT_FLOAT_EQ (vm.getAdjustedFrequency (c.note, c.bend, c.slot), c.hz) << c.note << " slot " << c.slot;

    vm.tuningTable = nullptr;
    vm.masterTune = 0.0f;
    // Without a table the lookup is equal temperament around 440 Hz.
    EXPECT_FLOAT_EQ (vm.getAdjustedFrequency (69, 0.0f, 0), 440.0f);
    EXPECT_FLOAT_EQ (vm.getAdjustedFrequency (57, 0.0f, 1), 220.0f);
}

TEST_F (MidiVoiceManagerTest, BendsMoveTheGlideTargetOnlyInSplit)
{
    vm.setSampleRateForPorta (44100.0);
    vm.setPortamentoTime (0.5f);
    vm.setPortamentoEnabled (true);
    // A bend of 16383 is 8191/8192 of full range, which here is two semitones up.
    vm.pitchBendRange = 2;

    for (const auto m : {MidiMode::Split, MidiMode::Mono, MidiMode::Auto, MidiMode::Layer})
    {
        vm.setMode (m);
        enableSlots ({0});
        // Resets the glide position left by the previous mode's pass.
        vm.porta[0].current = 0.0f;
        vm.handleNoteOn (1, 60, 1.0f);
        vm.handleNoteOn (1, 72, 1.0f); // starts a slow glide up
        vm.tickPortamento();
        const float targetBefore = vm.porta[0].target;
        vm.handlePitchBend (1, 16383);
        const bool split = m == MidiMode::Split;
        SCOPED_TRACE (static_cast<int> (m));
        const float bentTarget = equalHz (72.0f + 2.0f * 8191.0f / 8192.0f);
        EXPECT_FLOAT_EQ (vm.porta[0].target, split ? bentTarget : targetBefore);
        // Split keeps gliding from the current point; the others jump to the bent pitch.
        EXPECT_FLOAT_EQ (apu.pulse1.frequency, split ? vm.porta[0].current : bentTarget);
        // Centres the bend and releases all notes so the next mode starts clean.
        vm.handlePitchBend (1, 8192);
        vm.handleAllNotesOff();
    }
}

TEST_F (MidiVoiceManagerTest, BendIsRememberedPerChannelForLaterNotes)
{
    vm.pitchBendRange = 12;
    // Channel 1 is bent fully down by 12 semitones, so note 72 there sounds as 60, while channel 2
    // stays unbent.
    vm.handlePitchBend (1, 0);
    vm.handleNoteOn (1, 72, 1.0f);
    EXPECT_FLOAT_EQ (apu.pulse1.frequency, equalHz (60));
    vm.handleNoteOn (2, 72, 1.0f);
    EXPECT_FLOAT_EQ (apu.pulse2.frequency, equalHz (72));

    // After the stored bends are cleared, applying a multiplier recomputes the sounding slots;
    // recomputeFrequency on slot 1 restores the unmultiplied pitch.
    vm.resetPitchBend();
    vm.applyPitchMultiplier (1.0f);
    EXPECT_FLOAT_EQ (apu.pulse1.frequency, equalHz (72));
    vm.applyPitchMultiplier (2.0f);
    EXPECT_FLOAT_EQ (apu.pulse2.frequency, 2.0f * equalHz (72));
    vm.recomputeFrequency (1);
    EXPECT_FLOAT_EQ (apu.pulse2.frequency, equalHz (72));
}

TEST_F (MidiVoiceManagerTest, OutOfRangeChannelsAndSlotsAreIgnored)
{
    vm.setMode (MidiMode::Mono);
    // Channels outside 1..16 neither play nor store a bend.
    for (const int channel : {0, 17, -1, 1000})
    {
        vm.handleNoteOn (channel, 60, 1.0f);
        vm.handlePitchBend (channel, 0);
    }
    EXPECT_TRUE (notes.empty());
    for (const float bend : vm.channelBend)
        EXPECT_EQ (bend, 0.0f);

    vm.handleNoteOn (1, 60, 1.0f);
    notes.clear();
    vm.handleNoteOff (0, 60);
    vm.handleNoteOff (17, 60);
    EXPECT_EQ (vm.slotNote[0], 60);

    const auto before = vm.splitChannel[0];
    for (const int slot : {-1, 8, 100})
    {
        vm.noteOnChannel (slot, 60, 1.0f, 0.0f);
        vm.noteOffChannel (slot);
        vm.recomputeFrequency (slot);
        vm.setSplitChannel (slot, 5);
        vm.setChannelVolume (slot, 3.0f);
    }
    EXPECT_TRUE (notes.empty());
    EXPECT_EQ (vm.splitChannel[0], before);
    // Only the one valid note-on took a stamp.
    EXPECT_EQ (vm.stampCounter, 1u);
}

TEST_F (MidiVoiceManagerTest, WithoutAChipNothingHappens)
{
    // Default-constructed manager with no chip; every call below must return without a callback or
    // a note.
    vesk::MidiVoiceManager detached;
    detached.noteUserData = this;
    detached.noteCallback = vm.noteCallback;
    detached.processMidiMessage (juce::MidiMessage::noteOn (1, 60, 1.0f));
    detached.handleNoteOn (1, 60, 1.0f);
    detached.noteOnChannel (0, 60, 1.0f, 0.0f);
    detached.handleAllNotesOff();
    detached.tickPortamento();
    detached.applyPitchMultiplier (2.0f);
    EXPECT_TRUE (notes.empty());
    EXPECT_EQ (detached.slotNote[0], -1);
}

TEST_F (MidiVoiceManagerTest, InvalidGlideSampleRatesAreIgnored)
{
    vm.setPortamentoTime (0.1f);
    vm.setSampleRateForPorta (48000.0);
    const float coeff = vm.porta[0].coeff;
    // NaN, infinite, zero and negative rates leave each glide's rate and coefficient as they were
    // set at 48 kHz.
    for (const double bad : {0.0, -1.0, std::nan (""), std::numeric_limits<double>::infinity()})
        vm.setSampleRateForPorta (bad);
    for (const auto& glide : vm.porta)
    {
        EXPECT_DOUBLE_EQ (glide.sampleRate, 48000.0);
        EXPECT_EQ (glide.coeff, coeff);
    }
    vm.setPortamentoTime (0.0f);
    EXPECT_EQ (vm.porta[3].coeff, 1.0f);
}

} // namespace
