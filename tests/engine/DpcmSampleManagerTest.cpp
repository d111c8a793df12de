/*
 * Checks the table of user DPCM samples. Successful loads fill slots in order, at indices 4 upward
 * after the factory drums 0 to 3, up to 16 slots. Each successful publish raises generation by 2,
 * and refusals leave it alone. getSample maps indices to factory drums, used slots or the kick,
 * and loadInto hands the same choice to a channel as a copy or a factory reference. Save and
 * restore go through UserDpcmSample elements. The fixture gives each test a fresh directory for
 * the files it writes.
 */
#include "engine/DpcmSampleManager.h"
#include "engine/DpcmChannel.h"
#include "engine/DpcmSamples.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unistd.h>

namespace
{

class DpcmSampleManagerTest : public ::testing::Test
{
protected:
    // The temporary file supplies a unique path; SetUp makes it a directory and TearDown removes
    // it with its contents.
    juce::TemporaryFile tempDir;
    juce::File dir;
    vesk::DpcmSampleManager manager;

    void SetUp() override
    {
        dir = tempDir.getFile();
        ASSERT_TRUE (dir.createDirectory());
    }

    void TearDown() override { dir.deleteRecursively(); }

    juce::File writeRaw (const juce::String& name, size_t size, uint8_t fill = 0x5A)
    {
        auto file = dir.getChildFile (name);
        juce::MemoryBlock block (size);
        block.fillWith (fill);
        file.replaceWithData (block.getData(), block.getSize());
        return file;
    }

    // Writes a 44.1 kHz WAV at the given bit depth; the writer takes the output stream it is
    // given.
    juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio, int bits)
    {
        auto file = dir.getChildFile (name);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            new juce::FileOutputStream (file), 44100.0, static_cast<unsigned> (audio.getNumChannels()), bits, {}, 0));
        EXPECT_NE (writer, nullptr);
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }

    // The element shape save and restore use: a name plus the bytes in Base64.
    static juce::XmlElement sampleElement (const juce::String& name, const juce::String& data)
    {
        juce::XmlElement e ("UserDpcmSample");
        e.setAttribute ("name", name);
        e.setAttribute ("data", data);
        return e;
    }
};

TEST_F (DpcmSampleManagerTest, RawFilesLoadByExtensionIgnoringCase)
{
    struct Case
    {
        const char* name;
        size_t size;
        int expected;
        size_t kept;
    };
    // Each case pairs a file with the expected index (-1 for refused) and the bytes kept. ".wave",
    // a missing extension and an empty file are refused, and 100000 bytes are cut to 65536.
    const Case cases[] = {
        {"kick.DMC", 10, 4, 10},       {"loop.wave", 10, -1, 0}, {"empty.dmc", 0, -1, 0},
        {"big.dmc", 100000, 5, 65536}, {"noext", 10, -1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int generation = manager.generation.load();
        const int result = manager.loadFromFile (writeRaw (c.name, c.size));
        EXPECT_EQ (result, c.expected);
        // A successful load raises generation by 2; a refusal leaves it unchanged.
        EXPECT_EQ (manager.generation.load(), generation + (result >= 0 ? 2 : 0));
        if (result >= 0)
        {
            EXPECT_EQ (manager.getSample (result).size(), c.kept);
        }
    }
    // Two loads succeeded, and the slot name drops the extension.
    EXPECT_EQ (manager.count.load(), 2);
    EXPECT_EQ (manager.slots[0].name, "kick");
}

TEST_F (DpcmSampleManagerTest, OnlyRegularFilesAreReadAsRawSamples)
{
    const auto folder = dir.getChildFile ("folder.dmc");
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_EQ (manager.loadFromFile (folder), -1);

    const auto device = dir.getChildFile ("zero.dmc");
    // A symlink to a device with a .dmc name must be refused like the folder and the missing file.
    ASSERT_EQ (symlink ("/dev/zero", device.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (manager.loadFromFile (device), -1);

    EXPECT_EQ (manager.loadFromFile (dir.getChildFile ("missing.dmc")), -1);
    EXPECT_EQ (manager.count.load(), 0);
    EXPECT_EQ (manager.generation.load(), 0);
}

TEST_F (DpcmSampleManagerTest, SeventeenthLoadIsRefused)
{
    // Sixteen loads fill indices 4 to 19, and file i is filled with byte i.
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ (manager.loadFromFile (writeRaw ("s" + juce::String (i) + ".dmc", 4, static_cast<uint8_t> (i))),
                   4 + i);
    const int generation = manager.generation.load();
    EXPECT_EQ (manager.loadFromFile (writeRaw ("extra.dmc", 4)), -1);
    EXPECT_EQ (manager.count.load(), 16);
    EXPECT_EQ (manager.generation.load(), generation);
    // The refused load leaves the last slot's fill of 15 in place.
    EXPECT_EQ (manager.getSample (19)[0], 15);
}

TEST_F (DpcmSampleManagerTest, SampleIndicesOutsideTheUsedSlotsGiveTheKick)
{
    ASSERT_EQ (manager.loadFromFile (writeRaw ("a.dmc", 3)), 4);
    const auto* kick = &vesk::getDpcmSample (0);
    EXPECT_EQ (&manager.getSample (3), &vesk::getDpcmSample (3));
    EXPECT_EQ (&manager.getSample (4), &manager.slots[0].data);
    // Index 5 lies past the one used slot; it and every index outside 0 to 4 give the kick.
    for (const int index : {5, 25, -7, std::numeric_limits<int>::max()})
        EXPECT_EQ (&manager.getSample (index), kick) << index;
}

TEST_F (DpcmSampleManagerTest, TheAudioSideCopiesOnlyPublishedSamples)
{
    vesk::DpcmChannel channel;
    ASSERT_TRUE (manager.loadInto (4, channel));
    EXPECT_EQ (channel.sampleData, vesk::getDpcmSample (0).data()); // nothing published yet: the Kick

    ASSERT_EQ (manager.loadFromFile (writeRaw ("a.dmc", 3, 0x11)), 4);
    ASSERT_EQ (manager.loadFromFile (writeRaw ("b.dmc", 70000, 0x22)), 5);
    ASSERT_TRUE (manager.loadInto (5, channel));
    EXPECT_EQ (channel.ownedSample, manager.slots[1].data);
    EXPECT_EQ (channel.sampleSize, vesk::DpcmSampleManager::maxSampleBytes);
    EXPECT_NE (channel.sampleData, manager.slots[1].data.data()); // a copy, never the writers' record
    ASSERT_TRUE (manager.loadInto (2, channel));
    EXPECT_EQ (channel.sampleData, vesk::getDpcmSample (2).data());

    // A restore replaces the whole table at once.
    juce::XmlElement state ("Parameters");
    const auto element = sampleElement ("c", juce::Base64::toBase64 ("\x33\x44", 2));
    state.addChildElement (new juce::XmlElement (element));
    // The restore holds a single element, so slot 0 gets the new bytes and index 5 falls back to
    // the kick.
    manager.loadFromXml (state);
    ASSERT_TRUE (manager.loadInto (4, channel));
    EXPECT_EQ (channel.ownedSample, (std::vector<uint8_t>{0x33, 0x44}));
    ASSERT_TRUE (manager.loadInto (5, channel));
    EXPECT_EQ (channel.sampleData, vesk::getDpcmSample (0).data());
}

TEST_F (DpcmSampleManagerTest, WavImportTakesTheLeftChannelAndCapsItsLength)
{
    juce::AudioBuffer<float> stereo (2, 600000);
    stereo.clear();
    for (int i = 0; i < stereo.getNumSamples(); ++i)
    {
        stereo.setSample (0, i, 1.0f);
        stereo.setSample (1, i, -1.0f);
    }
    const int index = manager.loadFromFile (writeWav ("long.WAV", stereo, 16));
    ASSERT_EQ (index, 4);
    const auto& bytes = manager.getSample (index);
    // 600000 frames are cut so the encoded result is 65536 bytes.
    ASSERT_EQ (bytes.size(), 65536u);
    // A full-scale left channel keeps rising and then holds at the top: every bit set up to the
    // level limit, never the all-zero bytes of the right channel.
    EXPECT_EQ (bytes[0], 0xFF);
    EXPECT_NE (bytes.back(), 0x00);
}

TEST_F (DpcmSampleManagerTest, WavSamplesOutsideTheRangeAreClamped)
{
    juce::AudioBuffer<float> mono (1, 24);
    for (int i = 0; i < 8; ++i)
    {
        mono.setSample (0, i, std::numeric_limits<float>::quiet_NaN());
        mono.setSample (0, 8 + i, 1.0e9f);
        mono.setSample (0, 16 + i, -1.0e9f);
    }
    const auto wavFile = writeWav ("wild.wav", mono, 32);
    const int index = manager.loadFromFile (wavFile);
    ASSERT_EQ (index, 4);
    // 24 samples make 3 bytes: NaN encodes like silence (0xAA), +1e9 as all rising bits and -1e9
    // as all falling bits.
    EXPECT_EQ (manager.getSample (index), (std::vector<uint8_t>{0xAA, 0xFF, 0x00}));
    // Reading the file back gives the same bytes as encoding the buffer directly.
    EXPECT_EQ (manager.getSample (index), vesk::DpcmSampleManager::wavToDpcm (mono.getReadPointer (0), 24));
}

TEST_F (DpcmSampleManagerTest, NonAudioWavIsRefused)
{
    // 64 bytes of 0x5A carry no WAV header, so the .wav name alone does not make it load.
    EXPECT_EQ (manager.loadFromFile (writeRaw ("fake.wav", 64)), -1);
    EXPECT_EQ (manager.count.load(), 0);
}

TEST_F (DpcmSampleManagerTest, XmlRoundTripKeepsNamesAndBytes)
{
    ASSERT_EQ (manager.loadFromFile (writeRaw ("first.dmc", 5, 0x01)), 4);
    ASSERT_EQ (manager.loadFromFile (writeRaw ("second.dmc", 1000, 0xFE)), 5);

    juce::XmlElement state ("Parameters");
    manager.saveToXml (state);
    ASSERT_EQ (state.getNumChildElements(), 2);
    // "AQEBAQE=" is the Base64 of the five 0x01 bytes; only name and data are written.
    EXPECT_EQ (state.getChildElement (0)->getStringAttribute ("data"), "AQEBAQE=");
    EXPECT_EQ (state.getChildElement (0)->getNumAttributes(), 2);

    vesk::DpcmSampleManager restored;
    restored.loadFromXml (state);
    EXPECT_EQ (restored.count.load(), 2);
    // A restore raises generation by 2 once, however many samples it brings.
    EXPECT_EQ (restored.generation.load(), 2);
    EXPECT_EQ (restored.slots[1].name, "second");
    EXPECT_EQ (restored.getSample (5), manager.getSample (5));
}

TEST_F (DpcmSampleManagerTest, XmlRestoreSkipsBadElementsAndCapsAtSixteen)
{
    juce::XmlElement state ("Parameters");
    // "AAE=" decodes to 00 01; the "Other" element and the bad Base64 are skipped, while the empty
    // data still takes a slot with no bytes.
    state.addChildElement (new juce::XmlElement (sampleElement ("a", "AAE=")));
    state.addChildElement (new juce::XmlElement ("Other"));
    state.addChildElement (new juce::XmlElement (sampleElement ("bad", "not base64!")));
    state.addChildElement (new juce::XmlElement (sampleElement ("empty", "")));
    for (int i = 0; i < 20; ++i)
        state.addChildElement (new juce::XmlElement (sampleElement ("n" + juce::String (i), "Bw==")));

    manager.loadFromXml (state);
    EXPECT_EQ (manager.count.load(), 16);
    EXPECT_EQ (manager.slots[0].name, "a");
    EXPECT_EQ (manager.getSample (4), (std::vector<uint8_t>{0x00, 0x01}));
    EXPECT_EQ (manager.slots[1].name, "empty");
    EXPECT_TRUE (manager.getSample (5).empty());
    EXPECT_EQ (manager.slots[2].name, "n0");
    // n0 to n13 fill slots 2 to 15; n14 to n19 find no free slot.
    EXPECT_EQ (manager.slots[15].name, "n13");

    manager.loadFromXml (juce::XmlElement ("Parameters"));
    EXPECT_EQ (manager.count.load(), 0);
    // Restoring an empty state clears the table and adds 2 more: 2 + 2 = 4.
    EXPECT_EQ (manager.generation.load(), 4);
}

TEST_F (DpcmSampleManagerTest, SlotsNeverReallocate)
{
    // Records each slot's buffer address before any load; a capped 200000-byte load and a save and
    // restore must leave every one in place.
    std::array<const uint8_t*, 16> before{};
    for (size_t i = 0; i < before.size(); ++i)
        before[i] = manager.slots[i].data.data();
    ASSERT_EQ (manager.loadFromFile (writeRaw ("big.dmc", 200000)), 4);
    juce::XmlElement state ("Parameters");
    manager.saveToXml (state);
    manager.loadFromXml (state);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (manager.slots[i].data.data(), before[i]);
}

} // namespace
