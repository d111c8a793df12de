// A program picked or a state restored while a note sounds ends the old sound with a fade-out of a few milliseconds
// before the engines reset, instead of cutting it off, and the notes sent with it play in the new program.
#include <gtest/gtest.h>

#include "ProcessorHarness.h"

#include <algorithm>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kWindow = 24; // 0.5 ms
constexpr int kHeldNote = 60;
constexpr int kNewNote = 67;

int samplesOf (double ms)
{
    return (int)std::lround (ms * kRate / 1000.0);
}

// A note held on a program, rendered block by block, the output's larger magnitude of both channels kept.
struct HeldNote
{
    HeldNote (const char* program, int blockSize)
        : h (kRate, blockSize)
    {
        h->setCurrentProgram (programNamed (*h, program));
        h.noteOn (kHeldNote, 1, 110);
        renderFor (300.0);
    }

    void renderBlock()
    {
        const auto& buffer = h.render();
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            out.push_back (std::max (std::abs (buffer.getSample (0, n)), std::abs (buffer.getSample (1, n))));
    }

    void renderFor (double ms)
    {
        for (const int end = now() + samplesOf (ms); now() < end;)
            renderBlock();
    }

    int now() const { return (int)out.size(); }

    float peak (int from, int count) const
    {
        return *std::max_element (out.begin() + from, out.begin() + from + count);
    }

    ProcessorHarness h;
    std::vector<float> out;
};

// How the sound ends at a change, as the level of each 0.5 ms window after it over the level the same note had
// there without the change: the largest fall of that gain from one window to the next (from 1 before the change), and
// the gain 3 ms after the change.
struct Ending
{
    float largestFall = 0.0f;
    float gainAfter3ms = 0.0f;
};

Ending endingAt (const HeldNote& changed, const HeldNote& unchanged, int at)
{
    Ending e;
    float previous = 1.0f;
    for (int k = 0; k < 10; ++k)
    {
        const int from = at + k * kWindow;
        const float gain = changed.peak (from, kWindow) / unchanged.peak (from, kWindow);
        e.largestFall = std::max (e.largestFall, previous - gain);
        if (k == 6)
            e.gainAfter3ms = gain;
        previous = gain;
    }
    return e;
}

void pickOrRestore (BrennikProcessor& p, const char* program, bool restore)
{
    if (!restore)
    {
        p.setCurrentProgram (programNamed (p, program));
        return;
    }
    juce::MemoryBlock state;
    {
        ProcessorHarness other (kRate, 512);
        other->setCurrentProgram (programNamed (*other, program));
        other->getStateInformation (state);
    }
    p.setStateInformation (state.getData(), (int)state.getSize());
}

bool isModern (const char* program)
{
    ProcessorHarness h (kRate, 64);
    h->setCurrentProgram (programNamed (*h, program));
    h.render();
    return h.get ("engineMode") > 0.5f;
}
} // namespace

// A note held, a program picked (or a state restored) with a new note in the same block, the blocks after it
// rendered: the old sound falls over about 5 ms instead of within a sample, silence follows while the new program
// fades in, and the new note then sounds on the new program's engine.
TEST (ProgramFade, TheOldSoundFadesOutAndTheNewNoteSounds)
{
    struct Case
    {
        const char* from;
        const char* to;
        int block;
        bool restore;
        const char* thenTo; // picked one block after the first, while the sound fades out
    };
    for (const auto& c : {Case{"Full Band", "Modern Pulse Pad", 512, false, nullptr},
                          Case{"Modern Pulse Pad", "Full Band", 512, false, nullptr},
                          Case{"Full Band", "Modern Pulse Pad", 64, false, nullptr},
                          Case{"Modern Pulse Pad", "Full Band", 100, true, nullptr},
                          Case{"Full Band", "Modern Pulse Pad", 64, false, "Full Band"}})
    {
        SCOPED_TRACE (testing::Message() << c.from << " to " << c.to << (c.restore ? " restored" : "")
                                         << (c.thenTo != nullptr ? " then again" : "") << ", blocks of " << c.block);
        HeldNote note (c.from, c.block), unchanged (c.from, c.block);
        const int at = note.now();
        pickOrRestore (*note.h, c.to, c.restore);
        if (c.thenTo != nullptr)
        {
            note.renderBlock();
            note.h->setCurrentProgram (programNamed (*note.h, c.thenTo));
        }
        note.h.noteOn (kNewNote, 1, 110, 10);
        note.renderFor (200.0);
        unchanged.renderFor (20.0);

        EXPECT_GT (unchanged.peak (at, samplesOf (5.0)), 0.1f) << "the note sounds before the change";
        const auto ending = endingAt (note, unchanged, at);
        EXPECT_LT (ending.largestFall, 0.25f);
        EXPECT_GT (ending.gainAfter3ms, 0.2f);
        EXPECT_EQ (note.peak (at + samplesOf (5.5), samplesOf (4.5)), 0.0f) << "the engines reset after the fade";

        const bool modern = isModern (c.thenTo != nullptr ? c.thenTo : c.to);
        EXPECT_GT (note.peak (at + samplesOf (30.0), samplesOf (100.0)), 0.01f) << "the new note sounds";
        EXPECT_EQ (Access::wasModern (*note.h), modern);
        if (modern)
        {
            EXPECT_EQ (Access::modernEngine (*note.h).getHeldVoiceCount(), 1);
        }
        else
        {
            const auto& slots = Access::classicVoices (*note.h).slotNote;
            EXPECT_EQ (std::count (std::begin (slots), std::end (slots), kHeldNote), 0);
            EXPECT_GT (std::count (std::begin (slots), std::end (slots), kNewNote), 0);
        }
    }
}

// The host's reset and the bypass silence the old sound at once, before a program's fade-out or within it: the host
// has stopped the audio, and none of the old sound may come back.
TEST (ProgramFade, TheHostsResetAndTheBypassEndTheSoundAtOnce)
{
    struct Case
    {
        const char* name;
        bool duringTheFade;
        bool bypass;
    };
    for (const auto& c : {Case{"reset before the next block", false, false}, Case{"reset during the fade", true, false},
                          Case{"bypass during the fade", true, true}})
    {
        SCOPED_TRACE (c.name);
        HeldNote note ("Full Band", 64);
        note.h->setCurrentProgram (programNamed (*note.h, "Modern Pulse Pad"));
        if (c.duringTheFade)
            note.renderBlock();
        if (c.bypass)
            note.h->processBlockBypassed (note.h.buffer, note.h.midi);
        else
            note.h->reset();
        const int at = note.now();
        note.renderFor (50.0);
        EXPECT_EQ (note.peak (at, samplesOf (50.0)), 0.0f);
        EXPECT_EQ (Access::modernEngine (*note.h).getHeldVoiceCount(), 0);
    }
}

// Events beyond what the processor keeps through a fade-out end it sooner; none of them is lost.
TEST (ProgramFade, EventsBeyondWhatTheFadeKeepsAreNotLost)
{
    HeldNote note ("Modern Pulse Pad", 64);
    note.h->setCurrentProgram (programNamed (*note.h, "Full Band"));
    for (int i = 0; i < 300; ++i)
        note.h.controller (1, i % 128, 1, i * 64 / 300);
    note.h.noteOn (kNewNote, 1, 110, 63);
    note.renderFor (100.0);

    const auto& slots = Access::classicVoices (*note.h).slotNote;
    EXPECT_GT (std::count (std::begin (slots), std::end (slots), kNewNote), 0);
    EXPECT_EQ (Access::modWheel (*note.h), 299 % 128 / 127.0f);
}
