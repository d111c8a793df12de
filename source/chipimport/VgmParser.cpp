/*
 * Reads a VGM log, plain or gzip-compressed, into header fields, the GD3 track and game names, and
 * a time-stamped list of APU writes. parse reads at most one byte past maxDataBytes and passes the
 * bytes to parseData. parseData inflates compressed data, checks the "Vgm " magic, then calls
 * parseHeader, parseGd3 and parseCommands in that order. The header step sets dataOffset and
 * gd3Offset, which the other two steps read. Command times are the running sum of the log's wait
 * commands, in samples.
 */
#include "chipimport/VgmParser.h"

#include "engine/RegularFile.h"

#include <algorithm>

namespace vesk
{

namespace
{

// Shorter input, or a shorter inflated result, is refused. This also lets parseData read the four
// magic bytes and the gzip signature without checking the length.
constexpr size_t minFileBytes = 64;

/** Reads the stream into the block in 64 KiB chunks; false (keeping what was read) when the next chunk
    would take the block past the limit. */
bool readCapped (juce::InputStream& in, juce::MemoryBlock& block, size_t limit)
{
    block.reset();
    constexpr int chunkBytes = 65536;
    juce::HeapBlock<char> chunk (chunkBytes);
    // Writes go straight into block, and getDataSize counts what has been written so far.
    juce::MemoryOutputStream sink (block, false);

    while (!in.isExhausted())
    {
        const int got = in.read (chunk.get(), chunkBytes);
        if (got <= 0)
            break;
        // The check comes before the write, so the block never passes limit; a stream whose total
        // is exactly limit is accepted.
        if (sink.getDataSize() + (size_t)got > limit)
            return false;
        sink.write (chunk.get(), (size_t)got);
    }
    return true;
}

// Inflates all of data in the given format; false when the inflated result would pass
// maxDataBytes.
bool decompress (const uint8_t* data, size_t size, juce::GZIPDecompressorInputStream::Format format,
                 juce::MemoryBlock& out)
{
    juce::MemoryInputStream source (data, size, false);
    juce::GZIPDecompressorInputStream gzip (&source, false, format);
    return readCapped (gzip, out, VgmParser::maxDataBytes);
}

uint32_t u32At (const uint8_t* data, size_t size, size_t offset)
{
    // Fields beyond the data read as 0, which the header step treats as absent.
    return offset + 4 <= size ? VgmParser::readU32 (data + offset) : 0;
}

/** One zero-terminated UTF-16LE string of a GD3 tag, read from pos up to limit; pos ends past its terminator. */
juce::String readGd3String (const uint8_t* data, size_t& pos, size_t limit)
{
    // Room for maxNameLength characters plus the terminator. Characters past the limit are still
    // read and skipped, so pos ends past the whole string.
    juce::juce_wchar chars[VgmParser::maxNameLength + 1];
    int count = 0;

    while (pos + 2 <= limit)
    {
        const uint32_t unit = VgmParser::readU16 (data + pos);
        pos += 2;
        if (unit == 0)
            break;
        if (count >= VgmParser::maxNameLength)
            continue;

        // A high surrogate followed by a low one forms one code point: 0xD83D then 0xDE00 give
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate with no low one after it is
        // dropped, and the next unit is read normally.
        if (unit >= 0xD800 && unit <= 0xDBFF)
        {
            if (pos + 2 <= limit)
            {
                const uint32_t low = VgmParser::readU16 (data + pos);
                if (low >= 0xDC00 && low <= 0xDFFF)
                {
                    pos += 2;
                    chars[count++] = (juce::juce_wchar) (0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                }
            }
            continue;
        }
        // A low surrogate on its own is dropped.
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            continue;
        chars[count++] = (juce::juce_wchar)unit;
    }

    chars[count] = 0;
    return juce::String (juce::CharPointer_UTF32 (chars));
}

} // namespace

bool VgmParser::parse (const juce::File& file)
{
    // A file known to be too large is refused unread; one that grows is cut one byte past the limit.
    if (file.getSize() > (juce::int64)maxDataBytes)
        return false;
    // The one extra byte makes parseData's size check refuse a file that grew, instead of parsing
    // a cut copy.
    const auto bytes = regularfile::readPrefix (file, maxDataBytes + 1);
    if (!bytes.has_value())
        return false;
    return parseData (bytes->getData(), bytes->getSize());
}

bool VgmParser::parseData (const void* rawData, size_t size)
{
    if (rawData == nullptr || size < minFileBytes || size > maxDataBytes)
        return false;

    auto* data = static_cast<const uint8_t*> (rawData);
    juce::MemoryBlock inflated;

    // 0x1F 0x8B starts a gzip stream; a first byte of 0x1F followed by anything else cannot be a
    // VGM log and is refused.
    if (data[0] == 0x1F)
    {
        if (data[1] != 0x8B)
            return false;
        if (!decompress (data, size, juce::GZIPDecompressorInputStream::gzipFormat, inflated))
            return false;
        // An inflated result under minFileBytes is tried again as raw deflate data before the file
        // is refused.
        if (inflated.getSize() < minFileBytes)
        {
            if (!decompress (data, size, juce::GZIPDecompressorInputStream::deflateFormat, inflated))
                return false;
            if (inflated.getSize() < minFileBytes)
                return false;
        }
        // From here on, data points into inflated, which lives until this function returns, so
        // every parse step reads from it.
        data = static_cast<const uint8_t*> (inflated.getData());
        size = inflated.getSize();
    }

    if (data[0] != 'V' || data[1] != 'g' || data[2] != 'm' || data[3] != ' ')
        return false;

    parseHeader (data, size);
    if (gd3Offset != 0)
        parseGd3 (data, size);
    parseCommands (data, size);
    // True means only that the magic matched. A log without APU writes still returns true, with
    // hasApuWrites false.
    return true;
}

bool VgmParser::parseHeader (const uint8_t* data, size_t size)
{
    // Fields are reset first, so a reused parser keeps nothing from the previous file.
    version = 0;
    dataOffset = 0;
    gd3Offset = 0;
    apuClock = 0;
    rate = 60;

    version = u32At (data, size, 0x08);

    const uint32_t gd3Field = u32At (data, size, 0x14);
    // Header offsets count from the field's own position: a GD3 field of 0x100 puts the tag at
    // 0x114. A field of 0 means there is no tag.
    gd3Offset = gd3Field != 0 ? (uint64_t)gd3Field + 0x14 : 0;

    const uint32_t rawRate = u32At (data, size, 0x24);
    // A rate outside 1–1000 counts as not given, and rate stays 60.
    const bool rateGiven = rawRate >= 1 && rawRate <= 1000;
    if (rateGiven)
        rate = rawRate;

    // From version 0x150, the data start is stored relative to 0x34; older logs, or a field of 0,
    // start commands at 0x40. Example: field 0x0C gives 0x40 and field 0xCC gives 0x100.
    const uint32_t dataField = size > 56 && version >= 0x150 ? u32At (data, size, 0x34) : 0;
    dataOffset = dataField != 0 ? (uint64_t)dataField + 0x34 : 0x40;

    // Older headers end before the 2A03 clock field; only a header that says it reaches 0x88 is trusted there.
    if (dataField != 0 && size > 135 && dataOffset >= 0x88)
    {
        const uint32_t clock = u32At (data, size, 0x84) & 0x7FFFFFFFu; // bit 31 marks a second chip
        if (clock != 0)
        {
            // Versions above 0x160 clamp the clock into 1–4 MHz. Older versions keep it only when
            // it already lies within 1–2 MHz; otherwise apuClock stays 0.
            if (version > 0x160)
                apuClock = std::clamp<uint32_t> (clock, 1000000, 4000000);
            else if (clock >= 1000000 && clock <= 2000000)
                apuClock = clock;
        }
    }

    // A clock between 1.6 and 1.7 MHz, with no rate given, sets rate to 50 instead of 60.
    if (!rateGiven && apuClock >= 1600000 && apuClock <= 1700000)
        rate = 50;

    return true;
}

void VgmParser::parseGd3 (const uint8_t* data, size_t size)
{
    trackName = {};
    gameName = {};

    // The 12-byte tag header must fit: four magic bytes, four more bytes, then the string-area
    // length at offset 8.
    if (gd3Offset > size || size - gd3Offset < 12)
        return;
    const auto* tag = data + gd3Offset;
    if (tag[0] != 'G' || tag[1] != 'd' || tag[2] != '3' || tag[3] != ' ')
        return;

    size_t pos = (size_t)gd3Offset + 12;
    // The string area ends at its stated length or at the end of data, whichever comes first.
    const size_t limit = (size_t)std::min<uint64_t> ((uint64_t)pos + readU32 (tag + 8), size);

    // Track, track (Japanese), game, game (Japanese), system, system (Japanese), author.
    for (int index = 0; index < 7; ++index)
    {
        // All seven strings are read in turn, because each one starts where the previous one
        // ended; only the track and game names are kept.
        auto text = readGd3String (data, pos, limit);
        if (index == 0)
            trackName = text;
        else if (index == 2)
            gameName = text;
    }
}

void VgmParser::parseCommands (const uint8_t* data, size_t size)
{
    commands.clear();
    commands.reserve (1024);
    hasApuWrites = false;

    uint64_t pos = dataOffset;
    uint64_t time = 0;
    // A data offset at or past the end gives an empty list.
    if (pos >= size)
        return;

    for (;;)
    {
        // Only write and end records are stored, so only they count toward maxCommands.
        if (commands.size() >= maxCommands)
            return;

        const uint8_t op = data[pos];
        uint64_t length = 0;

        // Commands that are only skipped just set a length. Their operands are never read, so they
        // need no bounds check.
        if (op >= 0x30 && op <= 0x3F)
            length = 2;
        else if (op >= 0x40 && op <= 0x4E)
            length = 3;
        else if (op == 0x4F || op == 0x50)
            length = 2;
        else if (op >= 0x51 && op <= 0x5F)
            length = 3;
        else if (op == 0x61)
        {
            // Only operands that are actually read are checked against size; a cut-off record ends
            // the list.
            if (pos + 3 > size)
                return;
            time += readU16 (data + pos + 1);
            length = 3;
        }
        else if (op == 0x62 || op == 0x63)
        {
            // 735 and 882 are the same values that extract's frameSamples takes for rates 60 and
            // 50.
            time += op == 0x62 ? 735 : 882;
            length = 1;
        }
        else if (op == 0x64)
            length = 4;
        else if (op == 0x66)
        {
            VgmCommand end;
            end.type = VgmCommand::End;
            end.time = time;
            commands.push_back (end);
            return;
        }
        else if (op == 0x67)
        {
            if (pos + 7 > size)
                return;
            // A data block is 7 header bytes plus its stated size. A size reaching past the end
            // moves pos past size and ends the list.
            length = 7 + (uint64_t)readU32 (data + pos + 3);
        }
        else if (op == 0x68)
            length = 12;
        else if (op >= 0x70 && op <= 0x7F)
        {
            // 0x7n waits n + 1 samples, so 0x74 waits 5.
            time += (uint64_t)(op & 0x0F) + 1;
            length = 1;
        }
        else if (op >= 0x80 && op <= 0x8F)
        {
            // 0x8n waits n samples, so 0x80 adds no time.
            time += (uint64_t)(op & 0x0F);
            length = 1;
        }
        else if (op == 0x90 || op == 0x91 || op == 0x95)
            length = 5;
        else if (op == 0x92)
            length = 6;
        else if (op == 0x93)
            length = 11;
        else if (op == 0x94)
            length = 2;
        else if (op == 0xB4)
        {
            // The register number is kept as written, even above 0x0F; the extractor skips those.
            if (pos + 3 > size)
                return;
            VgmCommand write;
            write.type = VgmCommand::ApuWrite;
            write.reg = data[pos + 1];
            write.value = data[pos + 2];
            write.time = time;
            commands.push_back (write);
            hasApuWrites = true;
            length = 3;
        }
        else if (op >= 0xA0 && op <= 0xBF)
            length = 3;
        else if (op >= 0xC0 && op <= 0xDF)
            length = 4;
        else if (op >= 0xE0)
            length = 5;
        else
            return;

        pos += length;
        // Running past the data ends the list without an End record.
        if (pos >= size)
            return;
    }
}

} // namespace vesk
