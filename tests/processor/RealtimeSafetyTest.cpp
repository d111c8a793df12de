/*
 * Checks that the audio callbacks allocate nothing, by counting heap allocations on the calling
 * thread around each processBlock or processBlockBypassed while settings, tempo, programs and MIDI
 * change. allocationsDuring counts one block and then empties the harness's MIDI buffer.
 * enableEverything turns on every slot and effect and publishes looping step data.
 * allocationsPlayingNotes drives 400 blocks of notes with a per-block hook. Each test renders once
 * uncounted after changing settings, then sums the counted blocks and expects zero. One test
 * instead checks that random settings and MIDI keep every sample finite and within ±1.
 */
#include <gtest/gtest.h>

#include "processor/AudioBlockScope.h"
#include "processor/ProcessorHarness.h"

#include "support/AllocationCounter.h"

#include <thread>

namespace
{
// Counts the allocations made by one processBlock (or processBlockBypassed) call on this thread.
long allocationsDuring (ProcessorHarness& h, bool bypassed = false)
{
    const long count = testsupport::AllocationCounter::during (
        [&h, bypassed]
        {
            if (bypassed)
                h->processBlockBypassed (h.buffer, h.midi);
            else
                h->processBlock (h.buffer, h.midi);
        });
    // Events queued with noteOn, controller or addEvent would otherwise be played again in the
    // next block.
    h.midi.clear();
    return count;
}

void enableEverything (ProcessorHarness& h)
{
    for (const char* id : {"arpEnabled", "seqEnabled", "lfoEnabled", "portaEnabled", "modPortaEnabled", "bcEnabled",
                           "fltEnabled", "chEnabled", "dlEnabled", "rvEnabled", "dlSyncEnabled", "vrc6Enabled",
                           "triEnabled", "noiseEnabled", "dpcmEnabled", "p2Enabled", "modOscBEnabled"})
        h.set (id, 1.0f);
    h.set ("lfoVibratoDepth", 0.5f);
    h.set ("lfoTremoloDepth", 0.5f);
    h.set ("modVoices", 16.0f);
    h.set ("modUnison", 3.0f);
    // Eight step sequences of four looping steps each, so pitch and duty change inside every note.
    h.set ("midiMode", 3.0f); // Layer: every enabled slot plays

    std::array<vesk::StepSequenceData, 8> steps{};
    for (auto& s : steps)
    {
        s.numVol = s.numPitch = s.numDuty = 4;
        s.volLoop = s.pitchLoop = s.dutyLoop = true;
        // Only these steps differ from the defaults, so step 1 moves the pitch by 12 and step 2
        // changes the duty.
        s.pitch[1] = 12;
        s.duty[2] = 3;
    }
    // Published before any counted block, so the first uncounted render takes them in.
    h->publishStepData (steps);
}

// 400 blocks of 512 samples with notes on and off at random offsets, atBlock (block) before each; the
// allocations made while rendering them.
template <typename AtBlock> long allocationsPlayingNotes (ProcessorHarness& h, int seed, AtBlock atBlock)
{
    // A fixed seed makes every run play the same notes.
    juce::Random random (seed);
    long total = 0;
    for (int block = 0; block < 400; ++block)
    {
        atBlock (block);
        // Offsets run from 0 to 511, which only fits the 512-sample blocks that every caller uses.
        const int at = random.nextInt (512);
        // Blocks 0, 4, 8… start a note and blocks 2, 6, 10… stop one. Keys are drawn on their own,
        // so a note-off often misses the held note and notes pile up.
        if (block % 4 == 0)
            h.noteOn (36 + random.nextInt (48), 1, 100, at);
        else if (block % 4 == 2)
            h.noteOff (36 + random.nextInt (48), 1, at);
        total += allocationsDuring (h);
    }
    return total;
}
} // namespace

TEST (RealtimeSafety, AllocationCounterSeesHeapAllocations)
{
    std::vector<int>* v = nullptr;
    juce::HeapBlock<char> block;
    const long count = testsupport::AllocationCounter::during (
        [&]
        {
            v = new std::vector<int> (100);
            block.malloc (64);
        });
    delete v;
    // Three allocations are expected: the vector object from new, its buffer of 100 ints, and the
    // HeapBlock's malloc.
    EXPECT_EQ (count, 3);
}

TEST (RealtimeSafety, ProcessBlockNeverAllocatesAfterPrepare)
{
    ProcessorHarness h (48000.0, 256);
    enableEverything (h);
    FixedTempoPlayHead head (120.0);
    h->setPlayHead (&head);
    juce::Random random (1234);
    // Rendered outside the count, so the settings just changed are taken in before counting
    // starts.
    h.render(); // the first block after the settings changed

    long total = 0;
    for (int block = 0; block < 2000; ++block)
    {
        // From block 1000 onwards the same events run on the other engine.
        if (block == 1000)
            h.set ("engineMode", 1.0f);
        // Every 50 blocks the tempo moves to 60..239 BPM and several settings are redrawn. The
        // arpeggiator is off when (block / 50) % 3 is 0, and hold is on when (block / 50) % 4 is
        // 1.
        if (block % 50 == 0)
        {
            head.bpm = 60.0 + random.nextInt (180);
            h.set ("arpEnabled", (block / 50) % 3 == 0 ? 0.0f : 1.0f);
            h.set ("dpcmSample", (float)random.nextInt (4));
            h.set ("p1Duty", (float)random.nextInt (4));
            h.set ("modFilterCutoff", 200.0f + 5000.0f * random.nextFloat());
            h.set ("tuningSystem", (float)random.nextInt (4));
            h.set ("region", (float)random.nextInt (2));
            h->holdEnabled = (block / 50) % 4 == 1;
        }
        const int at = random.nextInt (256);
        // An eight-block cycle: note on, pitch wheel, sustain pedal (CC 64), mod wheel (CC 1),
        // note off, channel pressure, reset all controllers (CC 121), then a block with no events.
        switch (block % 8)
        {
            case 0:
                h.noteOn (48 + random.nextInt (36), 1 + random.nextInt (4), 100, at);
                break;
            case 1:
                h.addEvent (juce::MidiMessage::pitchWheel (1, random.nextInt (16384)), at);
                break;
            case 2:
                h.controller (64, random.nextBool() ? 127 : 0, 1, at);
                break;
            case 3:
                h.controller (1, random.nextInt (128), 1, at);
                break;
            case 4:
                h.noteOff (48 + random.nextInt (36), 1 + random.nextInt (4), at);
                break;
            case 5:
                h.addEvent (juce::MidiMessage::channelPressureChange (2, random.nextInt (128)), at);
                break;
            case 6:
                h.controller (121, 0, 1, at);
                break;
            default:
                break;
        }
        total += allocationsDuring (h);
    }
    // The play head is detached before head goes out of scope.
    h->setPlayHead (nullptr);
    EXPECT_EQ (total, 0);
}

TEST (RealtimeSafety, BypassNeverAllocates)
{
    // The bypass begins and ends every few blocks over notes, the pedal, the wheels, hold and a reset of the
    // controllers, in both engines.
    ProcessorHarness h (48000.0, 256);
    enableEverything (h);
    h.render();
    juce::Random random (4321);

    long total = 0;
    for (int block = 0; block < 1000; ++block)
    {
        if (block == 500)
            h.set ("engineMode", 1.0f);
        if (block % 25 == 0)
            h->holdEnabled = (block / 25) % 3 == 1;
        const int at = random.nextInt (256);
        switch (block % 6)
        {
            case 0:
                h.noteOn (48 + random.nextInt (36), 1, 100, at);
                break;
            case 1:
                h.controller (64, random.nextBool() ? 127 : 0, 1, at);
                break;
            case 2:
                h.addEvent (juce::MidiMessage::pitchWheel (1, random.nextInt (16384)), at);
                break;
            case 3:
                h.noteOff (48 + random.nextInt (36), 1, at);
                break;
            case 4:
                h.controller (1, random.nextInt (128), 1, at);
                break;
            default:
                // Either reset all controllers (121) or all notes off (123).
                h.controller (random.nextBool() ? 121 : 123, 0, 1, at);
                break;
        }
        // Bypass switches every seven blocks: blocks 0–6 are processed, 7–13 bypassed, 14–20
        // processed, and so on.
        total += allocationsDuring (h, (block / 7) % 2 == 1);
    }
    EXPECT_EQ (total, 0);
}

TEST (RealtimeSafety, ClassicChipRunsNeverAllocate)
{
    // Without LFO, arpeggiator, glides or steps the chip renders whole runs between events.
    ProcessorHarness h (48000.0, 512);
    h.set ("midiMode", 3.0f);
    for (const char* id : {"p2Enabled", "triEnabled", "noiseEnabled", "dpcmEnabled", "dpcmLoop", "vrc6Enabled"})
        h.set (id, 1.0f);
    h.render();

    EXPECT_EQ (allocationsPlayingNotes (
                   h, 77,
                   [&] (int block)
                   {
                       // The effects switch on halfway through, while notes are already sounding.
                       if (block == 200)
                           for (const char* id : {"bcEnabled", "fltEnabled", "chEnabled", "dlEnabled", "rvEnabled"})
                               h.set (id, 1.0f);
                   }),
               0);
}

TEST (RealtimeSafety, ClassicRunsUnderModulationNeverAllocate)
{
    // Vibrato, tremolo, glides, arpeggiator notes and steps: the chip renders in runs with pitches set inside them.
    ProcessorHarness h (48000.0, 512);
    h.set ("midiMode", 3.0f);
    for (const char* id : {"p2Enabled", "triEnabled", "noiseEnabled", "dpcmEnabled", "vrc6Enabled", "lfoEnabled",
                           "portaEnabled", "seqEnabled"})
        h.set (id, 1.0f);
    h.set ("lfoVibratoDepth", 0.4f);
    h.set ("lfoTremoloDepth", 0.4f);
    std::array<vesk::StepSequenceData, 8> steps{};
    for (auto& s : steps)
    {
        s.numVol = s.numPitch = s.numDuty = 3;
        s.volLoop = s.pitchLoop = s.dutyLoop = true;
        s.vol[1] = 5;
        s.pitch[2] = 7;
        s.duty[1] = 2;
    }
    h->publishStepData (steps);
    h.render();

    EXPECT_EQ (allocationsPlayingNotes (h, 91,
                                        [&] (int block)
                                        {
                                            // The arpeggiator switches on at blocks 50 and 250 and
                                            // off at 150 and 350.
                                            if (block % 100 == 50)
                                                h.set ("arpEnabled", block % 200 == 50 ? 1.0f : 0.0f);
                                        }),
               0);
}

TEST (RealtimeSafety, ModernVibratoInTheLanesNeverAllocates)
{
    // Vibrato on wide unison chords: the lanes follow the moving pitch, and fall back to retuning every
    // oscillator when voices come and go, glide, or cross-modulate by frequency.
    ProcessorHarness h (48000.0, 512);
    h.set ("engineMode", 1.0f);
    for (const char* id : {"lfoEnabled", "modOscBEnabled"})
        h.set (id, 1.0f);
    h.set ("lfoVibratoDepth", 0.3f);
    h.set ("modUnison", 7.0f);
    h.set ("modVoices", 16.0f);
    h.render();

    EXPECT_EQ (allocationsPlayingNotes (h, 23,
                                        [&] (int block)
                                        {
                                            // Glide follows the same on/off schedule as the
                                            // arpeggiator above, and cross mode 3 starts at block
                                            // 200.
                                            if (block % 100 == 50)
                                                h.set ("modPortaEnabled", block % 200 == 50 ? 1.0f : 0.0f);
                                            if (block == 200)
                                                h.set ("modOscCrossMode", 3.0f);
                                        }),
               0);
}

// Mapped controllers set their parameters at the end of the block that brought them, where the wrappers pick the
// changes up for the host: nothing is posted anywhere.
TEST (RealtimeSafety, ControllerBurstAllocatesNothing)
{
    ProcessorHarness h;
    h.render();
    // Forty CC 74 messages, with values 0..39 at offsets 0..39, all in one block; the last one,
    // 39, decides the result.
    for (int i = 0; i < 40; ++i)
        h.controller (74, i, 1, i);
    EXPECT_EQ (allocationsDuring (h), 0);
    // The expected cutoff is 20 · 1000^(39/127), about 167 Hz, within 1 Hz.
    EXPECT_NEAR (h.get ("fltCutoff"), 20.0f * std::pow (1000.0f, 39.0f / 127.0f), 1.0f);
}

// A program the host picks on its audio thread, with step data or without, is applied at the
// start of the next block there without a single allocation.
// A host may pick from inside an audio block; the block after it applies the program.
TEST (RealtimeSafety, AProgramPickedInsideABlockAllocatesNothing)
{
    ProcessorHarness h;
    // A separate std::thread, so program changes and blocks run off the test's own thread.
    std::thread audio (
        [&h]
        {
            // The first block on this thread is left uncounted.
            allocationsDuring (h);
            for (const int program : {67, 89, 1, 124, 0})
            {
                const long count = testsupport::AllocationCounter::during (
                    [&]
                    {
                        {
                            // Inside this scope setCurrentProgram is called as if from within an
                            // audio block. The scope ends before processBlock, which then applies
                            // the program.
                            const vesk::AudioBlockScope insideABlock;
                            h->setCurrentProgram (program);
                        }
                        h->processBlock (h.buffer, h.midi);
                    });
                EXPECT_EQ (count, 0) << program;
                // The picked program is reported right away, not only once the block has applied
                // it.
                EXPECT_EQ (h->getCurrentProgram(), program);
            }
        });
    audio.join();
}

TEST (RealtimeSafety, OutputIsFiniteAndBoundedForRandomSettingsAndMidi)
{
    juce::Random random (0x2A03);
    for (const bool modern : {false, true})
        for (const double rate : {44100.0, 48000.0, 96000.0})
            for (const int blockSize : {1, 17, 64, 512, 4096})
            {
                ProcessorHarness h (rate, blockSize);
                auto& params = h->getParameters();
                // About 0.12 s of audio, but never fewer than 4 blocks. For example 48000 Hz at
                // 512 samples gives 11 blocks, and 44100 Hz at 4096 samples gives 4.
                const int blocks = juce::jmax (4, (int)(0.12 * rate / blockSize));
                for (int b = 0; b < blocks; ++b)
                {
                    // Settings are redrawn about four times per run, and on every block when there
                    // are fewer than four.
                    if (b % juce::jmax (1, blocks / 4) == 0)
                    {
                        for (auto* p : params)
                            p->setValueNotifyingHost (random.nextFloat());
                        // After the random sweep, the engine under test and full master volume are
                        // put back, so the ±1 bound is checked at the loudest setting.
                        h.set ("engineMode", modern ? 1.0f : 0.0f);
                        h.set ("masterVolume", 1.0f);
                    }
                    for (int e = 0; e < 3; ++e)
                    {
                        const int at = random.nextInt (blockSize);
                        const int ch = 1 + random.nextInt (16);
                        switch (random.nextInt (5))
                        {
                            case 0:
                                h.noteOn (random.nextInt (128), ch, (juce::uint8) (1 + random.nextInt (127)), at);
                                break;
                            case 1:
                                h.noteOff (random.nextInt (128), ch, at);
                                break;
                            case 2:
                                h.addEvent (juce::MidiMessage::pitchWheel (ch, random.nextInt (16384)), at);
                                break;
                            case 3:
                                h.controller (random.nextInt (128), random.nextInt (128), ch, at);
                                break;
                            default:
                                h.addEvent (juce::MidiMessage::channelPressureChange (ch, random.nextInt (128)), at);
                                break;
                        }
                    }
                    auto& buf = h.render();
                    for (int c = 0; c < buf.getNumChannels(); ++c)
                        for (int n = 0; n < buf.getNumSamples(); ++n)
                        {
                            const float s = buf.getSample (c, n);
                            // ASSERT stops at the first bad sample and reports its value, engine,
                            // rate and block size.
                            ASSERT_TRUE (std::isfinite (s) && std::abs (s) <= 1.0f)
                                << s << (modern ? " modern " : " classic ") << rate << " Hz, block " << blockSize;
                        }
                }
            }
}

// Restarting the output stage renders the idle chip once ahead, a user sample and all: still no
// allocation on the audio thread.
TEST (RealtimeSafety, ResetWithAUserSampleLoadedAllocatesNothing)
{
    ProcessorHarness h (48000.0, 256);
    const auto file = juce::File::createTempFile (".dmc");
    juce::MemoryBlock bytes;
    // 4000 copies of two bytes make an 8000-byte file.
    for (int i = 0; i < 4000; ++i)
        bytes.append ("\x55\xAA", 2);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    const int index = h->dpcmSampleManager.loadFromFile (file);
    file.deleteFile();
    // The loaded sample's index must lie past 0..3, the range the other tests draw dpcmSample
    // from.
    ASSERT_GE (index, 4);
    h.set ("dpcmEnabled", 1.0f);
    h.set ("dpcmSample", (float)index);
    h.render();
    h.noteOn (60);
    h.render();

    long total = 0;
    for (int i = 0; i < 4; ++i)
    {
        // Even passes reset the processor. Odd passes set engineMode to (i / 2) % 2, so pass 1
        // picks 0 and pass 3 picks 1. Each pass counts two blocks.
        if (i % 2 == 0)
            h->reset();
        else
            h.set ("engineMode", (float)(i / 2 % 2));
        total += allocationsDuring (h);
        total += allocationsDuring (h);
    }
    EXPECT_EQ (total, 0);
}

// Programs picked while notes sound fade them out over several blocks, keeping the notes and controllers that come
// meanwhile, more than fit in the store too: nothing of it allocates.
TEST (RealtimeSafety, AFadeOutBeforeAProgramAllocatesNothing)
{
    // Blocks of 32 samples make the fade span several blocks.
    ProcessorHarness h (48000.0, 32);
    h.noteOn (60);
    allocationsDuring (h);

    long total = 0;
    for (const int program : {89, 1, 124, 0})
    {
        h->setCurrentProgram (program);
        for (int block = 0; block < 40; ++block)
        {
            // One new note per block, keys 48..87, at offsets 0..31 inside the 32-sample block.
            h.noteOn (48 + block, 1, 100, block % 32);
            if (block == 2)
                for (int i = 0; i < 300; ++i)
                    h.controller (1, i % 128, 1, i % 32);
            total += allocationsDuring (h);
        }
    }
    EXPECT_EQ (total, 0);
}
