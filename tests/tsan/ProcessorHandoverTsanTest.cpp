/*
 * Loads the processor from four sides at once, so the thread sanitizer sees each handover. The
 * audio thread renders notes plus controllers 20 and 74, with controller 20 mapped to a parameter.
 * One writer publishes step data in a tight loop, a display thread polls the scope and the
 * per-channel state, and the test thread moves the master volume and arms MIDI learn. Once
 * everything is joined, the step data generation counter must be even.
 */
#include <gtest/gtest.h>

#include "AudioThread.h"
#include "processor/BrennikProcessor.h"

#include <atomic>
#include <thread>

// The audio loop runs on its own thread, applying mapped controllers, while writers publish step data,
// the message thread changes parameters, and a display polls the published state.
TEST (ProcessorHandover, StepDataAndControllerQueueUnderLoadHaveNoRace)
{
    BrennikProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
    processor.apvts.getParameter ("seqEnabled")->setValueNotifyingHost (1.0f);
    auto* userNum = processor.apvts.getParameter ("userCC1Num");
    auto* userTarget = processor.apvts.getParameter ("userCC1Target");
    // Controller 20 drives user controller slot 1, so each incoming value 20 message is applied as
    // a parameter change on the audio thread.
    userNum->setValueNotifyingHost (userNum->convertTo0to1 (20.0f));
    userTarget->setValueNotifyingHost (userTarget->convertTo0to1 (12.0f)); // lfoRate

    std::atomic<bool> stop{false};
    tsantest::AudioThread audio (
        processor,
        [] (int i, juce::MidiBuffer& midi)
        {
            if (i % 16 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i % 24, (juce::uint8)100), 0);
            if (i % 16 == 8)
                midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (i - 8) % 24, (juce::uint8)0), 3);
            // Even blocks send controller 20 and odd blocks send controller 74, with values
            // cycling 0 to 127.
            midi.addEvent (juce::MidiMessage::controllerEvent (1, i % 2 == 0 ? 20 : 74, i % 128), 5);
        });

    std::thread stepWriter (
        [&]
        {
            // One array is reused; each turn rewrites the volumes of all eight channels to i % 16
            // and the length to 1 to 64 steps, and alternates looping.
            std::array<vesk::StepSequenceData, 8> steps{};
            for (int i = 0; !stop.load(); ++i)
            {
                for (auto& s : steps)
                {
                    s.vol.fill (i % 16);
                    s.numVol = 1 + i % 64;
                    s.volLoop = (i & 1) != 0;
                }
                // The writer never yields, so publications come as fast as possible.
                processor.publishStepData (steps);
            }
        });

    std::thread display (
        [&]
        {
            // The polled values are summed and must stay finite; the sum is checked only after
            // stop is seen.
            float sum = 0.0f;
            while (!stop.load())
            {
                for (auto& s : processor.scopeBuffer.samples)
                    sum += s.load (std::memory_order_relaxed);
                for (int ch = 0; ch < 8; ++ch)
                    sum += (float)processor.seqCurrentStep[(size_t)ch].load() +
                           (processor.channelActive[(size_t)ch] ? 1.0f : 0.0f);
            }
            EXPECT_TRUE (std::isfinite (sum));
        });

    // The message thread: learns controllers and moves parameters while the audio thread applies the controllers.
    auto* volume = processor.apvts.getParameter ("masterVolume");
    // Unlike the other loops, this one has no turn bound and waits for 3000 blocks.
    for (int i = 0; audio.blocksDone() < 3000; ++i)
    {
        // MIDI learn for slot 1 is armed again every hundredth turn.
        if (i % 100 == 0)
            processor.midiLearnSlot = 1;
        // The volume steps from 0 to 0.99 by hundredths.
        volume->setValueNotifyingHost ((float)(i % 100) / 100.0f);
        std::this_thread::yield();
    }
    // The stop flag ends the writer and the display; the audio thread needs its own stop() before
    // the threads are joined.
    stop = true;
    audio.stop();
    stepWriter.join();
    display.join();
    EXPECT_EQ (processor.stepSeqGeneration.load() % 2, 0);
}
