/*
 * Checks how the Classic engine in Split mode routes MIDI notes through the sustain pedal
 * (controller 64), the hold switch, reset all controllers (121) and the arpeggiator. Events are
 * queued on the harness and applied when a block renders. Each check reads the note held by a
 * voice slot, where -1 means the slot is free.
 */
#include <gtest/gtest.h>

#include "processor/ProcessorHarness.h"

namespace
{
// Classic engine in Split mode: pulse 1 listens to MIDI channel 1, pulse 2 to channel 2.
struct RoutingFixture : ::testing::Test
{
    ProcessorHarness h;

    // Choice 0 of midiMode is Split.
    RoutingFixture() { h.set ("midiMode", 0.0f); }

    int slotNote (int slot) { return Access::classicVoices (*h).slotNote[slot]; }
};
} // namespace

TEST_F (RoutingFixture, SustainDefersNoteOffsUntilThePedalRises)
{
    // The pedal goes down before both note-on/note-off pairs, so every note-off is held back.
    h.controller (64, 127);
    h.noteOn (60);
    h.noteOff (60);
    h.noteOn (60);
    h.noteOff (60);
    h.render();
    EXPECT_EQ (slotNote (0), 60) << "note-offs are deferred while the pedal is down";

    h.controller (64, 0);
    h.render();
    EXPECT_EQ (slotNote (0), -1);
}

TEST_F (RoutingFixture, SustainReleasesEachChannelItDeferred)
{
    h.controller (64, 127);
    h.noteOn (60, 1);
    h.noteOn (60, 2);
    h.noteOff (60, 1);
    h.noteOff (60, 2);
    h.render();
    EXPECT_EQ (slotNote (0), 60);
    EXPECT_EQ (slotNote (1), 60);

    // A pedal value of 10 already counts as released.
    h.controller (64, 10);
    h.render();
    EXPECT_EQ (slotNote (0), -1);
    EXPECT_EQ (slotNote (1), -1);
}

TEST_F (RoutingFixture, VelocityZeroNoteOnIsDeferredLikeANoteOff)
{
    h.controller (64, 127);
    h.noteOn (62);
    // In MIDI a note-on with velocity 0 is a note-off, so the pedal defers it too.
    h.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8)0));
    h.render();
    EXPECT_EQ (slotNote (0), 62);
}

TEST_F (RoutingFixture, HoldKeepsNotesAndItsReleaseSilencesEvenHeldKeys)
{
    h->holdEnabled = true;
    h.noteOn (60, 1);
    h.noteOn (64, 2);
    h.noteOff (60, 1);
    h.controller (64, 127);
    h.controller (64, 0); // pedal up under hold releases nothing
    h.render();
    EXPECT_EQ (slotNote (0), 60);
    EXPECT_EQ (slotNote (1), 64);

    // Switching hold off releases every held note, even note 64, whose key was never let go.
    h->holdEnabled = false;
    h.render();
    EXPECT_EQ (slotNote (0), -1);
    EXPECT_EQ (slotNote (1), -1) << "a key still down is silenced too";
}

TEST_F (RoutingFixture, ResetAllControllersReleasesPedalWheelAndBend)
{
    h.controller (1, 127);
    // 16383 is the wheel's top position, full bend up.
    h.addEvent (juce::MidiMessage::pitchWheel (1, 16383));
    h.controller (64, 127);
    h.noteOn (60);
    h.noteOff (60);
    h.render();
    ASSERT_EQ (slotNote (0), 60);

    h.controller (121, 0);
    h.render();
    EXPECT_EQ (slotNote (0), -1);
    EXPECT_EQ (Access::modWheel (*h), 0.0f);
    EXPECT_EQ (Access::classicVoices (*h).channelBend[0], 0.0f);
}

TEST_F (RoutingFixture, ArpeggiatorTakesNotesAndStopsItsNoteWhenSwitchedOff)
{
    h.set ("arpEnabled", 1.0f);
    h.noteOn (60);
    h.noteOn (64);
    // Full bend up, sent together with notes that the arpeggiator takes over.
    h.addEvent (juce::MidiMessage::pitchWheel (1, 16383));
    h.render();
    auto& arp = Access::arpeggiator (*h);
    EXPECT_EQ (arp.heldNotes.size(), 2u);
    // 0.2 s gives the arpeggiator time to start a note.
    h.renderSeconds (0.2);
    EXPECT_GE (Access::arpNote (*h), 60);
    EXPECT_EQ (slotNote (0), Access::arpNote (*h)) << "arpeggiated notes use MIDI channel 1";
    EXPECT_GT (Access::classicVoices (*h).channelBend[0], 0.9f) << "pitch bend bypasses the arpeggiator";

    h.set ("arpEnabled", 0.0f);
    h.render();
    EXPECT_EQ (Access::arpNote (*h), -1);
    EXPECT_EQ (slotNote (0), -1);
}

// Switching the arpeggiator while keys are held leaves neither a stuck note nor a phantom key.
TEST_F (RoutingFixture, SwitchingArpeggiatorWhileKeysAreHeldLeavesNothingBehind)
{
    h.noteOn (60);
    h.render();
    ASSERT_EQ (slotNote (0), 60);

    // Switching on while note 60 sounds must end that note, since its key's note-off will then go
    // to the arpeggiator.
    h.set ("arpEnabled", 1.0f);
    h.render();
    EXPECT_EQ (slotNote (0), -1) << "the key's note would never get its note-off";
    h.noteOff (60);
    h.render();

    h.noteOn (67);
    h.render();
    auto& arp = Access::arpeggiator (*h);
    ASSERT_EQ (arp.heldNotes.size(), 1u);

    // Switching off must clear the held list, or note 67 would still count as held when the
    // arpeggiator comes back.
    h.set ("arpEnabled", 0.0f);
    h.render();
    EXPECT_TRUE (arp.heldNotes.empty()) << "no phantom key when it is switched on again";
    EXPECT_EQ (Access::arpNote (*h), -1);
    EXPECT_EQ (slotNote (0), -1);

    h.set ("arpEnabled", 1.0f);
    h.render();
    EXPECT_EQ (slotNote (0), -1);
}
