// WAV files picked as user DPCM samples: well-formed ones load as the framework's WAV reader reads
// them, and files whose chunks lie about their sizes are refused without the memory they claim.
#include "engine/DpcmSampleManager.h"
#include "engine/WavSampleReader.h"
#include "support/ForkedChild.h"
#include "support/HostileInputs.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace std::string_literals;

std::string le16 (uint32_t v)
{
    return {static_cast<char> (v & 0xff), static_cast<char> ((v >> 8) & 0xff)};
}

std::string le32 (uint32_t v)
{
    return le16 (v & 0xffff) + le16 (v >> 16);
}

std::string le64 (uint64_t v)
{
    return le32 (static_cast<uint32_t> (v)) + le32 (static_cast<uint32_t> (v >> 32));
}

// A chunk as it lies in the file: its id, the size it claims and its body, plus the pad byte
// after an odd-sized body unless left out.
std::string chunk (const std::string& id, const std::string& body, bool pad = true)
{
    return id + le32 (static_cast<uint32_t> (body.size())) + body + (pad && body.size() % 2 != 0 ? "\0"s : ""s);
}

std::string chunkClaiming (const std::string& id, uint32_t claimed, const std::string& body)
{
    return id + le32 (claimed) + body;
}

std::string riff (const std::string& chunks)
{
    return "RIFF" + le32 (static_cast<uint32_t> (chunks.size() + 4)) + "WAVE" + chunks;
}

std::string fmtBody (uint32_t tag, uint32_t channels, uint32_t bits, uint32_t blockAlign = 0)
{
    if (blockAlign == 0)
        blockAlign = channels * bits / 8;
    return le16 (tag) + le16 (channels) + le32 (44100) + le32 (44100 * blockAlign) + le16 (blockAlign) + le16 (bits);
}

std::string extensibleFmtBody (uint32_t subFormat, uint32_t channels, uint32_t bits)
{
    static const std::string tail ("\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 12);
    return fmtBody (0xfffe, channels, bits) + le16 (22) + le16 (bits) + le32 (3) + le32 (subFormat) + tail;
}

// frames frames of a wave that swings through the whole range, in the given layout, every
// channel after the first inverted.
std::string samples (int frames, uint32_t channels, uint32_t bits, bool isFloat)
{
    std::string out;
    for (int i = 0; i < frames; ++i)
    {
        const double wave = std::sin (i * 0.05) * 0.9 + std::sin (i * 0.61) * 0.1;
        for (uint32_t c = 0; c < channels; ++c)
        {
            const double v = c == 0 ? wave : -wave;
            if (isFloat)
            {
                const auto f = static_cast<float> (v);
                uint32_t bitsOfF = 0;
                std::memcpy (&bitsOfF, &f, sizeof (f));
                out += le32 (bitsOfF);
                continue;
            }
            const auto scaled = static_cast<int64_t> (std::floor (v * std::ldexp (1.0, static_cast<int> (bits) - 1)));
            const auto raw = bits == 8 ? static_cast<uint64_t> (scaled + 128) : static_cast<uint64_t> (scaled);
            for (uint32_t b = 0; b < bits / 8; ++b)
                out += static_cast<char> ((raw >> (8 * b)) & 0xff);
        }
    }
    return out;
}

std::string fmtChunk (uint32_t channels = 1, uint32_t bits = 16)
{
    return chunk ("fmt ", fmtBody (1, channels, bits));
}

std::string dataChunk (int frames = 1000, uint32_t channels = 1, uint32_t bits = 16)
{
    return chunk ("data", samples (frames, channels, bits, false));
}

// The file of the report: a 2 KB WAV whose "bext" chunk claims almost 2 GB.
std::string hugeBextWav()
{
    const std::string pcm (2000, '\0');
    return riff (chunk ("fmt ", fmtBody (1, 1, 16)) + chunkClaiming ("bext", 0x7ffffff0, std::string (16, 'x')) +
                 chunk ("data", pcm));
}

// The left channel as the framework's WAV reader gives it.
std::vector<float> readByFramework (const std::string& bytes)
{
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (bytes.data(), bytes.size(), false), true));
    if (reader == nullptr)
        return {};
    const auto n = static_cast<int> (reader->lengthInSamples);
    juce::AudioBuffer<float> buffer (1, n);
    buffer.clear();
    reader->read (&buffer, 0, n, 0, true, false);
    return {buffer.getReadPointer (0), buffer.getReadPointer (0) + n};
}

struct WavCase
{
    const char* name;
    std::string bytes;
};

class DpcmWavImport : public ::testing::Test
{
protected:
    juce::TemporaryFile tempDir;
    juce::File dir;

    void SetUp() override
    {
        dir = tempDir.getFile();
        ASSERT_TRUE (dir.createDirectory());
    }

    void TearDown() override { dir.deleteRecursively(); }

    juce::File write (const juce::String& name, const std::string& bytes)
    {
        auto file = dir.getChildFile (name + ".wav");
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }
};

TEST_F (DpcmWavImport, WellFormedFilesLoadAsTheFrameworkReadsThem)
{
    const std::string odd ("abc", 3);
    const auto stereo16 = samples (700, 2, 16, false);
    const auto rf64Chunks = chunk ("ds64", le64 (0) + le64 (stereo16.size()) + le64 (700) + le32 (0)) +
                            chunk ("fmt ", fmtBody (1, 2, 16)) + chunkClaiming ("data", 0xffffffff, stereo16);
    std::string rf64 = "RF64" + le32 (0xffffffff) + "WAVE" + rf64Chunks;
    rf64.replace (20, 8, le64 (rf64.size() - 8));

    const std::vector<WavCase> cases = {
        {"pcm8", riff (chunk ("fmt ", fmtBody (1, 1, 8)) + chunk ("data", samples (1001, 1, 8, false)))},
        {"pcm16 stereo", riff (fmtChunk (2) + dataChunk (1000, 2))},
        {"pcm24", riff (chunk ("fmt ", fmtBody (1, 1, 24)) + chunk ("data", samples (999, 1, 24, false)))},
        {"pcm32", riff (chunk ("fmt ", fmtBody (1, 3, 32)) + chunk ("data", samples (1000, 3, 32, false)))},
        {"float32", riff (chunk ("fmt ", fmtBody (3, 2, 32)) + chunk ("data", samples (1000, 2, 32, true)))},
        {"extensible pcm",
         riff (chunk ("fmt ", extensibleFmtBody (1, 2, 24)) + chunk ("data", samples (800, 2, 24, false)))},
        {"extensible float",
         riff (chunk ("fmt ", extensibleFmtBody (3, 1, 32)) + chunk ("data", samples (800, 1, 32, true)))},
        {"chunks around and odd sizes padded",
         riff (chunk ("JUNK", odd) + fmtChunk() + chunk ("LIST", "INFOISFT" + le32 (5) + "tool\0\0"s) +
               chunk ("bext", std::string (603, 'b')) + dataChunk() + chunk ("smpl", std::string (9, 's')))},
        {"odd data last without its pad byte",
         riff (chunk ("fmt ", fmtBody (1, 1, 8)) + chunk ("data", samples (333, 1, 8, false), false))},
        {"bytes past the RIFF size", riff (fmtChunk() + dataChunk()) + std::string (1000, '\x7f')},
        {"frame cut short at the end", riff (fmtChunk (2) + chunk ("data", samples (500, 2, 16, false) + "xy"))},
        {"rf64", rf64},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto expected = readByFramework (c.bytes);
        ASSERT_FALSE (expected.empty());

        const auto fromMemory = vesk::WavSampleReader::readFirstChannel (c.bytes.data(), c.bytes.size(),
                                                                         vesk::DpcmSampleManager::maxWavSamples);
        ASSERT_TRUE (fromMemory.has_value());
        ASSERT_EQ (fromMemory->size(), expected.size());
        EXPECT_EQ (std::memcmp (fromMemory->data(), expected.data(), expected.size() * sizeof (float)), 0);

        vesk::DpcmSampleManager manager;
        const int index = manager.loadFromFile (write (c.name, c.bytes));
        ASSERT_EQ (index, 4);
        EXPECT_EQ (manager.getSample (index),
                   vesk::DpcmSampleManager::wavToDpcm (expected.data(), static_cast<int> (expected.size())));
    }
}

TEST_F (DpcmWavImport, FilesWhoseChunksLieAreRefusedWithinBoundedMemory)
{
    const auto fmt = fmtChunk();
    const auto data = dataChunk();
    std::string flood;
    for (int i = 0; i < 5000; ++i)
        flood += chunk ("junk", "jj");
    std::string rf64 = "RF64" + le32 (0xffffffff) + "WAVE" +
                       chunk ("ds64", le64 (0) + le64 (1ull << 62) + le64 (0) + le32 (0)) + fmt +
                       chunkClaiming ("data", 0xffffffff, samples (100, 1, 16, false));
    rf64.replace (20, 8, le64 (rf64.size() - 8));

    const std::vector<WavCase> cases = {
        {"huge bext", hugeBextWav()},
        {"huge LIST", riff (fmt + chunkClaiming ("LIST", 0x7ffffff0, "INFO") + data)},
        {"huge LIST after the data", riff (fmt + data + chunkClaiming ("LIST", 0x7ffffff0, "adtl"))},
        {"huge smpl", riff (fmt + chunkClaiming ("smpl", 0x7ffffff0, std::string (64, 's')) + data)},
        {"huge cue", riff (fmt + chunkClaiming ("cue ", 0x7ffffff0, std::string (64, 'c')) + data)},
        {"huge iXML", riff (fmt + chunkClaiming ("iXML", 0x7ffffff0, "<x/>") + data)},
        {"data larger than the file", riff (fmt + chunkClaiming ("data", 4000, samples (1000, 1, 16, false)))},
        {"data of 4 GB", riff (fmt + chunkClaiming ("data", 0xffffffff, samples (1000, 1, 16, false)))},
        {"huge fmt", riff (chunkClaiming ("fmt ", 0x7ffffff0, fmtBody (1, 1, 16)) + data)},
        {"odd chunk without its pad byte", riff (chunk ("JUNK", "abc", false) + fmt + data)},
        {"chunk count flood", riff (flood + fmt + data)},
        {"no fmt", riff (data)},
        {"no data", riff (fmt + chunk ("LIST", "INFO"))},
        {"fmt too short", riff (chunk ("fmt ", fmtBody (1, 1, 16).substr (0, 14)) + data)},
        {"data before fmt", riff (data + fmt)},
        {"two fmt chunks", riff (fmt + chunk ("fmt ", fmtBody (1, 2, 16)) + data)},
        {"two data chunks", riff (fmt + data + data)},
        {"block alignment disagrees", riff (chunk ("fmt ", fmtBody (1, 1, 16, 4000)) + data)},
        {"no channels", riff (chunk ("fmt ", fmtBody (1, 0, 16)) + data)},
        {"12-bit samples", riff (chunk ("fmt ", fmtBody (1, 1, 12, 2)) + data)},
        {"compressed samples", riff (chunk ("fmt ", fmtBody (2, 1, 16)) + data)},
        {"RIFF size before the chunks", "RIFF" + le32 (4) + "WAVE" + fmt + data},
        {"not WAVE", "RIFF" + le32 (static_cast<uint32_t> (fmt.size() + data.size() + 4)) + "AVI " + fmt + data},
        {"rf64 data of 4 EB", rf64},
    };

    std::vector<juce::File> files;
    for (const auto& c : cases)
        files.push_back (write (c.name, c.bytes));

    // In a child whose address space may grow by 64 MB at most, so that a reader trusting a size
    // fails the test instead of taking the machine's memory; its exit code names the first case
    // that loaded (case number + 1) or 0 when every one was refused.
    testsupport::ForkedChild child (
        [&files]
        {
#if !defined(__SANITIZE_ADDRESS__)
            testsupport::limitAddressSpaceGrowth (64u << 20);
#endif
            vesk::DpcmSampleManager manager;
            for (size_t i = 0; i < files.size(); ++i)
                if (manager.loadFromFile (files[i]) != -1 || manager.count.load() != 0 ||
                    manager.generation.load() != 0)
                    return static_cast<int> (i) + 1;
            return 0;
        });
    ASSERT_TRUE (child.started());
    const auto exit = child.waitForExit();
    ASSERT_TRUE (exit.has_value()) << "the child died loading the files";
    EXPECT_EQ (*exit, 0) << "loaded: " << cases[static_cast<size_t> (std::max (*exit, 1) - 1)].name;
}

} // namespace
