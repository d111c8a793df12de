/*
 * Tests a parser for VGM register logs: the header (version, data offset, APU clock and playback
 * rate), the command stream of waits, skipped commands, data blocks and APU writes, how it stops
 * on damaged data, the cap on the record count, GD3 name decoding, and gzip input with a size
 * limit. Files are put together in memory with putU32, VgmBuilder and gd3Tag, then fed to
 * parseData through parsed, which also expects it to succeed. The last test writes a real file in
 * a temporary directory and changes its size to check the limits that parse applies to a file
 * before reading it.
 */
#include <gtest/gtest.h>

#include "chipimport/VgmParser.h"

#include <filesystem>
#include <vector>

using vesk::VgmCommand;
using vesk::VgmParser;

namespace
{

using Bytes = std::vector<uint8_t>;

// Little-endian, and the vector grows when the field reaches past its end; 0x171 becomes 71 01 00
// 00.
void putU32 (Bytes& b, size_t at, uint32_t v)
{
    if (b.size() < at + 4)
        b.resize (at + 4);
    for (int i = 0; i < 4; ++i)
        b[at + (size_t)i] = (uint8_t)(v >> (8 * i));
}

/** A VGM file: header fields at their offsets, then the command bytes at the data offset. */
struct VgmBuilder
{
    // Header version 1.71.
    uint32_t version = 0x171;
    // 0 leaves the rate for the parser to choose.
    uint32_t rate = 0;
    uint32_t clock = 1789773;
    // Where the commands start; the header is zero-filled up to here.
    uint32_t headerBytes = 0x100; // data offset
    Bytes commands;
    Bytes gd3;

    Bytes build() const
    {
        Bytes b (headerBytes, 0);
        b[0] = 'V';
        b[1] = 'g';
        b[2] = 'm';
        b[3] = ' ';
        putU32 (b, 0x08, version);
        putU32 (b, 0x24, rate);
        // The data-offset field is relative to its own position, so 0x100 is stored as 0xCC.
        putU32 (b, 0x34, headerBytes - 0x34);
        // The clock is written only when its four bytes at 0x84-0x87 fit inside the header.
        if (headerBytes > 0x88)
            putU32 (b, 0x84, clock);
        b.insert (b.end(), commands.begin(), commands.end());
        if (!gd3.empty())
        {
            // The GD3 offset is relative to 0x14 and points at the first byte after the commands.
            putU32 (b, 0x14, (uint32_t)(b.size() - 0x14));
            b.insert (b.end(), gd3.begin(), gd3.end());
        }
        return b;
    }
};

/** A GD3 tag holding the given UTF-16 strings, each followed by its terminator. */
Bytes gd3Tag (const std::vector<std::u16string>& strings, int lengthAdjust = 0)
{
    Bytes text;
    for (const auto& s : strings)
    {
        for (auto unit : s)
        {
            text.push_back ((uint8_t)unit);
            text.push_back ((uint8_t)(unit >> 8));
        }
        text.push_back (0);
        text.push_back (0);
    }
    // The tag's magic, then its version 0x100 in little-endian order.
    Bytes tag = {'G', 'd', '3', ' ', 0, 1, 0, 0};
    putU32 (tag, 8, (uint32_t)((int)text.size() + lengthAdjust));
    tag.insert (tag.end(), text.begin(), text.end());
    return tag;
}

VgmParser parsed (const Bytes& bytes)
{
    VgmParser parser;
    // Every file fed through here must parse; tests that expect a refusal call parseData directly.
    EXPECT_TRUE (parser.parseData (bytes.data(), bytes.size()));
    return parser;
}

/** A log holding only the end command, followed by the given tag. */
VgmParser parsedWithTag (const Bytes& tag)
{
    VgmBuilder vgm;
    vgm.commands = {0x66};
    vgm.gd3 = tag;
    return parsed (vgm.build());
}

// Used to check that compressed and plain logs read alike.
Bytes gzipped (const Bytes& bytes)
{
    // The inner scope destroys the compressor, which finishes the stream before out is read.
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream gzip (out, 6, 15 + 16); // 15 + 16: gzip wrapper
        gzip.write (bytes.data(), bytes.size());
    }
    auto* p = static_cast<const uint8_t*> (out.getData());
    return Bytes (p, p + out.getDataSize());
}

} // namespace

TEST (VgmParser, NewParserIsEmpty)
{
    VgmParser parser;
    EXPECT_EQ (parser.version, 0u);
    EXPECT_EQ (parser.rate, 0u);
    EXPECT_EQ (parser.apuClock, 0u);
    EXPECT_TRUE (parser.commands.empty());
    EXPECT_FALSE (parser.hasApuWrites);
    // The enum values and the 4-byte size of type are pinned, along with the defaults of an empty
    // record.
    const VgmCommand blank;
    EXPECT_EQ (blank.type, VgmCommand::Unset);
    EXPECT_EQ ((uint32_t)VgmCommand::ApuWrite, 0u);
    EXPECT_EQ ((uint32_t)VgmCommand::End, 2u);
    EXPECT_EQ ((uint32_t)VgmCommand::Unset, 3u);
    EXPECT_EQ (sizeof (blank.type), 4u);
    EXPECT_EQ (blank.time, 0u);
}

TEST (VgmParser, SmallestFileParsesWithNoCommands)
{
    // Filling with 0x66 makes the byte at 0x40 an end command; the rate field at 0x24 also holds
    // 0x66 bytes, yet the rate below still comes out 60.
    Bytes b (64, 0x66);
    b[0] = 'V', b[1] = 'g', b[2] = 'm', b[3] = ' ';
    putU32 (b, 0x08, 0x150);
    putU32 (b, 0x34, 0);
    auto parser = parsed (b);
    // Version 1.50 with a data field of 0 starts the data at 0x40.
    EXPECT_EQ (parser.dataOffset, 0x40u);
    EXPECT_TRUE (parser.commands.empty());
    EXPECT_EQ (parser.rate, 60u);

    VgmParser refused;
    // 63 bytes is below the 64-byte minimum, and a wrong fourth magic byte is also refused.
    EXPECT_FALSE (refused.parseData (b.data(), 63));
    b[3] = 'X';
    EXPECT_FALSE (refused.parseData (b.data(), b.size()));
}

TEST (VgmParser, HeaderVersionDataOffsetClockAndRate)
{
    struct Case
    {
        const char* name;
        uint32_t version, dataField, rate, clock;
        uint64_t expectedOffset;
        uint32_t expectedClock, expectedRate;
    };
    // A data field of 0xCC puts the data at 0x34 + 0xCC = 0x100. A rate of 0 or 1001 becomes 50
    // with the clock 1662607 and 60 otherwise. In the last case a field of 0x53 ends the header at
    // 0x87, cutting through the clock field.
    const Case cases[] = {
        {"1.50 with no data offset", 0x150, 0, 0, 0, 0x40, 0, 60},
        {"1.4F ignores the data offset", 0x14F, 0xCC, 0, 0, 0x40, 0, 60},
        {"PAL clock picks 50", 0x171, 0xCC, 0, 1662607, 0x100, 1662607, 50},
        {"NTSC clock stays 60", 0x171, 0xCC, 0, 1789773, 0x100, 1789773, 60},
        {"rate 1001 falls back", 0x171, 0xCC, 1001, 1789773, 0x100, 1789773, 60},
        {"rate 1001 with PAL clock", 0x171, 0xCC, 1001, 1662607, 0x100, 1662607, 50},
        {"rate 1000 stays", 0x171, 0xCC, 1000, 1662607, 0x100, 1662607, 1000},
        {"1.61 clamps a low clock", 0x161, 0xCC, 60, 500000, 0x100, 1000000, 60},
        {"1.61 clamps a high clock", 0x161, 0xCC, 60, 5000000, 0x100, 4000000, 60},
        {"1.60 refuses a clock over 2 MHz", 0x160, 0xCC, 60, 2500000, 0x100, 0, 60},
        {"second-chip bit is ignored", 0x171, 0xCC, 60, 0x80000000u | 1789773, 0x100, 1789773, 60},
        {"header too short for the clock", 0x171, 0x53, 60, 1789773, 0x87, 0, 60},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // 0x100 bytes, so every case has room for the clock, and the data starts at or before the
        // buffer's end.
        Bytes b (0x100, 0);
        b[0] = 'V', b[1] = 'g', b[2] = 'm', b[3] = ' ';
        putU32 (b, 0x08, c.version);
        putU32 (b, 0x24, c.rate);
        putU32 (b, 0x34, c.dataField);
        putU32 (b, 0x84, c.clock);
        auto parser = parsed (b);
        EXPECT_EQ (parser.version, c.version);
        EXPECT_EQ (parser.dataOffset, c.expectedOffset);
        EXPECT_EQ (parser.apuClock, c.expectedClock);
        EXPECT_EQ (parser.rate, c.expectedRate);
    }
}

TEST (VgmParser, CommandStreamWaitsSkipsAndWrites)
{
    VgmBuilder vgm;
    vgm.commands = {
        0xB4, 0x00, 0xBF,                                           // write at 0
        0x61, 0x10, 0x01,                                           // +272
        0x62, 0x63,                                                 // +735 +882
        0x70, 0x7F, 0x80, 0x8F,                                     // +1 +16 +0 +15
        0x4F, 0xAA,                                                 // skipped, 2 bytes
        0x40, 0xAA, 0xAA,                                           // skipped, 3 bytes
        0x67, 0x66, 0x00, 0x03, 0x00, 0x00, 0x00, 0x66, 0x66, 0x66, // data block of 3
        0xB4, 0x83, 0x12,                                           // second chip register stays as read
        0x66,                                                       // end
        0xB4, 0x01, 0x01,                                           // never read
    };
    auto parser = parsed (vgm.build());
    // Waits, skipped commands and data blocks make no records: only the two writes and the end
    // command do.
    ASSERT_EQ (parser.commands.size(), 3u);
    EXPECT_TRUE (parser.hasApuWrites);

    const auto& first = parser.commands[0];
    EXPECT_EQ (first.type, VgmCommand::ApuWrite);
    EXPECT_EQ (first.reg, 0x00);
    EXPECT_EQ (first.value, 0xBF);
    EXPECT_EQ (first.time, 0u);

    // The sum of the waits between the first write and the second-chip write.
    const uint64_t later = 272 + 735 + 882 + 1 + 16 + 0 + 15;
    EXPECT_EQ (parser.commands[1].reg, 0x83);
    EXPECT_EQ (parser.commands[1].time, later);
    EXPECT_EQ (parser.commands[2].type, VgmCommand::End);
    // The end record takes the running time and a zero reg.
    EXPECT_EQ (parser.commands[2].time, later);
    EXPECT_EQ (parser.commands[2].reg, 0);
}

TEST (VgmParser, DamagedStreamsStopAndKeepWhatWasRead)
{
    struct Case
    {
        const char* name;
        Bytes commands;
        size_t expectedRecords;
    };
    // Each damaged spot ends the read without an End record, keeping the writes already read; a
    // data block of 0xFFFFFFFF bytes leaves none.
    const Case cases[] = {
        {"unknown byte 0x2F", {0xB4, 0x00, 0x01, 0x2F, 0xB4, 0x00, 0x02}, 1},
        {"write cut off by the end", {0xB4, 0x00, 0x01, 0xB4, 0x00}, 1},
        {"wait cut off by the end", {0xB4, 0x00, 0x01, 0x61, 0x10}, 1},
        {"data block reaching the end", {0xB4, 0x00, 0x01, 0x67, 0x66, 0x00, 0x10, 0x00, 0x00, 0x00, 0xB4}, 1},
        {"data block head cut off", {0xB4, 0x00, 0x01, 0x67, 0x66, 0x00}, 1},
        {"huge data block size", {0x67, 0x66, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xB4, 0x00, 0x01}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VgmBuilder vgm;
        vgm.commands = c.commands;
        auto parser = parsed (vgm.build());
        EXPECT_EQ (parser.commands.size(), c.expectedRecords);
        for (const auto& command : parser.commands)
            EXPECT_NE (command.type, VgmCommand::End);
    }

    VgmBuilder pastEnd;
    pastEnd.headerBytes = 0x100;
    auto b = pastEnd.build();
    // A data offset far past the file still parses, with no commands.
    putU32 (b, 0x34, 0x7FFFFFFF);
    auto parser = parsed (b);
    EXPECT_TRUE (parser.commands.empty());
}

TEST (VgmParser, CommandListIsCappedAtTwoMillionRecords)
{
    VgmBuilder vgm;
    vgm.commands.reserve (2500000 * 3);
    // The value byte wraps with i; only the count matters.
    for (int i = 0; i < 2500000; ++i)
        vgm.commands.insert (vgm.commands.end(), {0xB4, 0x00, (uint8_t)i});
    vgm.commands.push_back (0x66);
    auto parser = parsed (vgm.build());
    // The cap is reached before the 0x66 byte, so the last record is a write, not End.
    EXPECT_EQ (parser.commands.size(), 2000000u);
    EXPECT_EQ (parser.commands.back().type, VgmCommand::ApuWrite);
}

TEST (VgmParser, Gd3NamesWithOddStrings)
{
    {
        // The third string is the game name; the 600-unit track name is cut to 512 characters.
        auto parser = parsedWithTag (gd3Tag ({std::u16string (600, u'x'), u"japanese", u"Game"}));
        EXPECT_EQ (parser.trackName.length(), 512);
        EXPECT_EQ (parser.gameName, "Game");
    }
    {
        // A surrogate pair is one character; a high surrogate before "A" is dropped; so is a lone low one.
        auto parser = parsedWithTag (
            gd3Tag ({std::u16string{0xD83C, 0xDFB5, u'!'}, u"", std::u16string{0xD800, u'A', 0xDC00, u'B'}}));
        EXPECT_EQ (parser.trackName, juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb5!")));
        EXPECT_EQ (parser.trackName.length(), 2);
        EXPECT_EQ (parser.gameName, "AB");
    }
    {
        // The stated length runs past the end: read up to the end of the file.
        auto tag = gd3Tag ({u"Track", u"", u"Gam"}, 1000);
        tag.resize (tag.size() - 2); // drop the game name's terminator
        auto parser = parsedWithTag (tag);
        EXPECT_EQ (parser.trackName, "Track");
        EXPECT_EQ (parser.gameName, "Gam");
    }
    {
        // A length that ends inside the track name cuts it there; later strings stay empty.
        auto tag = gd3Tag ({u"Track", u"", u"Game"});
        // 6 bytes cover three UTF-16 units, so the track name stops at "Tra".
        putU32 (tag, 8, 6);
        auto parser = parsedWithTag (tag);
        EXPECT_EQ (parser.trackName, "Tra");
        EXPECT_EQ (parser.gameName, "");
    }
    {
        auto tag = gd3Tag ({u"Track"});
        // A wrong magic leaves every name empty.
        tag[0] = 'X';
        EXPECT_EQ (parsedWithTag (tag).trackName, "");

        VgmBuilder vgm;
        vgm.commands = {0x66};
        vgm.gd3 = gd3Tag ({u"Track"});
        auto bytes = vgm.build();
        putU32 (bytes, 0x14, 0xFFFFFF00); // tag offset far outside the file
        auto outside = parsed (bytes);
        // The names stay empty, but the command list is still read.
        EXPECT_EQ (outside.trackName, "");
        EXPECT_EQ (outside.commands.size(), 1u);
    }
}

TEST (VgmParser, GzipCompressedLogReadsLikeThePlainOne)
{
    VgmBuilder vgm;
    vgm.commands = {0xB4, 0x00, 0xBF, 0x62, 0xB4, 0x03, 0x08, 0x66};
    vgm.gd3 = gd3Tag ({u"Track", u"", u"Game"});
    const auto plain = vgm.build();
    const auto packed = gzipped (plain);
    // 0x1F is the first byte of a gzip stream.
    ASSERT_EQ (packed[0], 0x1F);

    auto a = parsed (plain);
    auto b = parsed (packed);
    EXPECT_EQ (b.gameName, "Game");
    ASSERT_EQ (b.commands.size(), a.commands.size());
    // The second write follows a 0x62 wait, so it is at 735.
    EXPECT_EQ (b.commands[1].time, 735u);
    EXPECT_EQ (b.commands[1].value, 0x08);

    VgmParser parser;
    auto tiny = gzipped (Bytes (40, 'V')); // decodes to under 64 bytes either way
    // Padding to 64 bytes passes the raw size check; what is refused is the short decoded data.
    tiny.resize (std::max<size_t> (tiny.size(), 64), 0);
    EXPECT_FALSE (parser.parseData (tiny.data(), tiny.size()));

    auto wrongSecondByte = packed;
    // The gzip magic is 1F 8B, so this is neither gzip nor a "Vgm " header, and it is refused.
    wrongSecondByte[1] = 0x8C;
    EXPECT_FALSE (parser.parseData (wrongSecondByte.data(), wrongSecondByte.size()));

    auto damaged = packed;
    damaged.resize (packed.size() / 2);
    // Half a stream padded to at least 64 bytes; only a clean return is required.
    damaged.resize (std::max<size_t> (damaged.size(), 64), 0xEE);
    parser.parseData (damaged.data(), damaged.size()); // any result, no crash
}

TEST (VgmParser, OversizedDataIsRefusedBeforeItIsRead)
{
    // A bomb that inflates past 64 MiB stops at the cap.
    {
        juce::MemoryOutputStream out;
        {
            // Window bits 31 (15 + 16) select the gzip wrapper, as above.
            juce::GZIPCompressorOutputStream gzip (out, 9, 31);
            Bytes chunk (1 << 20, 0);
            chunk[0] = 'V', chunk[1] = 'g', chunk[2] = 'm', chunk[3] = ' ';
            for (int i = 0; i < 65; ++i)
            {
                gzip.write (chunk.data(), chunk.size());
                // Only the first megabyte keeps the magic; the other 64 chunks are zeros, which
                // compress to almost nothing.
                chunk[0] = 0;
            }
        }
        VgmParser parser;
        EXPECT_FALSE (parser.parseData (out.getData(), out.getDataSize()));
    }

    // A file over 64 MiB is refused from its size alone (a sparse file, never filled in).
    auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vgmsize", "");
    ASSERT_TRUE (dir.createDirectory());
    const auto big = dir.getChildFile ("big.vgm");
    {
        VgmBuilder vgm;
        vgm.commands = {0x66};
        auto bytes = vgm.build();
        ASSERT_TRUE (big.replaceWithData (bytes.data(), bytes.size()));
    }
    VgmParser parser;
    EXPECT_TRUE (parser.parse (big));
    // One byte over maxDataBytes is refused, exactly maxDataBytes is accepted, and 63 bytes is too
    // short.
    std::filesystem::resize_file (big.getFullPathName().toStdString(), VgmParser::maxDataBytes + 1);
    EXPECT_FALSE (parser.parse (big));
    // The zeros added after the end command are never read, so the file still parses.
    std::filesystem::resize_file (big.getFullPathName().toStdString(), VgmParser::maxDataBytes);
    EXPECT_TRUE (parser.parse (big));
    std::filesystem::resize_file (big.getFullPathName().toStdString(), 63);
    EXPECT_FALSE (parser.parse (big));
    EXPECT_FALSE (parser.parse (dir.getChildFile ("missing.vgm")));
    // A missing file and a directory are both refused.
    EXPECT_FALSE (parser.parse (dir));
    dir.deleteRecursively();
}
