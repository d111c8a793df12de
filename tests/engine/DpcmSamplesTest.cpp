#include "engine/DpcmSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

uint64_t fnv1a (const std::vector<uint8_t>& bytes)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (const auto b : bytes)
        h = (h ^ b) * 0x100000001b3ull;
    return h;
}

// Checksums of the drums as synthesized by an independent double/single-precision model of the
// drum formulas; any change to a formula, the noise generator, the normalisation or the encoder
// shows up here.
TEST (FactoryDrums, AreBitExactAndShared)
{
    struct Drum
    {
        int index;
        size_t bytes;
        uint64_t checksum;
        std::vector<uint8_t> head;
    };
    const Drum drums[] = {
        {0, 456, 0xc046cd05d577b990ull, {0xfe, 0xff, 0xff, 0xaf, 0x6b, 0x55, 0xcd, 0xaa}},
        {1, 498, 0x57ab1478c6ee85adull, {0x32, 0xd8, 0xbf, 0xbf, 0xdb, 0x07, 0x8d, 0xfd}},
        {2, 187, 0xb5bb421ea7913cdbull, {0x12, 0xd8, 0x0f, 0xbf, 0xdb, 0x03, 0x8d, 0x7d}},
        {3, 663, 0x3e8705618ef44efbull, {0xff, 0xff, 0xff, 0x2f, 0x49, 0xad, 0x6d, 0x25}},
    };
    vesk::prepareDpcmSamples();
    for (const auto& d : drums)
    {
        SCOPED_TRACE (d.index);
        const auto& bytes = vesk::getDpcmSample (d.index);
        ASSERT_EQ (bytes.size(), d.bytes);
        EXPECT_EQ (std::vector<uint8_t> (bytes.begin(), bytes.begin() + 8), d.head);
        EXPECT_EQ (fnv1a (bytes), d.checksum);
        EXPECT_EQ (&vesk::getDpcmSample (d.index), &bytes);
    }
}

TEST (FactoryDrums, UnknownIndicesGiveTheKick)
{
    const auto* kick = &vesk::getDpcmSample (0);
    for (const int index : {4, -1, 100, std::numeric_limits<int>::min()})
        EXPECT_EQ (&vesk::getDpcmSample (index), kick) << index;
}

TEST (DeltaEncoder, ByteCountsAndPadding)
{
    EXPECT_TRUE (vesk::encodeDpcmDeltas (nullptr, 0).empty());

    // Nine full-scale samples: eight rising bits, then one meaningful bit in a padded byte.
    const std::vector<float> nine (9, 1.0f);
    EXPECT_EQ (vesk::encodeDpcmDeltas (nine.data(), nine.size()), (std::vector<uint8_t>{0xFF, 0x01}));
}

TEST (DeltaEncoder, SilenceAlternatesAroundTheStartLevel)
{
    // Target 63 from level 64: down, up, down, ... least significant bit first.
    const std::vector<float> zeros (16, 0.0f);
    EXPECT_EQ (vesk::encodeDpcmDeltas (zeros.data(), zeros.size()), (std::vector<uint8_t>{0xAA, 0xAA}));
}

TEST (DeltaEncoder, OutOfRangeAndNaNInputsAreClamped)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float value;
        uint8_t expected;
    };
    for (const auto& c :
         {Case{1.0e30f, 0xFF}, Case{inf, 0xFF}, Case{-inf, 0x00}, Case{-1.0e30f, 0x00}, Case{nan, 0xAA}})
    {
        const std::vector<float> in (8, c.value);
        EXPECT_EQ (vesk::encodeDpcmDeltas (in.data(), in.size()), std::vector<uint8_t>{c.expected}) << c.value;
    }
}

} // namespace
