#include "engine/WavSampleReader.h"

#include "engine/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk
{

namespace
{
uint16_t u16 (const uint8_t* p)
{
    return static_cast<uint16_t> (p[0] | (p[1] << 8));
}

uint32_t u32 (const uint8_t* p)
{
    return static_cast<uint32_t> (p[0]) | (static_cast<uint32_t> (p[1]) << 8) | (static_cast<uint32_t> (p[2]) << 16) |
           (static_cast<uint32_t> (p[3]) << 24);
}

uint64_t u64 (const uint8_t* p)
{
    return static_cast<uint64_t> (u32 (p)) | (static_cast<uint64_t> (u32 (p + 4)) << 32);
}

bool isId (const uint8_t* p, const char* id)
{
    return std::memcmp (p, id, 4) == 0;
}

struct SampleFormat
{
    int channels = 0;
    int bits = 0;
    bool isFloat = false;
    int blockAlign = 0;
};

// The sample layouts the framework's WAV reader decodes: integer PCM of 8, 16, 24 or 32 bits and
// 32-bit float, plain or as WAVE_FORMAT_EXTENSIBLE (the framework's PCM, float and ambisonic PCM
// sub-formats), with a block alignment that matches its channels.
std::optional<SampleFormat> parseFormat (const uint8_t* fmt, uint64_t size)
{
    static const uint8_t standardTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
    static const uint8_t ambisonicTail[12] = {0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00};

    if (size < 16)
        return std::nullopt;

    uint32_t tag = u16 (fmt);
    SampleFormat format;
    format.channels = u16 (fmt + 2);
    const auto sampleRate = u32 (fmt + 4);
    format.blockAlign = u16 (fmt + 12);
    format.bits = u16 (fmt + 14);

    if (tag == 0xfffe)
    {
        // The extension's own size is not checked: some writers leave it 0 yet write the extension.
        if (size < 40)
            return std::nullopt;
        tag = u32 (fmt + 24);
        const bool standard = std::memcmp (fmt + 28, standardTail, sizeof (standardTail)) == 0;
        const bool ambisonic = std::memcmp (fmt + 28, ambisonicTail, sizeof (ambisonicTail)) == 0;
        if (!(standard && (tag == 1 || tag == 3)) && !(ambisonic && tag == 1))
            return std::nullopt;
    }

    format.isFloat = tag == 3;
    const bool bitsOk =
        format.isFloat
            ? format.bits == 32
            : (tag == 1 && (format.bits == 8 || format.bits == 16 || format.bits == 24 || format.bits == 32));
    if (!bitsOk || format.channels < 1 || format.channels > WavSampleReader::maxChannels || sampleRate == 0 ||
        sampleRate > 0x7fffffffu || format.blockAlign != format.channels * format.bits / 8)
        return std::nullopt;
    return format;
}

// One sample as the framework reads it: integers widened to 32 bits and scaled by 1 / 2^31.
float decodeSample (const uint8_t* p, const SampleFormat& format)
{
    uint32_t wide = 0;
    switch (format.bits)
    {
        case 8:
            wide = static_cast<uint32_t> (static_cast<int32_t> (p[0]) - 128) << 24;
            break;
        case 16:
            wide = static_cast<uint32_t> (u16 (p)) << 16;
            break;
        case 24:
            wide = (static_cast<uint32_t> (p[0]) << 8) | (static_cast<uint32_t> (p[1]) << 16) |
                   (static_cast<uint32_t> (p[2]) << 24);
            break;
        default:
            wide = u32 (p);
            break;
    }
    if (format.isFloat)
    {
        float value = 0.0f;
        std::memcpy (&value, &wide, sizeof (value));
        return value;
    }
    return static_cast<float> (static_cast<int32_t> (wide)) * (1.0f / 2147483648.0f);
}
} // namespace

std::optional<std::vector<float>> WavSampleReader::read (const ReadAt& readAt, uint64_t size, int maxFrames)
{
    uint8_t header[12];
    if (size < sizeof (header) || !readAt (0, header, sizeof (header)) || !isId (header + 8, "WAVE"))
        return std::nullopt;
    const bool rf64 = isId (header, "RF64");
    if (!rf64 && !isId (header, "RIFF"))
        return std::nullopt;

    // Chunks are walked up to the end of the file, whatever the RIFF size says: writers on a pipe
    // leave it open, others count it a few bytes short. Only once a whole "data" chunk is found do
    // bytes after the RIFF size count as not part of the file.
    uint64_t riffEnd = 8 + static_cast<uint64_t> (u32 (header + 4));
    uint64_t rf64DataSize = 0;
    std::optional<SampleFormat> format;
    uint64_t dataStart = 0;
    uint64_t dataSize = 0;
    bool haveData = false;

    uint64_t pos = sizeof (header);
    for (int chunk = 0; pos + 8 <= size; ++chunk)
    {
        // After a whole "data" chunk the walk ends at the RIFF size or the chunk limit; before it,
        // reaching the limit refuses the file.
        if (haveData && (pos >= riffEnd || chunk == maxChunks))
            break;
        if (chunk == maxChunks)
            return std::nullopt;
        uint8_t chunkHeader[8];
        if (!readAt (pos, chunkHeader, sizeof (chunkHeader)))
            return std::nullopt;
        const auto* id = chunkHeader;
        const uint64_t claimed = u32 (chunkHeader + 4);
        uint64_t chunkSize = claimed;
        const uint64_t body = pos + 8;

        if (rf64 && (chunk == 0) != isId (id, "ds64"))
            return std::nullopt;
        if (isId (id, "ds64"))
        {
            // RIFF and data sizes of 64 bits; the rest of the chunk (sample count, table) is unused.
            uint8_t ds64[16];
            if (!rf64 || chunkSize < 28 || chunkSize > size - body || !readAt (body, ds64, sizeof (ds64)))
                return std::nullopt;
            riffEnd = size - 8 < u64 (ds64) ? size : 8 + u64 (ds64);
            rf64DataSize = u64 (ds64 + 8);
        }
        else if (isId (id, "data") && rf64 && claimed == 0xffffffffu)
        {
            chunkSize = rf64DataSize;
        }

        if (isId (id, "data") && !haveData && format.has_value() &&
            (chunkSize > size - body || (!rf64 && claimed == 0xffffffffu)))
        {
            // A recording cut short, or one written to a pipe: its samples run to the end of the file.
            haveData = true;
            dataStart = body;
            dataSize = size - body;
            break;
        }

        // A damaged chunk after a whole "data" chunk is ignored.
        if (chunkSize > size - body)
        {
            if (haveData)
                break;
            return std::nullopt;
        }

        if (isId (id, "fmt "))
        {
            uint8_t fmt[40] = {};
            const auto toRead = static_cast<size_t> (std::min<uint64_t> (chunkSize, sizeof (fmt)));
            if (format.has_value() || !readAt (body, fmt, toRead))
                return std::nullopt;
            format = parseFormat (fmt, chunkSize);
            if (!format.has_value())
                return std::nullopt;
        }
        else if (isId (id, "data"))
        {
            if (!format.has_value() || haveData)
                return std::nullopt;
            haveData = true;
            dataStart = body;
            dataSize = chunkSize;
        }

        // A chunk of odd size is followed by a pad byte, which the last chunk may lack.
        const uint64_t next = body + chunkSize + (chunkSize & 1);
        if (next >= size)
            break;
        pos = next;
    }

    if (!format.has_value() || !haveData)
        return std::nullopt;

    const auto frameBytes = static_cast<uint64_t> (format->blockAlign);
    const auto frames = static_cast<size_t> (
        std::min<uint64_t> (dataSize / frameBytes, static_cast<uint64_t> (std::max (maxFrames, 0))));
    std::vector<float> samples;
    samples.reserve (frames);
    const size_t framesPerBlock = 65536 / static_cast<size_t> (frameBytes);
    std::vector<uint8_t> block (framesPerBlock * static_cast<size_t> (frameBytes));
    while (samples.size() < frames)
    {
        const size_t count = std::min (framesPerBlock, frames - samples.size());
        if (!readAt (dataStart + samples.size() * frameBytes, block.data(), count * static_cast<size_t> (frameBytes)))
            return std::nullopt;
        for (size_t i = 0; i < count; ++i)
            samples.push_back (decodeSample (block.data() + i * static_cast<size_t> (frameBytes), *format));
    }
    return samples;
}

std::optional<std::vector<float>> WavSampleReader::readFirstChannel (const void* bytes, size_t size, int maxFrames)
{
    if (bytes == nullptr)
        return std::nullopt;
    const auto* data = static_cast<const uint8_t*> (bytes);
    return read (
        [data, size] (uint64_t offset, void* dest, size_t count)
        {
            if (offset > size || count > size - offset)
                return false;
            std::memcpy (dest, data + offset, count);
            return true;
        },
        size, maxFrames);
}

std::optional<std::vector<float>> WavSampleReader::readFirstChannel (const juce::File& file, int maxFrames)
{
    const int fd = regularfile::openForReading (file);
    if (fd < 0)
        return std::nullopt;

    std::optional<std::vector<float>> result;
    struct stat info;
    if (::fstat (fd, &info) == 0 && info.st_size > 0)
    {
        result = read (
            [fd] (uint64_t offset, void* dest, size_t count)
            {
                auto* out = static_cast<char*> (dest);
                while (count > 0)
                {
                    const auto got = ::pread (fd, out, count, static_cast<off_t> (offset));
                    if (got < 0 && errno == EINTR)
                        continue;
                    if (got <= 0)
                        return false;
                    out += got;
                    offset += static_cast<uint64_t> (got);
                    count -= static_cast<size_t> (got);
                }
                return true;
            },
            static_cast<uint64_t> (info.st_size), maxFrames);
    }
    ::close (fd);
    return result;
}

} // namespace vesk
