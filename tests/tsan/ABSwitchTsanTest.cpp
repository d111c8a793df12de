#include <gtest/gtest.h>

#include "AudioThread.h"
#include "processor/BrennikProcessor.h"
#include "ui/topbar/TopBarComponent.h"

#include <atomic>
#include <thread>

// The top bar switches and copies the A/B slots on the message thread while the audio loop reads
// the step data and parameters, and another writer publishes step data of its own.
TEST (ABSwitchHandover, SwitchAndCopyAgainstTheAudioThreadHaveNoRace)
{
    BrennikProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
    processor.apvts.getParameter ("seqEnabled")->setValueNotifyingHost (1.0f);

    vesk::TopBarComponent bar (processor, processor.apvts);
    bar.stopTimer();

    // Give the two slots different step data and engines.
    std::array<vesk::StepSequenceData, 8> steps{};
    for (auto& s : steps)
    {
        s.numVol = 8;
        s.vol.fill (9);
    }
    processor.publishStepData (steps);
    bar.copyABToOther();
    bar.selectABSlot (false);
    processor.apvts.getParameter ("engineMode")->setValueNotifyingHost (1.0f);

    std::atomic<bool> stop{false};
    tsantest::AudioThread audio (processor, tsantest::notesOnChannelOne);

    std::thread stepWriter (
        [&]
        {
            std::array<vesk::StepSequenceData, 8> other{};
            for (int i = 0; !stop.load(); ++i)
            {
                other[(size_t)(i % 8)].numPitch = 1 + i % 64;
                processor.publishStepData (other);
                std::this_thread::yield();
            }
        });

    for (int i = 0; audio.blocksDone() < 2000 || i < 200; ++i)
    {
        bar.selectABSlot (i % 2 == 0);
        if (i % 5 == 0)
            bar.copyABToOther();
        bar.timerCallback();
        std::this_thread::yield();
    }
    stop = true;
    audio.stop();
    stepWriter.join();
    EXPECT_EQ (processor.stepSeqGeneration.load() % 2, 0);
}
