/*
 * Plays DPCM notes on an audio thread of its own while the message thread keeps replacing the user
 * samples, by restoring whole saved states or by loading files, so that the thread sanitizer can
 * see how the sample manager hands samples over. Each test builds its inputs first and passes a
 * change callback to playWhileChanging, which runs it once per turn. After the audio thread is
 * joined, the sample manager's generation counter must be even.
 */
#include <gtest/gtest.h>

#include "AudioThread.h"
#include "processor/BrennikProcessor.h"

#include <atomic>
#include <thread>

namespace
{
// Plays DPCM notes on a user sample on an audio thread of its own while the message thread
// keeps replacing the samples; change runs once per turn of the message thread.
void playWhileChanging (BrennikProcessor& processor, const std::function<void (int)>& change)
{
    // The rate and block size match the 64-sample blocks that AudioThread renders.
    processor.setRateAndBufferSizeDetails (48000.0, 64);
    processor.prepareToPlay (48000.0, 64);

    tsantest::AudioThread audio (processor,
                                 [] (int i, juce::MidiBuffer& midi)
                                 {
                                     // Note 60 on channel 5 starts on every fourth block, and none
                                     // is released.
                                     if (i % 4 == 0)
                                         midi.addEvent (juce::MidiMessage::noteOn (5, 60, (juce::uint8)100), 0);
                                 });
    // The loop ends at whichever bound comes first: 2000 rendered blocks or 20000 changes. A
    // stalled audio thread therefore cannot keep the test spinning.
    for (int i = 0; audio.blocksDone() < 2000 && i < 20000; ++i)
    {
        change (i);
        std::this_thread::yield();
    }
    // The audio thread is joined before the counter is read, so no block is still in progress at
    // the check.
    audio.stop();
    EXPECT_EQ (processor.dpcmSampleManager.generation.load() % 2, 0);
}

void selectUserSample (BrennikProcessor& processor)
{
    // The values are plain parameter values; setValueNotifyingHost takes a 0 to 1 value, so each
    // is converted first.
    for (const auto& [id, plain] : {std::pair<const char*, float>{"dpcmEnabled", 1.0f},
                                    {"dpcmSample", 4.0f},
                                    {"dpcmLoop", 1.0f},
                                    {"dpcmRate", 15.0f}})
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }
}

// Builds a state from the current one, with its UserDpcmSample children replaced by three new ones
// named s0, s1 and s2. Their data is L, L-1 and L-2 bytes long, where L = 1000 + variant * 997 %
// 60000. For variants 0 to 3 that gives L = 1000, 1997, 2994 and 3991. Every byte is filled with a
// value that differs by variant.
juce::XmlElement sampleState (BrennikProcessor& processor, int variant)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    // Assumes that the processor's own saved state always parses back to XML.
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int)block.getSize());
    xml->deleteAllChildElementsWithTagName ("UserDpcmSample");
    std::vector<uint8_t> bytes ((size_t)(1000 + variant * 997 % 60000), (uint8_t)(0x55 ^ variant));
    for (int k = 0; k < 3; ++k)
    {
        auto* e = xml->createNewChildElement ("UserDpcmSample");
        e->setAttribute ("name", "s" + juce::String (k));
        e->setAttribute ("data", juce::Base64::toBase64 (bytes.data(), bytes.size() - (size_t)k));
    }
    return *xml;
}
} // namespace

TEST (DpcmHandover, StateRestoreWhilePlayingHasNoRace)
{
    BrennikProcessor processor;
    selectUserSample (processor);
    // All four states are encoded before playback starts, so the message thread does nothing but
    // restore them.
    std::vector<juce::MemoryBlock> states;
    for (int variant = 0; variant < 4; ++variant)
    {
        states.emplace_back();
        juce::AudioProcessor::copyXmlToBinary (sampleState (processor, variant), states.back());
    }

    playWhileChanging (processor,
                       [&] (int i)
                       {
                           // The states are restored in turn, 0, 1, 2, 3, 0 and so on.
                           const auto& state = states[(size_t)i % states.size()];
                           processor.setStateInformation (state.getData(), (int)state.getSize());
                       });
}

TEST (DpcmHandover, FileLoadWhilePlayingHasNoRace)
{
    // The temporary file name is used as a folder, not as a file.
    const auto folder = juce::File::createTempFile ("brennik-dpcm-tsan");
    ASSERT_TRUE (folder.createDirectory());
    std::vector<juce::File> files;
    for (int k = 0; k < 4; ++k)
    {
        files.push_back (folder.getChildFile ("s" + juce::String (k) + ".dmc"));
        // The files are 20000, 29000, 38000 and 47000 bytes long, filled with 0x0f, 0x1e, 0x3c and
        // 0x78 in turn.
        juce::MemoryBlock bytes ((size_t)(20000 + 9000 * k));
        bytes.fillWith ((juce::uint8) (0x0f << k));
        ASSERT_TRUE (files.back().replaceWithData (bytes.getData(), bytes.getSize()));
    }

    BrennikProcessor processor;
    selectUserSample (processor);
    const juce::XmlElement empty ("Parameters");
    // A negative result from loadFromFile is the cue to empty the slots. The empty Parameters
    // element carries no UserDpcmSample children.
    playWhileChanging (processor,
                       [&] (int i)
                       {
                           // Sixteen loads fill the slots; a restore with no samples empties them again.
                           if (processor.dpcmSampleManager.loadFromFile (files[(size_t)i % files.size()]) < 0)
                               processor.dpcmSampleManager.loadFromXml (empty);
                       });
    // Deleted only after playWhileChanging has joined the audio thread.
    folder.deleteRecursively();
}
