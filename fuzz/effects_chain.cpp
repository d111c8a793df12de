// Runs the effects chain with settings and audio taken from the input, at usable and
// unusable sample rates, and stops on any non-finite output sample.
#include "engine/EffectsChain.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

namespace
{
// Hands out input bytes in order and returns 0 once they run out, so settings and audio can be
// read without bounds checks.
struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    // A value in [lo, hi] from one byte.
    float range (float lo, float hi) { return lo + (hi - lo) * (float)byte() / 255.0f; }
    // Only the low bit counts.
    bool flag() { return (byte() & 1) != 0; }
};

void configure (vesk::EffectsChain& chain, Reader& in)
{
    chain.bitCrush.enabled = in.flag();
    chain.bitCrush.bitDepth = in.range (1.0f, 16.0f);
    // The level count is assigned as 2 to the bit depth: depth 1 gives 2 levels and depth 16 gives
    // 65536.
    chain.bitCrush.levels = std::pow (2.0f, chain.bitCrush.bitDepth);
    chain.bitCrush.rateReduce = in.range (1.0f, 50.0f);
    chain.bitCrush.mix = in.range (0.0f, 1.0f);
    chain.filter.enabled = in.flag();
    // The filter type is one of four values, 0 to 3.
    chain.filter.setType (in.byte() % 4);
    chain.filter.cutoff = in.range (20.0f, 20000.0f);
    chain.filter.resonance = in.range (0.1f, 10.0f);
    chain.filter.coefficientsDirty = true;
    chain.chorus.enabled = in.flag();
    chain.chorus.rate = in.range (0.1f, 10.0f);
    chain.chorus.depth = in.range (0.0f, 1.0f);
    chain.chorus.mix = in.range (0.0f, 1.0f);
    chain.delay.enabled = in.flag();
    chain.delay.timeMs = in.range (10.0f, 2000.0f);
    // Feedback stays below 1, at most 0.95.
    chain.delay.feedback = in.range (0.0f, 0.95f);
    chain.delay.mix = in.range (0.0f, 1.0f);
    chain.reverb.enabled = in.flag();
    chain.reverb.size = in.range (0.0f, 1.0f);
    chain.reverb.damping = in.range (0.0f, 1.0f);
    chain.reverb.width = in.range (0.0f, 1.0f);
    chain.reverb.mix = in.range (0.0f, 1.0f);
    chain.inputIsStereo = in.flag();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The first seven are usable rates; the last four are not.
    static const double rates[] = {8000.0,
                                   11025.0,
                                   22050.0,
                                   44100.0,
                                   48000.0,
                                   96000.0,
                                   192000.0,
                                   0.0,
                                   -44100.0,
                                   std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity()};
    // The chain is shared by all inputs; each input prepares it again before use.
    static auto chain = std::make_unique<vesk::EffectsChain>();
    // Denormals are flushed for the rest of this input's run.
    juce::ScopedNoDenormals noDenormals;

    Reader in{data, size};
    // The first prepare always uses one of the seven usable rates; the second may use any of the
    // eleven, so the unusable ones arrive after a real preparation.
    const double first = rates[in.byte() % 7];
    chain->prepare (first, 512);
    chain->prepare (rates[in.byte() % std::size (rates)], 512);
    configure (*chain, in);

    const int channels = 1 + in.byte() % 3;
    // There are one to three channels, and the block size, 1 to 512, never exceeds the 512 given
    // to prepare.
    const int blockSize = 1 + in.byte() % 512;
    juce::AudioBuffer<float> buffer (channels, blockSize);
    for (int block = 0; block < 16; ++block)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, (float)(int8_t)in.byte() / 64.0f);
        chain->process (buffer);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                if (!std::isfinite (buffer.getSample (c, i)))
                    std::abort();
        // A byte of 0xFF after a block changes the settings mid-run; past the end the byte reads
        // 0, so this does not fire.
        if (in.byte() == 0xFF)
            configure (*chain, in);
    }
    // The chain is reset before the next input uses it.
    chain->reset();
    return 0;
}
