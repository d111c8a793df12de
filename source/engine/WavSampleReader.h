#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vesk
{

// Reads the first channel of a WAV file the user picked, trusting none of its sizes. The RIFF
// chunks are walked first, up to the end of the file whatever the RIFF size says: at most maxChunks
// of them, each lying inside the file, with exactly one "fmt " chunk describing 8-, 16-, 24- or
// 32-bit integer PCM or 32-bit float and, after it, exactly one "data" chunk; RF64 files take their
// sizes from their "ds64" chunk. As other audio tools do, a "data" chunk that runs past the end of
// the file, or claims 0xFFFFFFFF as a writer on a pipe leaves it, holds the samples up to the end of
// the file, and after a whole "data" chunk a damaged chunk or bytes past the RIFF size are ignored.
// Only then are the samples read, whole frames only and a block at a time, so that memory stays
// bounded by the samples asked for whatever the file claims. The samples come out as the
// framework's WAV reader gives them: integers scaled to -1..1, floats as stored.
class WavSampleReader
{
public:
    static constexpr int maxChunks = 1024;
    static constexpr int maxChannels = 64;

    // Samples 0 to min(frames in the file, maxFrames) - 1 of the first channel; nothing when the
    // path is not a regular file or the file is not such a WAV.
    static std::optional<std::vector<float>> readFirstChannel (const juce::File& file, int maxFrames);

    // The same for a file's bytes already in memory.
    static std::optional<std::vector<float>> readFirstChannel (const void* bytes, size_t size, int maxFrames);

private:
    // Copies count bytes from offset into dest; false when they cannot all be read.
    using ReadAt = std::function<bool (uint64_t offset, void* dest, size_t count)>;

    static std::optional<std::vector<float>> read (const ReadAt& readAt, uint64_t size, int maxFrames);
};

} // namespace vesk
