/*
 * Renders the same reference performance through Brennik.vst3's player and Brennik.clap's player
 * and requires every sample to agree within 1e-6. The loop records the largest difference and
 * where it happens, and a second scan finds the first sample that differs, so a failure shows both
 * the worst point and where the two renders began to part.
 */
#include "Vst3Player.h"

#if BRENNIK_HAS_CLAP
#include "ClapPlayer.h"

// The same performance through Brennik.vst3 and Brennik.clap gives the same audio.
TEST (Formats, Vst3AndClapRenderTheSameAudio)
{
    const auto vst3 = scenarios::referencePerformance ([] { return std::make_unique<vst3test::Vst3Player>(); });
    const auto clap = scenarios::referencePerformance (
        [] { return std::make_unique<vesk::test::ClapPlayer> (scenarios::rate, (std::uint32_t)scenarios::blockSize); });
    ASSERT_EQ (vst3.size(), clap.size());
    // The VST3 render must peak above 0.05, since two silent renders would agree trivially.
    ASSERT_GT (tone::peakOf (vst3), 0.05f);

    double worst = 0.0;
    size_t where = 0;
    for (size_t i = 0; i < vst3.size(); ++i)
        if (std::abs ((double)vst3[i] - clap[i]) > worst)
        {
            worst = std::abs ((double)vst3[i] - clap[i]);
            where = i;
        }
    // first ends at vst3.size() when no sample differs by more than 1e-6, which is why the message
    // checks the index before reading the sample.
    size_t first = 0;
    while (first < vst3.size() && std::abs (vst3[first] - clap[first]) <= 1.0e-6f)
        ++first;
    EXPECT_LT (worst, 1.0e-6) << "at sample " << where << ", first difference at " << first << ": "
                              << (first < vst3.size() ? vst3[first] : 0.0f) << " "
                              << (first < clap.size() ? clap[first] : 0.0f);
}
#endif
