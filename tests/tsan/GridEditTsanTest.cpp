/*
 * Runs the step grid's edits, reads and painting, and the sequencer bar's pattern export, on the
 * test thread. At the same time, a host thread alternately restores two saved states and an audio
 * thread renders blocks, so the thread sanitizer sees every path that reads or writes the step
 * data at once. At the end, the reads must have produced something and the step data generation
 * counter must be even.
 */
#include <gtest/gtest.h>

#include "AudioThread.h"
#include "processor/BrennikProcessor.h"
#include "ui/panels/SeqPanelComponent.h"

#include <atomic>
#include <thread>

namespace
{
// Publishes eight channels of the given length, with pitch value % 13 and volume value % 16, then
// captures the whole state. For example, (16, 3) gives 16 steps of pitch 3 and volume 3.
juce::MemoryBlock savedStateWith (BrennikProcessor& processor, int length, int value)
{
    std::array<vesk::StepSequenceData, 8> steps{};
    for (auto& s : steps)
    {
        s.numPitch = s.numVol = length;
        s.pitch.fill (value % 13);
        s.vol.fill (value % 16);
    }
    processor.publishStepData (steps);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}
} // namespace

// The step grid edits and reads the step data and the sequencer bar exports a pattern on the
// message thread, while a host restores saved states on a thread of its own and the audio loop
// takes the data over block by block.
TEST (GridEditHandover, GridEditsAgainstARestoreAndTheAudioThreadHaveNoRace)
{
    BrennikProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
    processor.apvts.getParameter ("seqEnabled")->setValueNotifyingHost (1.0f);

    // The two states differ in length (16 and 40 steps), so each restore changes the step counts
    // too.
    const auto stateA = savedStateWith (processor, 16, 3);
    const auto stateB = savedStateWith (processor, 40, 7);

    vesk::SeqPanelComponent bar (processor.apvts, processor);
    bar.setSize (1280, 180);
    auto& grid = bar.stepGrid;
    // The canvas takes the grid's size as it is after the bar has been sized.
    juce::Image canvas (juce::Image::ARGB, grid.getWidth(), grid.getHeight(), true);

    std::atomic<bool> stop{false};
    tsantest::AudioThread audio (processor, tsantest::notesOnChannelOne);

    std::thread host (
        [&]
        {
            for (int i = 0; !stop.load(); ++i)
            {
                // Even turns restore state A and odd turns restore state B, as fast as the thread
                // can.
                const auto& state = i % 2 == 0 ? stateA : stateB;
                processor.setStateInformation (state.getData(), (int)state.getSize());
                std::this_thread::yield();
            }
        });

    int sum = 0;
    // With ||, the loop runs at least 400 turns and keeps going until 2000 blocks are done.
    for (int i = 0; audio.blocksDone() < 2000 || i < 400; ++i)
    {
        // The channel changes every 16 turns across all 8 channels, and the lane changes every 8
        // turns across 3 lanes.
        grid.channelButtons[(size_t)(i / 16 % 8)].onClick();
        grid.laneButtons[(size_t)(i / 8 % 3)].onClick();
        // The step count sweeps 0 to 64, while the edited step sweeps 0 to 63 with values 0 to 12.
        grid.setStepCount (i % 65);
        grid.setStepValue (i % 64, i % 13);
        grid.setLooping ((i & 1) != 0);
        grid.keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
        grid.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
        if (i % 9 == 0)
            grid.clearAllSteps();
        // The reads are summed so that the final EXPECT_GT depends on them.
        sum += grid.getStepValue (i % 64) + grid.getStepCount() + grid.stateDescription().length();
        if (i % 10 == 0)
        {
            // Every tenth turn paints into the off-screen image.
            juce::Graphics g (canvas);
            grid.paint (g);
        }
        // Every fiftieth turn exports the pattern.
        if (i % 50 == 0)
            bar.renderPatternFile();
        std::this_thread::yield();
    }
    // The stop flag reaches only the host thread; the audio thread is stopped by its own stop().
    stop = true;
    audio.stop();
    host.join();
    EXPECT_GT (sum, 0);
    EXPECT_EQ (processor.stepSeqGeneration.load() % 2, 0);
}
