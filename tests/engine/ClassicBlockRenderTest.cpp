/*
 * Renders every scripted scenario at three sample rates and checks two things. First, the
 * per-sample output must hash to a recorded value. Second, block rendering in pieces of several
 * maximum lengths must give the same floats bit for bit. Setting BRENNIK_PRINT_CLASSIC_HASHES
 * prints each hash in the table's own entry format.
 */
#include "ClassicScenarios.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace
{
using namespace classicscenarios;

// The per-sample output of every scenario, recorded before the chip learnt to render runs between events.
const std::map<std::pair<std::string, int>, uint64_t> recordedHashes = {
    {{"vibrato", 44100}, 0x36a351a420340066ull},
    {{"vibrato", 48000}, 0x9ecf7e3962c06897ull},
    {{"vibrato", 96000}, 0x706bc4bda04ea46bull},
    {{"sweeps", 44100}, 0x132e0bae7a102d0eull},
    {{"sweeps", 48000}, 0x1e21c0c5c3d860c2ull},
    {{"sweeps", 96000}, 0x4a35f7b0345a3125ull},
    {{"looping envelopes", 44100}, 0x03e1cea77db1085eull},
    {{"looping envelopes", 48000}, 0xd8576021e9981bd4ull},
    {{"looping envelopes", 96000}, 0xfe44bb1b1a93327full},
    {{"dpcm", 44100}, 0x3fe368467d56f469ull},
    {{"dpcm", 48000}, 0xdb9f1ca0026793e8ull},
    {{"dpcm", 96000}, 0x80d97a7f6193ab01ull},
    {{"short noise", 44100}, 0x21fa685f1d03298full},
    {{"short noise", 48000}, 0x280dc6074e7c95c2ull},
    {{"short noise", 96000}, 0xe867f1317301d70cull},
    {{"vrc6", 44100}, 0x06e80156cf713190ull},
    {{"vrc6", 48000}, 0x5e6f4e9462d18d97ull},
    {{"vrc6", 96000}, 0xf36f70320f632087ull},
    {{"quiet vrc6", 44100}, 0x7b2daa74ea6e107dull},
    {{"quiet vrc6", 48000}, 0x741f53b8d4ae41a5ull},
    {{"quiet vrc6", 96000}, 0xd8fd5133e2194615ull},
};

// Rates shared by both tests. Each is cast to int to form the table key, together with the
// scenario name.
constexpr double rates[] = {44100.0, 48000.0, 96000.0};
} // namespace

TEST (ClassicBlockRender, PerSampleOutputMatchesTheRecording)
{
    const bool print = std::getenv ("BRENNIK_PRINT_CLASSIC_HASHES") != nullptr;
    for (const auto& scenario : all())
        for (const double rate : rates)
        {
            const uint64_t hash = hashOf (render (scenario, rate));
            if (print)
                std::printf ("    {{\"%s\", %d}, 0x%016llxull},\n", scenario.name.c_str(), (int)rate,
                             (unsigned long long)hash);
            const auto recorded = recordedHashes.find ({scenario.name, (int)rate});
            // A scenario or rate missing from the table fails the test instead of passing
            // silently.
            if (recorded == recordedHashes.end())
                ADD_FAILURE() << "no recording for " << scenario.name << " at " << rate;
            else
                EXPECT_EQ (hash, recorded->second) << scenario.name << " at " << rate;
        }
}

TEST (ClassicBlockRender, BlockPathMatchesPerSamplePathSampleForSample)
{
    for (const auto& scenario : all())
        for (const double rate : rates)
        {
            const auto reference = render (scenario, rate);
            // Piece length 1 forces one-sample blocks and 7 puts block edges at odd places. 1 <<
            // 20 is longer than any scenario (at most 0.6 s × 96000 = 57600 samples), so only
            // event times split the blocks there.
            for (const int maxPiece : {1, 7, 512, 1 << 20})
            {
                const auto blocks = render (scenario, rate, maxPiece);
                ASSERT_EQ (blocks.size(), reference.size());
                // Floats are compared with memcmp, so a flipped sign on zero or any bit difference
                // counts. mismatch stops at the first differing float; dividing by numOutputs
                // gives its sample and the remainder gives its channel.
                size_t mismatch = 0;
                while (mismatch < blocks.size() &&
                       std::memcmp (&blocks[mismatch], &reference[mismatch], sizeof (float)) == 0)
                    ++mismatch;
                EXPECT_EQ (mismatch, blocks.size())
                    << scenario.name << " at " << rate << " in pieces of " << maxPiece << ": sample "
                    << mismatch / vesk::Apu::numOutputs << " channel " << mismatch % vesk::Apu::numOutputs;
            }
        }
}
