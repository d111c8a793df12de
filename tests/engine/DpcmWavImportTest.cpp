// WAV files picked as user DPCM samples: well-formed ones, and the everyday damage other audio tools
// read (a recording cut short, sizes left open by a writer on a pipe, a RIFF size that disagrees with
// the file), load as the framework's WAV reader reads the samples they hold; files whose chunks lie
// about their sizes in other ways are refused without the memory they claim.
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

// The first frames of the left channel as the framework's WAV reader gives them, all it has when
// frames is negative; empty when it makes no reader or has fewer.
std::vector<float> readByFramework (const std::string& bytes, int frames = -1)
{
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (bytes.data(), bytes.size(), false), true));
    if (reader == nullptr || reader->lengthInSamples < frames)
        return {};
    const auto n = frames < 0 ? static_cast<int> (reader->lengthInSamples) : frames;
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

// A file that loads: the frames it holds (-1: all the framework's reader gives) and, for a shape
// the framework's reader can't read, the same samples in a file it reads.
struct ReadableWav
{
    const char* name;
    std::string bytes;
    int frames = -1;
    std::string reference = {};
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

    // Reads each file as a fresh user sample, in a child whose address space may grow by 64 MB at
    // most, so that a reader trusting a size fails the test instead of taking the machine's memory.
    // Expects each to load or each to be refused; returns the first case that did otherwise, or
    // an empty text.
    template <typename Case> std::string firstOtherOutcome (const std::vector<Case>& cases, bool loads)
    {
        std::vector<juce::File> files;
        for (const auto& c : cases)
            files.push_back (write (c.name, c.bytes));

        // The child's exit code names the first such case (case number + 1), or is 0.
        testsupport::ForkedChild child (
            [&files, loads]
            {
#if !defined(__SANITIZE_ADDRESS__)
                testsupport::limitAddressSpaceGrowth (64u << 20);
#endif
                for (size_t i = 0; i < files.size(); ++i)
                {
                    vesk::DpcmSampleManager manager;
                    const bool loaded = manager.loadFromFile (files[i]) != -1;
                    const bool unchanged = manager.count.load() == 0 && manager.generation.load() == 0;
                    if (loaded != loads || (!loads && !unchanged))
                        return static_cast<int> (i) + 1;
                }
                return 0;
            });
        if (!child.started())
            return "no child";
        const auto exit = child.waitForExit();
        if (!exit.has_value())
            return "the child died reading the files";
        return *exit == 0 ? std::string() : cases[static_cast<size_t> (*exit - 1)].name;
    }

    // Read from memory and loaded from a file, the case gives the frames it holds, each as the
    // framework's reader gives it.
    void expectLoadsAsTheFrameworkReads (const ReadableWav& c)
    {
        SCOPED_TRACE (c.name);
        const auto expected = readByFramework (c.reference.empty() ? c.bytes : c.reference, c.frames);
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
};

TEST_F (DpcmWavImport, WellFormedFilesLoadAsTheFrameworkReadsThem)
{
    const std::string odd ("abc", 3);
    const auto stereo16 = samples (700, 2, 16, false);
    const auto rf64Chunks = chunk ("ds64", le64 (0) + le64 (stereo16.size()) + le64 (700) + le32 (0)) +
                            chunk ("fmt ", fmtBody (1, 2, 16)) + chunkClaiming ("data", 0xffffffff, stereo16);
    std::string rf64 = "RF64" + le32 (0xffffffff) + "WAVE" + rf64Chunks;
    rf64.replace (20, 8, le64 (rf64.size() - 8));

    const std::vector<ReadableWav> cases = {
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
        expectLoadsAsTheFrameworkReads (c);
}

// What other audio tools read, read up to the end of what the file holds, whole frames only: a
// "data" chunk that runs past the end of the file or claims 0xFFFFFFFF, a RIFF size that disagrees
// with the file, a damaged chunk after a complete "data" chunk, an extensible format whose
// extension claims no size. Still within bounded memory.
TEST_F (DpcmWavImport, FilesOtherToolsOpenLoadUpToTheEndOfWhatTheyHold)
{
    const auto fmt = fmtChunk();
    const auto data = dataChunk();
    const auto plain = riff (fmt + data);
    const auto withRiffSize = [] (std::string bytes, uint32_t size) { return bytes.replace (4, 4, le32 (size)); };
    const auto pipe = [] (const std::string& fmtPart, const std::string& pcm)
    { return "RIFF" + le32 (0xffffffff) + "WAVE" + fmtPart + chunkClaiming ("data", 0xffffffff, pcm); };

    const auto cutStereo = riff (fmtChunk (2) + dataChunk (2000, 2));
    const auto cut24 =
        riff (chunk ("fmt ", extensibleFmtBody (1, 1, 24)) + chunk ("data", samples (3000, 1, 24, false)));
    auto extensibleNoSize = extensibleFmtBody (1, 2, 16);
    extensibleNoSize.replace (16, 2, le16 (0));
    const auto smplAfter = riff (fmt + data + chunk ("smpl", std::string (60, 's')));

    const auto stereo16 = samples (2000, 2, 16, false);
    std::string rf64 = "RF64" + le32 (0xffffffff) + "WAVE" +
                       chunk ("ds64", le64 (0) + le64 (stereo16.size()) + le64 (2000) + le32 (0)) +
                       chunk ("fmt ", fmtBody (1, 2, 16)) + chunkClaiming ("data", 0xffffffff, stereo16);
    rf64.replace (20, 8, le64 (rf64.size() - 8));
    std::string rf64Huge = "RF64" + le32 (0xffffffff) + "WAVE" +
                           chunk ("ds64", le64 (0) + le64 (1ull << 62) + le64 (0) + le32 (0)) + fmt +
                           chunkClaiming ("data", 0xffffffff, samples (100, 1, 16, false));
    rf64Huge.replace (20, 8, le64 (rf64Huge.size() - 8));

    const std::vector<ReadableWav> cases = {
        {"recording cut short mid-frame", cutStereo.substr (0, 44 + 1234 * 4 + 3), 1234},
        {"24-bit extensible recording cut short", cut24.substr (0, 68 + 777 * 3 + 1), 777},
        {"rf64 recording cut short", rf64.substr (0, rf64.size() - stereo16.size() + 499 * 4 + 3), 499},
        {"data larger than the file", riff (fmt + chunkClaiming ("data", 4000, samples (1000, 1, 16, false))), 1000},
        {"data of 4 GB", riff (fmt + chunkClaiming ("data", 0xffffffff, samples (1000, 1, 16, false))), 1000},
        {"written to a pipe", pipe (fmt, samples (1500, 1, 16, false)), 1500},
        {"float stereo written to a pipe", pipe (chunk ("fmt ", fmtBody (3, 2, 32)), samples (1500, 2, 32, true)),
         1500},
        {"written to a pipe, longer than a sample",
         pipe (chunk ("fmt ", fmtBody (1, 1, 8)), samples (600000, 1, 8, false)),
         vesk::DpcmSampleManager::maxWavSamples},
        {"rf64 data of 4 EB", rf64Huge, 100},
        {"RIFF size a few bytes short", withRiffSize (plain, static_cast<uint32_t> (plain.size() - 8 - 6)), 1000},
        {"RIFF size larger than the file", withRiffSize (plain, static_cast<uint32_t> (plain.size() + 100000)), 1000},
        {"RIFF size before the chunks", withRiffSize (plain, 4), 1000, plain},
        {"extensible with no extension size",
         riff (chunk ("fmt ", extensibleNoSize) + chunk ("data", samples (800, 2, 16, false))), 800},
        {"damaged chunk after the data", riff (fmt + data + chunkClaiming ("LIST", 0x7ffffff0, "adtl")), 1000, plain},
        {"chunk after the data cut short", smplAfter.substr (0, smplAfter.size() - 20), 1000},
        {"zeros after the data", riff (fmt + data + std::string (20000, '\0')), 1000},
    };

    for (const auto& c : cases)
        expectLoadsAsTheFrameworkReads (c);
    EXPECT_EQ (firstOtherOutcome (cases, true), "");
}

TEST_F (DpcmWavImport, FilesWhoseChunksLieAreRefusedWithinBoundedMemory)
{
    const auto fmt = fmtChunk();
    const auto data = dataChunk();
    std::string flood;
    for (int i = 0; i < 5000; ++i)
        flood += chunk ("junk", "jj");
    const auto bextBeforeData = riff (fmt + chunk ("bext", std::string (603, 'b')) + data);
    const auto fewBytesOfData = riff (fmt + chunkClaiming ("data", 2000, "\x01"));

    const std::vector<WavCase> cases = {
        {"huge bext", hugeBextWav()},
        {"huge LIST", riff (fmt + chunkClaiming ("LIST", 0x7ffffff0, "INFO") + data)},
        {"huge smpl", riff (fmt + chunkClaiming ("smpl", 0x7ffffff0, std::string (64, 's')) + data)},
        {"huge cue", riff (fmt + chunkClaiming ("cue ", 0x7ffffff0, std::string (64, 'c')) + data)},
        {"huge iXML", riff (fmt + chunkClaiming ("iXML", 0x7ffffff0, "<x/>") + data)},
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
        {"not WAVE", "RIFF" + le32 (static_cast<uint32_t> (fmt.size() + data.size() + 4)) + "AVI " + fmt + data},
        {"cut short before the data", bextBeforeData.substr (0, 12 + fmt.size() + 100)},
        {"cut short before the first whole frame", fewBytesOfData},
    };

    EXPECT_EQ (firstOtherOutcome (cases, false), "");
}

} // namespace
