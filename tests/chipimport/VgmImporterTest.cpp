/*
 * Exercises VgmImporter on VGM logs and NSF modules built in memory and written to a temporary
 * folder, then on its saving of ticked instruments into a PresetManager library. Vgm assembles a
 * log from chained 2A03 register writes and frame waits, and nsfModule wraps small INIT and PLAY
 * routines in a one-bank module. Each test saves the bytes under a chosen file name and scans
 * them, checking the derived name, category, rate and instruments, or the exact failure text. The
 * save tests build a Scan by hand and read the written preset XML back.
 */
#include "chipimport/VgmImporter.h"

#include "chipimport/VgmInstrumentExtractor.h"
#include "presets/PresetManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace vesk
{
namespace
{
using Bytes = std::vector<uint8_t>;

// Stores v little-endian over four existing bytes, so 0x171 becomes 71 01 00 00; it never grows
// the vector, so at + 4 must not exceed b.size().
void put32 (Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + (size_t)i] = (uint8_t)(v >> (8 * i));
}

// A version 1.71 VGM log with the data at 0xC0: 2A03 writes and waits, and a GD3 tag when names are given.
struct Vgm
{
    // The NTSC 2A03 clock, written into the header; tests set it to 0 to act as a log without a
    // 2A03 clock.
    uint32_t clock = 1789773;
    // A rate of 0 leaves the header's rate field empty, and the scan then reports 60.
    uint32_t rate = 0;
    // Command bytes in order, copied to offset 0xC0 by build().
    Bytes data;
    // Written in order as GD3 strings, so the third entry is the game name.
    std::vector<juce::String> gd3; // track, track (jp), game, ...

    // Appends one three-byte command (0xB4, register, value), keeping only the low eight bits of
    // each argument.
    Vgm& write (int reg, int value)
    {
        data.insert (data.end(), {0xB4, (uint8_t)reg, (uint8_t)value});
        return *this;
    }
    // Appends n single-byte waits, one per frame of the log.
    Vgm& frames (int n)
    {
        data.insert (data.end(), (size_t)n, 0x62);
        return *this;
    }
    // A steady pulse-1 note of `length` frames, then silence.
    Vgm& note (int control, int timer, int length)
    {
        // The 11-bit timer splits across registers 2 and 3, so 0x1FD writes 0xFD and 0x01; the
        // note becomes four writes in all with the silencing write below.
        write (0, control).write (2, timer & 0xFF).write (3, timer >> 8).frames (length);
        // Writing 0x30 ends the note, and the two trailing frames keep the silence inside the log
        // before the end byte.
        return write (0, 0x30).frames (2);
    }

    Bytes build() const
    {
        // The header is zero-filled, so every field not set below reads as 0.
        Bytes b (0xC0 + data.size(), 0);
        b[0] = 'V', b[1] = 'g', b[2] = 'm', b[3] = ' ';
        put32 (b, 0x08, 0x171);
        put32 (b, 0x24, rate);
        // The data offset is stored relative to its own field: 0x34 + 0x8C lands on 0xC0.
        put32 (b, 0x34, 0xC0 - 0x34);
        put32 (b, 0x84, clock);
        std::copy (data.begin(), data.end(), b.begin() + 0xC0);
        // The end-of-data byte follows the commands, so any GD3 tag starts after it.
        b.push_back (0x66);
        // Without names no tag is written and the header's tag offset stays 0.
        if (!gd3.empty())
        {
            // The tag offset is also relative to its field, pointing at the current end where the
            // tag is appended.
            put32 (b, 0x14, (uint32_t)(b.size() - 0x14));
            Bytes text;
            for (const auto& s : gd3)
            {
                // Each string is stored as UTF-16 code units, low byte first.
                for (auto p = s.toUTF16(); !p.isEmpty();)
                {
                    const auto unit = (uint16_t)*p.getAddress();
                    ++p;
                    text.push_back ((uint8_t)unit);
                    text.push_back ((uint8_t)(unit >> 8));
                }
                // Two zero bytes end each string, including empty ones, so an empty track name
                // still takes its slot.
                text.insert (text.end(), {0, 0});
            }
            // Tag header: the magic, the version bytes and a four-byte length left at 0 until the
            // text size is known.
            Bytes tag{'G', 'd', '3', ' ', 0, 1, 0, 0, 0, 0, 0, 0};
            put32 (tag, 8, (uint32_t)text.size());
            b.insert (b.end(), tag.begin(), tag.end());
            b.insert (b.end(), text.begin(), text.end());
        }
        return b;
    }
};

// A one-bank NSF module: INIT at $8000 and PLAY at $8010.
Bytes nsfModule (int songs, std::vector<uint8_t> init, std::vector<uint8_t> play, uint8_t expansion = 0,
                 const char* title = "Test Song")
{
    // The header is 128 zero bytes, so the fields not set here read as 0.
    Bytes b (128, 0);
    b[0] = 'N', b[1] = 'E', b[2] = 'S', b[3] = 'M', b[4] = 0x1A, b[5] = 1;
    b[6] = (uint8_t)songs, b[7] = 1;
    b[0x09] = 0x80, b[0x0B] = 0x80, b[0x0C] = 0x10, b[0x0D] = 0x80;
    // The title field holds at most 32 bytes; a longer title is cut off and a 32-byte one has no
    // terminator.
    for (size_t i = 0; title[i] != 0 && i < 32; ++i)
        b[0x0E + i] = (uint8_t)title[i];
    b[0x6E] = 0x1F, b[0x6F] = 0x41; // 16,671 us: 60 Hz
    b[0x7B] = expansion;
    // The 32-byte program is pre-filled with one repeated byte, so bytes that init and play don't
    // cover keep that fill; each routine must fit in 16 bytes.
    Bytes program (0x20, 0x60);
    std::copy (init.begin(), init.end(), program.begin());
    std::copy (play.begin(), play.end(), program.begin() + 0x10);
    b.insert (b.end(), program.begin(), program.end());
    return b;
}

// INIT: a pulse-1 note at duty 2 with volume 2 x song.
const std::vector<uint8_t> songVolumeInit{0x0A, 0x09, 0xB0, 0x8D, 0x00, 0x40, 0xA9, 0xFD, 0x8D,
                                          0x02, 0x40, 0xA9, 0x00, 0x8D, 0x03, 0x40, 0x60};

class VgmImporterTest : public ::testing::Test
{
protected:
    // Each test gets its own fresh temporary directory, created from a unique temp-file name.
    VgmImporterTest()
        : folder (juce::File::createTempFile ("brennik-import"))
    {
        folder.createDirectory();
    }
    // Removes every saved file, and any preset library a derived fixture put inside.
    ~VgmImporterTest() override { folder.deleteRecursively(); }

    juce::File save (const juce::String& name, const Bytes& bytes)
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    // Scans from disk, so file names matter to the result exactly as they would for a user's file.
    VgmImporter::Scan scan (const juce::String& fileName, const Bytes& bytes)
    {
        return VgmImporter::scanFile (save (fileName, bytes));
    }

    juce::File folder;
};

TEST_F (VgmImporterTest, VgmScanFindsInstrumentsAndCleansTheName)
{
    Vgm vgm;
    // The game string is preferred and cleaned to "Super Game"; the track name is not used.
    vgm.gd3 = {"Title Theme", "", "Super NES Game (Nintendo)"};
    // Two notes with different control values and timers give two instruments, the second named
    // with index 2.
    vgm.note (0xBF, 0x0FD, 10).note (0x7F, 0x1FD, 10);
    const auto s = scan ("game.vgm", vgm.build());

    ASSERT_TRUE (s.ok) << s.message;
    EXPECT_EQ (s.name, "Super Game");
    EXPECT_EQ (s.category, "VGM/Super Game");
    EXPECT_EQ (s.sourceFile, "game.vgm");
    EXPECT_TRUE (s.message.isEmpty());
    EXPECT_EQ (s.rate, 60);
    // A VGM scan reports a count of 0 here; NSF scans report a song-related count.
    EXPECT_EQ (s.count, 0);
    ASSERT_EQ (s.instruments.size(), 2u);
    EXPECT_EQ (s.instruments[1].name, "Pulse1 Tone 2");
}

TEST_F (VgmImporterTest, SongNames)
{
    struct Case
    {
        const char* game;
        const char* track;
        const char* file;
        juce::String expected;
    };
    // The name falls back from the cleaned game string to the file name without its extension,
    // then to "Untitled"; ':' and '/' become '-' and trailing dots and spaces go.
    const Case cases[] = {
        {"Konami", "Track Name", "my song.vgm", "my song"}, // the track name is not tried
        {"", "Intro: Part 1/2.", "a.vgm", "Intro- Part 1-2"},
        {"[ Famicom ]  Quest", "", "a.vgm", "Quest"},
        {"", "", "plain.vgz", "plain"},
        {"Tab\there", "", "a.vgm", "Tabhere"},
        {". .", "", "Real.vgm", "Real"}, // would name the import folder itself
        {"..", "", ". ..vgm", "Untitled"},
        {"", "", "...vgm", "Untitled"},
    };
    // Every case is also checked to give a category of "VGM/" plus the same name.
    for (const auto& c : cases)
    {
        Vgm vgm;
        vgm.gd3 = {c.track, "", c.game};
        vgm.note (0xBF, 0x0FD, 4);
        const auto s = scan (c.file, vgm.build());
        EXPECT_EQ (s.name, c.expected) << c.game << " / " << c.track << " / " << c.file;
        EXPECT_EQ (s.category, "VGM/" + c.expected);
    }

    Vgm longName;
    longName.gd3 = {"", "", juce::String::repeatedString ("abcd", 50)};
    longName.note (0xBF, 0x0FD, 4);
    // The 200-character game name is cut to 128 characters, which is 32 repeats of the four
    // letters.
    EXPECT_EQ (scan ("long.vgm", longName.build()).name, juce::String::repeatedString ("abcd", 32));
}

TEST_F (VgmImporterTest, VgmFailureMessages)
{
    // Ten bytes are too few for a VGM header, so parsing fails and the message quotes the path and
    // size.
    const auto junk = save ("junk.vgm", Bytes (10, 0x11));
    auto s = VgmImporter::scanFile (junk);
    EXPECT_FALSE (s.ok);
    EXPECT_EQ (s.message, "Failed to parse VGM file.\n\nFile: " + junk.getFullPathName() +
                              "\nSize: 10 bytes\n\nThe file may be corrupt or not a valid VGM/VGZ.");
    // The rate falls back to 60 even when parsing fails.
    EXPECT_EQ (s.rate, 60);

    // No 2A03 clock and a command other than a 2A03 write, so the file is reported as for another
    // chip.
    Vgm otherChip;
    otherChip.clock = 0;
    otherChip.data = {0x50, 0x12, 0x62};
    s = scan ("sn.vgm", otherChip.build());
    EXPECT_EQ (s.message, "No 2A03 APU data found.\n\nVGM version: 171\n2A03 clock: 0\nCommands: 1\n\n"
                          "This file may be for a different chip.");

    Vgm shortNotes;
    shortNotes.rate = 50;
    // The note lasts zero frames before silence, shorter than the two audible frames an instrument
    // needs.
    shortNotes.write (0, 0xBF).write (2, 0x40).write (3, 0).write (0, 0x30).frames (3);
    s = scan ("short.vgm", shortNotes.build());
    EXPECT_FALSE (s.ok);
    // One paragraph the message box wraps itself: no line break inside a sentence.
    EXPECT_EQ (s.message, "No usable instruments found.\n\nThe file contains 5 2A03 APU commands. Instruments are "
                          "captured from notes that are audible at note-on and sound for at least two frames "
                          "(about 33 ms).");
    // A failed scan still reports the header's rate.
    EXPECT_EQ (s.rate, 50);
    EXPECT_TRUE (s.instruments.empty());

    Vgm manyWrites; // a thousand writes that never sound
    for (int i = 0; i < 1000; ++i)
        manyWrites.write (0, 0x30);
    s = scan ("quiet.vgm", manyWrites.build());
    // A thousand silent writes give a count of 1,001 commands, shown with a thousands separator.
    EXPECT_TRUE (s.message.contains ("The file contains 1,001 2A03 APU commands.")) << s.message;
}

TEST_F (VgmImporterTest, LogWithoutClockIsReadAtTheNtscClock)
{
    Vgm vgm;
    vgm.clock = 0;
    vgm.note (0xBF, 0x0FD, 4);
    const auto s = scan ("noclock.vgm", vgm.build());
    ASSERT_TRUE (s.ok);
    // A zero clock is read as 1789773 Hz, so the pitch equals the one computed at that clock.
    EXPECT_FLOAT_EQ (s.instruments[0].basePitch, VgmInstrumentExtractor::timerToSemitone (0x0FD, 1789773, false));
}

TEST_F (VgmImporterTest, CompressedLogIsNamedAfterItsFile)
{
    Vgm vgm;
    vgm.note (0xBF, 0x0FD, 4);
    const auto plain = vgm.build();
    juce::MemoryOutputStream packed;
    {
        // Stored without compression: a file under 64 bytes is refused before it is unpacked.
        juce::GZIPCompressorOutputStream gz (packed, 0, juce::GZIPCompressorOutputStream::windowBitsGZIP);
        gz.write (plain.data(), plain.size());
    }
    const auto* bytes = static_cast<const uint8_t*> (packed.getData());
    // The .vgz name has its extension removed for the category just like .vgm.
    const auto s = scan ("Packed Tune.vgz", Bytes (bytes, bytes + packed.getDataSize()));
    ASSERT_TRUE (s.ok) << s.message;
    EXPECT_EQ (s.category, "VGM/Packed Tune");
}

TEST_F (VgmImporterTest, ContentDecidesTheFormat)
{
    Vgm vgm;
    vgm.note (0xBF, 0x0FD, 4);
    // VGM content saved with an .nsf name is still read as VGM.
    EXPECT_EQ (scan ("log.nsf", vgm.build()).category, "VGM/log");
    EXPECT_EQ (
        scan ("module.vgm", nsfModule (2, songVolumeInit, {0x60})).category.upToFirstOccurrenceOf ("/", true, false),
        "NSF/");
}

TEST_F (VgmImporterTest, NsfScanTakesTheFirstEightSongs)
{
    // The default init sets pulse-1 volume from the song number, so each song gives a different
    // instrument.
    const auto twelve = scan ("twelve.nsf", nsfModule (12, songVolumeInit, {0x60}, 0, "Nintendo Hits"));
    ASSERT_TRUE (twelve.ok) << twelve.message;
    // The title is cleaned to "Hits" just as a VGM game name is.
    EXPECT_EQ (twelve.name, "Hits");
    EXPECT_EQ (twelve.category, "NSF/Hits");
    EXPECT_EQ (twelve.rate, 60);
    // Only songs 0 to 7 are played and song 0 is silent, leaving seven instruments of volume 2 to
    // 14.
    ASSERT_EQ (twelve.instruments.size(), 7u); // song 0 plays at volume 0
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ (twelve.instruments[i].volume, 2 * (int)(i + 1));

    // Songs 9 to 11 would repeat volumes 2 to 6 and fold into them.
    const auto eight = scan ("eight.nsf", nsfModule (8, songVolumeInit, {0x60}));
    // Equal counts for twelve and eight songs show that songs past the eighth are not played.
    EXPECT_EQ (twelve.count, eight.count);
    EXPECT_GT (eight.count, 0);
}

TEST_F (VgmImporterTest, NsfFailureMessages)
{
    // Eight bytes pass the magic check but are shorter than a header.
    auto s = scan ("small.nsf", Bytes{'N', 'E', 'S', 'M', 0x1A, 0, 0, 0});
    EXPECT_EQ (s.message, "Couldn't import the NSF module.\n\nFile is too small to be an NSF module.");

    // The player's silencing writes at the song's end are not the module writing.
    s = scan ("silent.nsf", nsfModule (2, {0x60}, {0x60}));
    EXPECT_EQ (s.message, "The module's code ran but never wrote to the 2A03 APU.");
    // A nonzero expansion byte adds a second paragraph naming unsupported sound hardware.
    s = scan ("vrc6.nsf", nsfModule (1, {0x60}, {0x60}, 0x01));
    EXPECT_EQ (s.message, "The module's code ran but never wrote to the 2A03 APU.\n\nIt declares expansion sound "
                          "hardware, which this import doesn't capture.");

    // INIT enables the channels and plays nothing: one write of its own and five of the player's.
    s = scan ("status.nsf", nsfModule (1, {0xA9, 0x0F, 0x8D, 0x15, 0x40, 0x60}, {0x60}));
    // Six writes in all are counted, yet none forms an audible note of two frames.
    EXPECT_EQ (s.message, "No usable instruments found.\n\nThe module produced 6 2A03 APU writes, but no notes "
                          "that are audible at note-on and sound for at least two frames.");
    EXPECT_FALSE (s.ok);
    EXPECT_EQ (s.rate, 60);
}

TEST (VgmImporter, RealModulesScanOrSayWhyNot)
{
    // Real modules come from an external test data folder; without it the test is skipped.
    const juce::File dir (juce::String (BRENNIK_TESTDATA_DIR) + "/nsf");
    if (!dir.isDirectory())
        GTEST_SKIP() << "NOT RUN: no real NSF modules at " << dir.getFullPathName()
                     << " (the shared test data lies beside the source tree)";

    int withInstruments = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (dir, false, "*.nsf"))
    {
        const auto s = VgmImporter::scanFile (entry.getFile());
        SCOPED_TRACE (entry.getFile().getFileName());
        // A module that fails must say why with one of the three known openings.
        if (!s.ok)
        {
            EXPECT_TRUE (s.message.startsWith ("Couldn't import the NSF module.") ||
                         s.message.startsWith ("The module's code ran but never wrote") ||
                         s.message.startsWith ("No usable instruments found."))
                << s.message;
            continue;
        }
        ++withInstruments;
        EXPECT_TRUE (s.message.isEmpty());
        EXPECT_TRUE (s.category == "NSF/" + s.name);
        // The name must be usable as a folder: not empty and not "." or "..".
        EXPECT_TRUE (s.name.isNotEmpty() && s.name != "." && s.name != "..");
        for (const auto& i : s.instruments)
            EXPECT_TRUE (i.channel >= 0 && i.channel <= 3 && i.volume >= 1 && i.volume <= 15) << i.name;
    }
    // At least one real module must yield instruments, so the test can't pass on failures alone.
    EXPECT_GT (withInstruments, 0);
}

// Saving, into a preset library in a temporary folder.
class VgmImporterSaveTest : public VgmImporterTest
{
protected:
    // The library lives inside the fixture's temporary folder; manager is destroyed before the
    // base destructor deletes that folder.
    VgmImporterSaveTest()
        : manager (folder.getChildFile ("appdata"))
    {
    }

    static ExtractedInstrument instrument (const char* name, int channel, int duty, int volume)
    {
        ExtractedInstrument i;
        i.name = name;
        i.channel = channel;
        i.duty = duty;
        i.volume = volume;
        // Every hand-made instrument shares one base pitch, so only name, channel, duty and volume
        // differ.
        i.basePitch = 57.0f;
        return i;
    }

    static VgmImporter::Scan someSong (int rate = 60)
    {
        VgmImporter::Scan s;
        s.ok = true;
        s.name = "Some Song";
        s.category = "VGM/Some Song";
        s.sourceFile = "some.vgm";
        s.rate = rate;
        // The tone instrument keeps an empty sequence, while the noise one gets a three-step
        // volume lane of 9, 5, 1.
        s.instruments = {instrument ("Pulse1 Tone 1", 0, 2, 15), instrument ("Noise Soft 2", 3, 0, 9)};
        auto& seq = s.instruments[1].seq;
        seq.numVol = 3;
        seq.vol[0] = 9, seq.vol[1] = 5, seq.vol[2] = 1;
        return s;
    }

    // The folder saveSelected is expected to use for this song's category inside the user preset
    // directory.
    juce::File songFolder() const { return manager.getUserPresetDirectory().getChildFile ("VGM/Some Song"); }

    // Keeps each Param's id and value in document order, so comparisons also check the order.
    static std::vector<std::pair<juce::String, juce::String>> paramsOf (const juce::XmlElement& e)
    {
        std::vector<std::pair<juce::String, juce::String>> list;
        for (auto* p : e.getChildWithTagNameIterator ("Param"))
            list.emplace_back (p->getStringAttribute ("id"), p->getStringAttribute ("value"));
        return list;
    }

    static juce::String valueOf (const juce::XmlElement& e, const char* id)
    {
        for (const auto& [key, value] : paramsOf (e))
            if (key == id)
                return value;
        // "missing" cannot equal a saved number, so an absent parameter fails the comparison.
        return "missing";
    }

    PresetManager manager;
};

// Formats a double exactly as an XML attribute stores it, so expected values compare as saved
// strings.
juce::String asSaved (double v)
{
    juce::XmlElement e ("x");
    e.setAttribute ("v", v);
    return e.getStringAttribute ("v");
}

TEST_F (VgmImporterSaveTest, WritesOnePresetFilePerTickedInstrument)
{
    // Two ticks for two instruments write two preset files named after the instruments.
    EXPECT_EQ (VgmImporter::saveSelected (someSong(), {true, true}, manager), 2);

    const auto tone = juce::parseXML (songFolder().getChildFile ("Pulse1 Tone 1.xml"));
    const auto noise = juce::parseXML (songFolder().getChildFile ("Noise Soft 2.xml"));
    ASSERT_NE (tone, nullptr);
    ASSERT_NE (noise, nullptr);

    EXPECT_TRUE (tone->hasTagName ("BrennikPreset"));
    EXPECT_EQ (tone->getNumAttributes(), 4);
    const char* attributes[] = {"name", "category", "sourceFile", "imported"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (tone->getAttributeName (i), attributes[i]);
    EXPECT_EQ (tone->getStringAttribute ("name"), "Pulse1 Tone 1");
    // The category is saved with ": " in place of the "/" in the scan's category.
    EXPECT_EQ (tone->getStringAttribute ("category"), "VGM: Some Song");
    EXPECT_EQ (tone->getStringAttribute ("sourceFile"), "some.vgm");
    // Both presets of one save share a single import time, which must parse as a valid ISO 8601
    // time.
    EXPECT_EQ (tone->getStringAttribute ("imported"), noise->getStringAttribute ("imported"));
    EXPECT_TRUE (juce::Time::fromISO8601 (tone->getStringAttribute ("imported")).toMilliseconds() > 0);

    // Each is a complete sound: the default table in its order, with the instrument's settings in place.
    auto expected = [this] (std::vector<std::pair<juce::String, double>> changes)
    {
        std::vector<std::pair<juce::String, juce::String>> list;
        // Starts from every default in its table order and overrides only the listed ids.
        for (const auto& [id, value] : manager.defaults)
        {
            double v = (double)value;
            for (const auto& [changedId, changedValue] : changes)
                if (changedId == id)
                    v = changedValue;
            list.emplace_back (id, asSaved (v));
        }
        return list;
    };
    const std::vector<std::pair<juce::String, double>> common{
        {"masterVolume", (double)0.8f},
        {"midiMode", 1.0},
        {"pitchBendRange", 2.0},
        {"seqEnabled", 1.0},
        {"seqRate", 60.0},
        {"dpcmEnabled", 0.0},
        {"vrc6Enabled", 0.0},
    };
    auto with = [&common] (std::vector<std::pair<juce::String, double>> own)
    {
        own.insert (own.end(), common.begin(), common.end());
        return own;
    };
    // The expected list is built from the table, so its size is pinned here to catch a changed
    // table.
    ASSERT_EQ (manager.defaults.size(), 127u);
    EXPECT_EQ (paramsOf (*tone), expected (with ({{"p1Enabled", 1.0},
                                                  {"p2Enabled", 0.0},
                                                  {"triEnabled", 0.0},
                                                  {"noiseEnabled", 0.0},
                                                  {"p1Duty", 2.0},
                                                  {"p1Volume", 15.0},
                                                  {"p1ConstVol", 1.0},
                                                  {"p1Mix", 1.0}})));
    EXPECT_EQ (paramsOf (*noise), expected (with ({{"p1Enabled", 0.0},
                                                   {"p2Enabled", 0.0},
                                                   {"triEnabled", 0.0},
                                                   {"noiseEnabled", 1.0},
                                                   {"noiseVolume", 9.0},
                                                   {"noiseConstVol", 1.0},
                                                   {"noiseMode", 0.0},
                                                   {"noiseMix", 1.0}})));

    // The settings the import turns off are off whatever the table says, and the voices it does not
    // use stay off.
    for (const auto* id : {"seqSyncEnabled", "bcEnabled", "fltEnabled", "chEnabled", "dlEnabled", "rvEnabled",
                           "lfoEnabled", "arpEnabled", "portaEnabled", "p1Pan", "p2Pan", "triPan", "noisePan",
                           "masterTune", "region", "engineMode", "velocitySens"})
        EXPECT_EQ (valueOf (*tone, id), asSaved (0.0)) << id;

    // Lanes of length 0 write no step data; the noise instrument's volume lane does.
    EXPECT_EQ (tone->getChildByName ("StepSeq"), nullptr);
    const auto* steps = noise->getChildByName ("StepSeq");
    ASSERT_NE (steps, nullptr);
    // Only lanes with steps are written: the volume lane gives "vol", and no pitch or duty data
    // appears.
    EXPECT_EQ (steps->getNumAttributes(), 8);
    const char* stepAttributes[] = {"ch", "numVol", "numPitch", "numDuty", "volLoop", "pitchLoop", "dutyLoop", "vol"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (steps->getAttributeName (i), stepAttributes[i]);
    EXPECT_EQ (steps->getStringAttribute ("ch"), "3");
    EXPECT_EQ (steps->getStringAttribute ("vol"), "9,5,1");
    // The step data must be the preset's last child element.
    EXPECT_EQ (noise->getChildElement (noise->getNumChildElements() - 1), steps);

    // The library now holds them in the song's group.
    const int first = manager.getFirstPresetInGroup ("VGM/Some Song");
    ASSERT_GE (first, manager.factoryCount);
    EXPECT_EQ (manager.indexOfPreset ("Noise Soft 2", "VGM/Some Song") >= 0, true);
    // The loaded step data is indexed by channel, so the noise lane lands in slot 3.
    std::array<StepSequenceData, 8> loaded;
    ASSERT_TRUE (manager.getPresetStepSeqData (manager.indexOfPreset ("Noise Soft 2", "VGM/Some Song"), loaded));
    EXPECT_EQ (loaded[3], someSong().instruments[1].seq);
}

TEST_F (VgmImporterSaveTest, TicksRatesAndRepeats)
{
    // A false tick saves nothing and creates no file.
    EXPECT_EQ (VgmImporter::saveSelected (someSong (100), {false}, manager), 0);
    EXPECT_FALSE (songFolder().getChildFile ("Pulse1 Tone 1.xml").exists());

    // A tick list shorter than the instruments leaves the unticked rest unsaved.
    EXPECT_EQ (VgmImporter::saveSelected (someSong (100), {true}, manager), 1);
    EXPECT_FALSE (songFolder().getChildFile ("Noise Soft 2.xml").exists());
    auto preset = juce::parseXML (songFolder().getChildFile ("Pulse1 Tone 1.xml"));
    // A rate of 100 is saved as a sequence rate of 60, while 50 below is kept.
    EXPECT_EQ (valueOf (*preset, "seqRate"), asSaved (60.0));

    // Extra ticks beyond the instruments are ignored, giving two saves.
    EXPECT_EQ (VgmImporter::saveSelected (someSong (50), {true, true, true}, manager), 2);
    EXPECT_EQ (VgmImporter::saveSelected (someSong (50), {true, true}, manager), 2);
    // Saving the same song again overwrites its files rather than adding copies.
    EXPECT_EQ (songFolder().getNumberOfChildFiles (juce::File::findFiles), 2);
    preset = juce::parseXML (songFolder().getChildFile ("Pulse1 Tone 1.xml"));
    EXPECT_EQ (valueOf (*preset, "seqRate"), asSaved (50.0));
}

TEST_F (VgmImporterSaveTest, NothingToSaveOrNoSafeFolder)
{
    auto failed = someSong();
    failed.ok = false;
    // A failed scan saves nothing even with every instrument ticked.
    EXPECT_EQ (VgmImporter::saveSelected (failed, {true, true}, manager), 0);

    auto empty = someSong();
    empty.instruments.clear();
    EXPECT_EQ (VgmImporter::saveSelected (empty, {true}, manager), 0);

    const auto root = manager.getUserPresetDirectory();
    // Names and categories that are empty, contain "..", or split into extra folders are refused.
    for (auto [name, category] :
         {std::pair<const char*, const char*>{"..", "VGM/.."}, {"", "VGM/"}, {"x", "../x"}, {"a/b", "VGM/a/b"}})
    {
        auto unsafe = someSong();
        unsafe.name = name;
        unsafe.category = category;
        EXPECT_EQ (VgmImporter::saveSelected (unsafe, {true, true}, manager), 0) << name;
    }
    // No refused save may have written anywhere under the library root.
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFiles), 0);
    EXPECT_FALSE (root.getChildFile ("VGM").getChildFile ("Pulse1 Tone 1.xml").exists());

    // A category without a kind is saved under VGM.
    auto bare = someSong();
    // A category with no "/" goes under VGM, landing in the same folder as "VGM/Some Song".
    bare.category = "Some Song";
    EXPECT_EQ (VgmImporter::saveSelected (bare, {true}, manager), 1);
    EXPECT_TRUE (songFolder().getChildFile ("Pulse1 Tone 1.xml").existsAsFile());
}

} // namespace
} // namespace vesk
