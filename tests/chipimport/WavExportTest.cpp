/*
 * Tests renderPatchToWav, which plays one held note on a new processor loaded with the live
 * processor's state and writes the result as a 16-bit stereo 48 kHz WAV in the export directory,
 * trimmed to the last audible frame. ScriptedProcessor outputs a given function of the frame index
 * and writes what the renderer does to it into a Log: the note events with their block numbers,
 * the block count, the received state and the prepare settings. WavExportTest::render connects a
 * silent live processor and a scripted one to the renderer and keeps the returned status. The
 * tests check lengths, file names, replacement and failure, and the last fixture renders the real
 * BrennikProcessor with HOME pointed at a temporary folder.
 */
#include "chipimport/WavExport.h"

#include "ExportTestSupport.h"
#include "processor/BrennikProcessor.h"
#include "support/ParameterTreeHost.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <functional>

namespace vesk
{
namespace
{

// A processor whose output is a function of the frame index and the note events it was given.
class ScriptedProcessor : public ::testsupport::ParameterTreeHost
{
public:
    struct Log
    {
        int blocks = 0;
        // The block counter at the time the event arrived, plus the message with its in-block
        // timestamp.
        std::vector<std::pair<int, juce::MidiMessage>> events; // block index and message
        juce::MemoryBlock stateReceived;
        double preparedRate = 0.0;
        int preparedBlock = 0;
        bool released = false;
    };

    using Signal = std::function<float (juce::int64 frame)>;

    // The log belongs to the caller and must outlive the processor.
    ScriptedProcessor (Signal s, Log& l)
        : signal (std::move (s))
        , log (l)
    {
    }

    void prepareToPlay (double rate, int block) override
    {
        log.preparedRate = rate;
        log.preparedBlock = block;
    }
    void releaseResources() override { log.released = true; }
    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        // Events are recorded before the block is filled, so the block number they get is the one
        // they were delivered with.
        for (const auto m : midi)
            log.events.emplace_back (log.blocks, m.getMessage());
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // frame keeps counting across blocks, so the signal sees the absolute frame index; the
            // right channel is the negated left.
            const float v = signal (frame++);
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, -v);
        }
        ++log.blocks;
    }
    // A fixed 10-byte state, so a test can see it arrive at the rendering processor through
    // setStateInformation.
    void getStateInformation (juce::MemoryBlock& dest) override { dest.append ("live-state", 10); }
    void setStateInformation (const void* data, int size) override { log.stateReceived = {data, (size_t)size}; }

private:
    Signal signal;
    Log& log;
    juce::int64 frame = 0;
};

struct WavInfo
{
    double rate = 0.0;
    unsigned int channels = 0;
    unsigned int bits = 0;
    juce::int64 frames = 0;
    float firstLeft = 0.0f;
};

// A missing or unreadable file leaves every field zero, so the checks that follow fail instead of
// crashing.
WavInfo readWav (const juce::File& file)
{
    WavInfo info;
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return info;
    info = {reader->sampleRate, reader->numChannels, reader->bitsPerSample, reader->lengthInSamples, 0.0f};
    juce::AudioBuffer<float> b (2, 1);
    // Reads only frame 0 of both channels into a 2 × 1 buffer, for firstLeft.
    reader->read (&b, 0, 1, 0, true, true);
    info.firstLeft = b.getSample (0, 0);
    return info;
}

class WavExportTest : public test::ExportFixture
{
protected:
    juce::File render (ScriptedProcessor::Signal signal, const juce::String& name = "Take")
    {
        // Cleared so each render's counts and events start from nothing.
        log = {};
        // The live processor only provides "live-state"; its own output is never used.
        ScriptedProcessor live ([] (juce::int64) { return 0.0f; }, liveLog);
        return renderPatchToWav (
            live, [&] { return std::make_unique<ScriptedProcessor> (signal, log); }, name, &status);
    }

    ScriptedProcessor::Log log, liveLog;
    ExportStatus status{};
};

TEST_F (WavExportTest, PlaysOneNoteOnAPrivateProcessorWithTheLiveState)
{
    // Frames 0-9599 are at 0.5; everything after is silent.
    const auto file = render ([] (juce::int64 f) { return f < 9600 ? 0.5f : 0.0f; });
    ASSERT_TRUE (file.existsAsFile());

    EXPECT_EQ (juce::String::fromUTF8 ((const char*)log.stateReceived.getData(), (int)log.stateReceived.getSize()),
               "live-state");
    // The renderer prepares at 48000 Hz with 512-frame blocks and does not release the processor
    // afterwards.
    EXPECT_EQ (log.preparedRate, 48000.0);
    EXPECT_EQ (log.preparedBlock, 512);
    EXPECT_FALSE (log.released);

    ASSERT_EQ (log.events.size(), 2u);
    const auto& [onBlock, on] = log.events[0];
    EXPECT_EQ (onBlock, 0);
    EXPECT_TRUE (on.isNoteOn());
    EXPECT_EQ (on.getChannel(), 1);
    EXPECT_EQ (on.getNoteNumber(), 72);
    // The note is 72 on MIDI channel 1 at velocity 114, and both messages come at the start of
    // their blocks.
    EXPECT_EQ (on.getVelocity(), 114);
    EXPECT_EQ (on.getTimeStamp(), 0.0);
    const auto& [offBlock, off] = log.events[1];
    EXPECT_TRUE (off.isNoteOff());
    EXPECT_EQ (off.getNoteNumber(), 72);
    EXPECT_EQ (off.getTimeStamp(), 0.0);

    // The sound ends inside block 18; 29 silent blocks close the hold phase, 29 more the release.
    EXPECT_EQ (offBlock, 48);
    EXPECT_EQ (log.blocks, 48 + 1 + 29);

    const auto info = readWav (file);
    EXPECT_EQ (info.rate, 48000.0);
    EXPECT_EQ (info.channels, 2u);
    EXPECT_EQ (info.bits, 16u);
    // 9600 audible frames plus a 2400-frame tail: the last audible index plus 2401.
    EXPECT_EQ (info.frames, 9599 + 2401);
    EXPECT_NEAR (info.firstLeft, 0.5f, 1e-3f);
    EXPECT_EQ (status, ExportStatus::written);
}

TEST_F (WavExportTest, LengthFollowsTheLastAudibleFrame)
{
    struct Case
    {
        juce::int64 lastAudible;
        juce::int64 expectedFrames; // 0: no file
    };
    // 0.0005 counts as silence and 0.01 as sound. A last audible frame at 481 gives 481 + 2401
    // frames, while 480 or earlier gives no file.
    const Case cases[] = {{10000, 12401}, {481, 2882}, {480, 0}, {0, 0}};
    for (auto c : cases)
    {
        const auto file = render ([c] (juce::int64 f) { return f == c.lastAudible ? 0.01f : 0.0005f; });
        if (c.expectedFrames == 0)
        {
            EXPECT_EQ (file, juce::File()) << c.lastAudible;
            EXPECT_EQ (status, ExportStatus::nothingToWrite);
        }
        else
        {
            EXPECT_EQ (readWav (file).frames, c.expectedFrames) << c.lastAudible;
        }
    }
}

TEST_F (WavExportTest, SilentPatchWritesNothingAndLeavesAnOlderFile)
{
    const auto older = render ([] (juce::int64 f) { return f < 2000 ? 0.5f : 0.0f; }, "Same");
    ASSERT_TRUE (older.existsAsFile());
    const auto olderSize = older.getSize();

    EXPECT_EQ (render ([] (juce::int64) { return 0.0f; }, "Same"), juce::File());
    EXPECT_EQ (status, ExportStatus::nothingToWrite);
    // 29 silent blocks before the note-off, its block, then 29 more.
    EXPECT_EQ (log.blocks, 29 + 1 + 29);
    // The older file with the same name is left as it was.
    EXPECT_EQ (older.getSize(), olderSize);
}

TEST_F (WavExportTest, DroneFillsTheWholeBuffer)
{
    const auto file = render ([] (juce::int64 f) { return (f & 1) != 0 ? 0.25f : -0.25f; });
    // Never silent, so the note-off comes at block 141 and the render stops after 470 blocks. The
    // file holds 240512 frames, which is 240000 plus one 512-frame block.
    EXPECT_EQ (log.blocks, 141 + 1 + 328);
    EXPECT_EQ (log.events[1].first, 141);
    EXPECT_EQ (readWav (file).frames, 240512);
}

TEST_F (WavExportTest, NamesAndReplacement)
{
    auto shortSound = [] (juce::int64 f) { return f < 1000 ? 0.5f : 0.0f; };
    auto longSound = [] (juce::int64 f) { return f < 20000 ? 0.5f : 0.0f; };

    // An empty name falls back to "Brennik SFX", and a slash is removed, not replaced.
    EXPECT_EQ (render (shortSound, {}).getFileName(), "Brennik SFX.wav");
    const auto slashed = render (shortSound, "Kick/Snare");
    EXPECT_EQ (slashed.getFileName(), "KickSnare.wav");
    EXPECT_EQ (slashed.getParentDirectory(), exportDirectory());

    const auto first = render (longSound, "Twice");
    const auto second = render (shortSound, "Twice");
    EXPECT_EQ (first, second);
    // The second, shorter render replaces the first file under the same name.
    EXPECT_EQ (readWav (second).frames, 999 + 2401);
}

// Well-formed UTF-8 without control characters: shortest forms only, no UTF-16 halves, nothing past
// U+10FFFF, nothing below U+0020 and nothing from U+007F to U+009F.
bool isPlainUtf8 (const std::string& s)
{
    for (size_t i = 0; i < s.size();)
    {
        const auto lead = (unsigned char)s[i];
        // Lead bytes 0x80-0xC1 and 0xF5 or above give length 0 and are rejected.
        const size_t length = lead < 0x80                   ? 1
                              : lead >= 0xc2 && lead < 0xe0 ? 2
                              : lead >= 0xe0 && lead < 0xf0 ? 3
                              : lead >= 0xf0 && lead < 0xf5 ? 4
                                                            : 0;
        if (length == 0 || i + length > s.size())
            return false;
        // Keeps the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07 for four;
        // C3 A9 builds 0x03 << 6 | 0x29 = 0xE9.
        juce::uint32 c = length == 1 ? lead : lead & (0x7fu >> length);
        for (size_t k = 1; k < length; ++k)
        {
            const auto next = (unsigned char)s[i + k];
            if ((next & 0xc0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3fu);
        }
        const juce::uint32 shortest[] = {0, 0, 0x80, 0x800, 0x10000};
        // The shortest table rejects overlong forms, such as E0 80 80 building 0, which is below
        // 0x800.
        if (c < shortest[length] || (c >= 0xd800 && c < 0xe000) || c > 0x10ffff || c < 0x20 || (c >= 0x7f && c < 0xa0))
            return false;
        i += length;
    }
    return true;
}

juce::String repeated (juce::juce_wchar c, int times)
{
    return juce::String::repeatedString (juce::String::charToString (c), times);
}

TEST_F (WavExportTest, EveryNameGivesAWrittenFileWithAPlainName)
{
    auto sound = [] (juce::int64 f) { return f < 1000 ? 0.5f : 0.0f; };
    const auto cjk = [] (int n) { return repeated (0x97f3, n); };    // 3 bytes each
    const auto emoji = [] (int n) { return repeated (0x1f3b9, n); }; // 4 bytes each
    const auto ch = [] (juce::juce_wchar c) { return juce::String::charToString (c); };

    struct Case
    {
        juce::String label, name, fileName;
    };
    const Case cases[] = {
        {"ordinary", "Brennik Square Lead", "Brennik Square Lead.wav"},
        // 264 and 260 bytes with the extension; whole characters are kept up to 255.
        {"84 CJK", "Brennik " + cjk (84), "Brennik " + cjk (81) + ".wav"},
        {"62 emoji", "Brennik " + emoji (62), "Brennik " + emoji (60) + ".wav"},
        {"only illegal characters", "<>:|?*/\\\"", "Brennik SFX.wav"},
        {"prefix and illegal characters", "Brennik <>:|?*/", "Brennik.wav"},
        {"newline", "Brennik Bass\nLead", "Brennik Bass Lead.wav"},
        {"only control characters", "\r\n\t" + ch (0x85), "Brennik SFX.wav"},
        {"C1 and separators", "Brennik A" + ch (0x85) + "B" + ch (0x2028) + "C", "Brennik A B C.wav"},
        {"direction override", "Brennik " + ch (0x202e) + "vaw.exe", "Brennik vaw.exe.wav"},
        {"half of a UTF-16 pair", "Brennik A" + ch (0xd83c) + "B", "Brennik AB.wav"},
        // An accent at the cut goes with its letter, and a joined emoji is kept whole or not at all.
        {"accent at the cut", "Brennik " + juce::String::repeatedString ("x", 242) + "e" + ch (0x301),
         "Brennik " + juce::String::repeatedString ("x", 242) + ".wav"},
        {"joined emoji at the cut", "Brennik " + emoji (59) + ch (0x1f469) + ch (0x200d) + ch (0x1f4bb),
         "Brennik " + emoji (59) + ".wav"},
        {"flag at the cut", "Brennik " + juce::String::repeatedString ("x", 239) + ch (0x1f1f3) + ch (0x1f1f4),
         "Brennik " + juce::String::repeatedString ("x", 239) + ".wav"},
    };
    for (const auto& c : cases)
    {
        const auto file = render (sound, c.name);
        EXPECT_EQ (status, ExportStatus::written) << c.label;
        EXPECT_TRUE (file.existsAsFile()) << c.label;
        EXPECT_EQ (file.getParentDirectory().getFullPathName(), exportDirectory().getFullPathName()) << c.label;

        const auto bytes = file.getFileName().toStdString();
        EXPECT_LE (bytes.size(), 255u) << c.label;
        EXPECT_TRUE (isPlainUtf8 (bytes)) << c.label;
        EXPECT_EQ (file.getFileName(), c.fileName) << c.label;
    }
}

TEST_F (WavExportTest, AStaleFileThatCannotBeRemovedIsAWriteFailure)
{
    // A directory named Stuck.wav, with a file inside it, takes the target name, so the old entry
    // cannot be removed.
    ASSERT_TRUE (exportDirectory().getChildFile ("Stuck.wav").getChildFile ("inside").create().wasOk());
    EXPECT_EQ (render ([] (juce::int64 f) { return f < 2000 ? 0.5f : 0.0f; }, "Stuck"), juce::File());
    EXPECT_EQ (status, ExportStatus::writeFailed);
}

// The real processor, with its preset library kept in a temporary home folder.
class WavExportProcessorTest : public test::ExportFixture
{
protected:
    // The preset library is placed under HOME, so it is redirected to a temporary folder for the
    // test's lifetime and set back in the destructor.
    WavExportProcessorTest()
        : home (temp.root.getChildFile ("home"))
    {
        home.createDirectory();
        if (const char* old = std::getenv ("HOME"))
            previousHome = old;
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~WavExportProcessorTest() override { ::setenv ("HOME", previousHome.toRawUTF8(), 1); }

    // Converts a plain value to the parameter's 0..1 range; if the id is missing, the ASSERT ends
    // only this helper.
    static void setPlain (BrennikProcessor& p, const juce::String& id, float value)
    {
        auto* param = p.apvts.getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    juce::File home;
    juce::String previousHome;
};

TEST_F (WavExportProcessorTest, RendersTheCurrentPatch)
{
    BrennikProcessor live;
    ExportStatus status{};
    const auto file = renderPatchToWav (live, "Patch", &status);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (status, ExportStatus::written);
    const auto info = readWav (file);
    EXPECT_EQ (info.channels, 2u);
    // The real patch must sound past the 480-frame limit and stay within the 240512-frame cap.
    EXPECT_GT (info.frames, 480 + 2400);
    EXPECT_LE (info.frames, 240512);

    // With master volume at 0 the render is silent, so nothing is written and the file from the
    // first render remains.
    setPlain (live, "masterVolume", 0.0f);
    EXPECT_EQ (renderPatchToWav (live, "Patch", &status), juce::File());
    EXPECT_EQ (status, ExportStatus::nothingToWrite);
    EXPECT_TRUE (file.existsAsFile());
}

} // namespace
} // namespace vesk
