#include <gtest/gtest.h>

#include "processor/ProcessorHarness.h"

#include <functional>

namespace
{
// How the note that sounds as the bypass begins ends: by the host during the bypass, or already before it
// with the note kept sounding by the pedal or by hold.
enum class Ending
{
    noteOff,
    pedalLetGo,
    pedalStaysDown,
    hold,
};

struct BypassCase
{
    const char* name;
    bool modern;
    Ending ending;
    std::function<void (ProcessorHarness&)> setUp;
};

float peakOfBlock (const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        peak = std::max (peak, buffer.getMagnitude (c, 0, buffer.getNumSamples()));
    return peak;
}

// The peak of about the given time of bypassed blocks.
float renderBypassed (ProcessorHarness& h, double seconds)
{
    float peak = 0.0f;
    for (int b = 0; b < (int)std::ceil (seconds * h.rate / h.block); ++b)
    {
        h->processBlockBypassed (h.buffer, h.midi);
        h.midi.clear();
        peak = std::max (peak, peakOfBlock (h.buffer));
    }
    return peak;
}

void stepSequence (ProcessorHarness& h)
{
    h.set ("seqEnabled", 1.0f);
    std::array<vesk::StepSequenceData, 8> steps{};
    for (auto& s : steps)
    {
        s.numVol = s.numPitch = 4;
        s.volLoop = s.pitchLoop = true;
        s.vol = {15, 8, 12, 4};
        s.pitch[1] = 7;
    }
    h->publishStepData (steps);
}
} // namespace

// Every note ends as the bypass begins; what the host does during the bypass still reaches the note routing and
// the keyboard display, so afterwards nothing sounds, the keyboard shows what the host holds and the pedal is
// where the host left it.
TEST (ProcessorBypass, NothingTheHostEndedDuringABypassSoundsAfterIt)
{
    const auto none = [] (ProcessorHarness&) {};
    const auto arp = [] (ProcessorHarness& h) { h.set ("arpEnabled", 1.0f); };
    const BypassCase cases[] = {
        {"Classic, note-off", false, Ending::noteOff, none},
        {"Modern, note-off", true, Ending::noteOff, none},
        {"Classic, pedal let go", false, Ending::pedalLetGo, none},
        {"Modern, pedal let go", true, Ending::pedalLetGo, none},
        {"Classic, pedal stays down", false, Ending::pedalStaysDown, none},
        {"Modern, pedal stays down", true, Ending::pedalStaysDown, none},
        {"Classic, hold", false, Ending::hold, none},
        {"Modern, hold", true, Ending::hold, none},
        {"Classic, arpeggiator", false, Ending::noteOff, arp},
        {"Modern, arpeggiator", true, Ending::noteOff, arp},
        {"Classic, step sequence", false, Ending::noteOff, stepSequence},
        {"Modern, step sequence", true, Ending::noteOff, stepSequence},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorHarness h;
        if (c.modern)
            h.set ("engineMode", 1.0f);
        c.setUp (h);
        h->holdEnabled = c.ending == Ending::hold;
        const bool pedal = c.ending == Ending::pedalLetGo || c.ending == Ending::pedalStaysDown;
        if (pedal)
            h.controller (64, 127);
        h.renderSeconds (0.05);
        h.noteOn (60);
        ASSERT_GT (peakOf (h.renderSeconds (0.3, -1)), 0.05f);
        if (c.ending != Ending::noteOff)
        {
            h.noteOff (60);
            ASSERT_GT (peakOf (h.renderSeconds (0.1, -1)), 0.05f) << "the note is held on";
        }

        EXPECT_EQ (renderBypassed (h, 0.1), 0.0f);
        if (c.ending == Ending::noteOff)
            h.noteOff (60);
        else if (c.ending == Ending::pedalLetGo)
            h.controller (64, 0);
        EXPECT_EQ (renderBypassed (h, 0.1), 0.0f);
        EXPECT_FALSE (h->keyboardState.isNoteOn (1, 60)) << "the keyboard shows the key the host let go";

        const auto after = h.renderSeconds (0.6, -1);
        EXPECT_LT (peakOf (after), 1.0e-5f) << "after the bypass";

        // A later note: the pedal still down holds it past its note-off, and nothing else does.
        h->holdEnabled = false;
        h.noteOn (64);
        h.renderSeconds (0.2);
        h.noteOff (64);
        const auto released = h.renderSeconds (1.0, -1);
        if (c.ending == Ending::pedalStaysDown)
        {
            EXPECT_GT (peakOf (released, released.size() - 4800), 0.05f) << "the pedal down holds a later note";
            h.controller (64, 0);
            const auto letGo = h.renderSeconds (1.0, -1);
            EXPECT_LT (peakOf (letGo, letGo.size() - 4800), 1.0e-3f);
        }
        else
        {
            EXPECT_LT (peakOf (released, released.size() - 4800), 1.0e-3f) << "a later note outlasts its note-off";
        }
    }
}
