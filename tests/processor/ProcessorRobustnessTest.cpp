/*
 * Feeds the processor values that are not finite, through parameters, restored state and poisoned
 * filter memories, and checks that the output stays finite and audible. It also checks that
 * velocity scales the channel volume, and that a user sample loaded into the selected slot plays
 * without being selected again. Finally, two threads writing step data must never leave the audio
 * thread a mixed copy.
 */
#include <gtest/gtest.h>

#include "processor/ProcessorHarness.h"

#include <thread>

namespace
{
bool allFinite (const std::vector<float>& v)
{
    return std::all_of (v.begin(), v.end(), [] (float s) { return std::isfinite (s); });
}

// NaN, +infinity and -infinity are the three bad values fed to every parameter below.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
} // namespace

// A value that is not finite, from any source, is replaced by its parameter's default.
TEST (ProcessorRobustness, NonFiniteParameterValuesNeverReachTheEngines)
{
    for (const bool modern : {false, true})
        for (const char* id : {"masterVolume", "p1Duty", "p1Pan", "lfoRate", "lfoVibratoDepth", "fltCutoff", "dlTime",
                               "modFilterCutoff", "modAttack", "masterTune", "seqRate", "arpRate"})
        {
            // A fresh harness for each engine and id keeps a bad value from carrying over into the
            // next case.
            ProcessorHarness h;
            h.set ("engineMode", modern ? 1.0f : 0.0f);
            h.set ("lfoEnabled", 1.0f);
            h.set ("fltEnabled", 1.0f);
            h.set ("dlEnabled", 1.0f);
            auto* p = h->apvts.getParameter (id);
            for (const float bad : {notANumber, inf, -inf})
            {
                // The bad value goes straight in as the normalised value, with no conversion.
                p->setValueNotifyingHost (bad);
                h.noteOn (69);
                const auto out = h.renderSeconds (0.15, -1);
                h.noteOff (69);
                ASSERT_TRUE (allFinite (out)) << id << " " << bad;
                // After skipping 0.1 s the note must still sound, so the replaced value still
                // gives audible output.
                EXPECT_GT (peakOf (out, 4800), 0.01f) << id << " " << bad << (modern ? " modern" : " classic");

                EXPECT_TRUE (std::isfinite (p->getValue())) << id;
                // The framework clamps infinities to the range ends and rounds integer kinds itself.
                if (std::isnan (bad) && dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr)
                {
                    // getValue is normalised, so it is compared with getDefaultValue, which is
                    // normalised too.
                    EXPECT_FLOAT_EQ (p->getValue(), p->getDefaultValue()) << id;
                }
            }
        }
}

TEST (ProcessorRobustness, NonFiniteValueInARestoredStateBecomesTheDefault)
{
    ProcessorHarness h;
    auto state = h->apvts.copyState();
    // The value is written as the text nan, and copyXmlToBinary wraps the XML in the form
    // setStateInformation reads.
    state.getChildWithProperty ("id", "masterVolume").setProperty ("value", "nan", nullptr);
    state.getChildWithProperty ("id", "lfoRate").setProperty ("value", "nan", nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), block);
    h->setStateInformation (block.getData(), (int)block.getSize());

    // 0.8 and 5.0 are the expected defaults for masterVolume and lfoRate.
    EXPECT_FLOAT_EQ (h.get ("masterVolume"), 0.8f);
    EXPECT_FLOAT_EQ (h.get ("lfoRate"), 5.0f);
    h.noteOn (69);
    const auto out = h.renderSeconds (0.1);
    EXPECT_TRUE (allFinite (out));
    EXPECT_GT (peakOf (out, 2400), 0.01f);
}

TEST (ProcessorRobustness, BadFilterStateIsClearedWhereFoundAndByPrepare)
{
    ProcessorHarness h;
    h.noteOn (69);
    h.renderSeconds (0.05);

    // Filter memories are poisoned in the middle of a sounding note, and the following blocks must
    // clear them rather than pass them on.
    Access::masterDcState (*h)[1] = notANumber;
    Access::channelDcOut (*h)[0] = inf;
    auto out = h.renderSeconds (0.1);
    EXPECT_TRUE (allFinite (out));
    EXPECT_GT (peakOf (out, 2048), 0.01f) << "the plug-in is not silenced for good";

    Access::masterDcState (*h)[3] = notANumber;
    // prepareToPlay zeroes the DC state, including the entry poisoned at index 3.
    h->prepareToPlay (48000.0, 512);
    EXPECT_EQ (Access::masterDcState (*h)[3], 0.0f);
}

TEST (ProcessorRobustness, ChannelVolumeScalesTheNoteVolume)
{
    ProcessorHarness h;
    h.set ("midiMode", 0.0f);
    h.set ("p1Volume", 8.0f);
    h.set ("velocitySens", 1.0f);
    h.render();
    h.noteOn (60, 1, 127);
    h.render();
    // At full velocity the envelope volume equals the channel's 8. Velocity 64 gives 8 × 64 / 127
    // = 4.03, which truncates to 4.
    EXPECT_EQ (Access::apu (*h).pulse1.envelope.volume, 8);

    h.noteOn (62, 1, 64);
    h.render();
    EXPECT_EQ (Access::apu (*h).pulse1.envelope.volume, (int)(8.0f * 64.0f / 127.0f));
}

TEST (ProcessorRobustness, UserSampleLoadedIntoTheSelectedSlotPlaysAtOnce)
{
    ProcessorHarness h;
    h.set ("dpcmSample", 4.0f); // "User 1", still empty: the Kick stands in
    h.render();
    auto& dpcm = Access::apu (*h).dpcm;
    const auto kickSize = dpcm.sampleSize;

    juce::TemporaryFile file (".dmc");
    juce::MemoryBlock bytes;
    // 1000 identical bytes make the loaded size easy to tell from the Kick's.
    for (int i = 0; i < 1000; ++i)
        bytes.append ("\x55", 1);
    ASSERT_TRUE (file.getFile().replaceWithData (bytes.getData(), bytes.getSize()));
    // loadFromFile returns the slot it filled, 4, which is the slot selected above.
    ASSERT_EQ (h->dpcmSampleManager.loadFromFile (file.getFile()), 4);

    // The next block picks up the new sample without the slot being selected again.
    h.render();
    EXPECT_NE (dpcm.sampleSize, kickSize);
    EXPECT_EQ (dpcm.sampleSize, 1000u);
}

// Writers of the step data serialise, so the audio thread never takes a torn copy.
TEST (ProcessorRobustness, ConcurrentStepDataWritersNeverTearTheAudioCopy)
{
    // 16-sample blocks keep each render short, so the 20000 renders overlap many writes.
    ProcessorHarness h (48000.0, 16);
    std::atomic<bool> stop{false};
    auto writer = [&] (int value)
    {
        std::array<vesk::StepSequenceData, 8> steps{};
        for (auto& s : steps)
        {
            // Each writer fills every field with one value, 3 or 7, so any mix of the two in the
            // audio copy counts as torn.
            s.vol.fill (value);
            s.pitch.fill (value);
            s.duty.fill (value);
            s.numVol = s.numPitch = s.numDuty = value;
        }
        while (!stop.load())
        {
            h->publishStepData (steps);
            std::this_thread::sleep_for (std::chrono::microseconds (20)); // an editor pauses between writes
        }
    };
    std::thread a (writer, 3), b (writer, 7);

    int torn = 0, taken = 0;
    for (int i = 0; i < 20000; ++i)
    {
        h.render();
        const auto& copy = Access::audioStepData (*h);
        const int v = copy[0].vol[0];
        // A copy whose first volume is 15 with a count of 0 is taken as the initial data and not
        // counted.
        if (v == 15 && copy[0].numVol == 0)
            continue; // still the initial data
        ++taken;
        for (const auto& s : copy)
            for (size_t k = 0; k < 64; ++k)
                if (s.vol[k] != v || s.pitch[k] != v || s.duty[k] != v || s.numVol != v)
                    ++torn;
    }
    stop = true;
    a.join();
    b.join();
    EXPECT_EQ (torn, 0);
    // At least one published copy must reach the audio side, and the even counter at the end shows
    // every write window closed.
    EXPECT_GT (taken, 0);
    EXPECT_EQ (h->stepSeqGeneration.load() % 2, 0);
}
