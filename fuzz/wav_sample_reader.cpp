// Reads arbitrary bytes as a WAV file picked as a user DPCM sample: whatever the chunks claim, the
// reader either refuses or gives at most the samples asked for, and those encode as a sample.
#include "engine/DpcmSampleManager.h"
#include "engine/WavSampleReader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    constexpr int maxFrames = vesk::DpcmSampleManager::maxWavSamples;
    const auto samples = vesk::WavSampleReader::readFirstChannel (data, size, maxFrames);
    if (!samples.has_value())
        return 0;
    // Every frame takes at least one byte of the input.
    if (samples->size() > size || samples->size() > static_cast<size_t> (maxFrames))
        std::abort();
    const auto bytes = vesk::DpcmSampleManager::wavToDpcm (samples->data(), static_cast<int> (samples->size()));
    if (bytes.size() != (samples->size() + 7) / 8)
        std::abort();
    return 0;
}
