/*
 * Checks that the preset manager's default parameter table matches a hand-written list, entry by
 * entry, for both id and value and in the same order. A manager is built through the shared
 * library fixture. The expected length is pinned at 127, so adding or removing a default means
 * updating the list and that count together.
 */
#include "PresetTestSupport.h"

#include <utility>
#include <vector>

namespace
{
// The default table written out by hand, in its order: every factory preset starts from it, so a
// changed value here changes the whole library.
// clang-format off
const std::vector<std::pair<const char*, float>> kExpectedTable{
    {"masterVolume", 0.8f}, {"masterTune", 0.0f}, {"region", 0.0f}, {"p1Enabled", 1.0f},
    {"p1Duty", 1.0f}, {"p1Volume", 15.0f}, {"p1ConstVol", 1.0f}, {"p1EnvLoop", 0.0f},
    {"p1SweepEnable", 0.0f}, {"p1SweepPeriod", 0.0f}, {"p1SweepNegate", 0.0f}, {"p1SweepShift", 0.0f},
    {"p1Mix", 1.0f}, {"p2Enabled", 0.0f}, {"p2Duty", 1.0f}, {"p2Volume", 15.0f},
    {"p2ConstVol", 1.0f}, {"p2EnvLoop", 0.0f}, {"p2SweepEnable", 0.0f}, {"p2SweepPeriod", 0.0f},
    {"p2SweepNegate", 0.0f}, {"p2SweepShift", 0.0f}, {"p2Mix", 1.0f}, {"triEnabled", 0.0f},
    {"triLinearReload", 127.0f}, {"triLinearControl", 1.0f}, {"triMix", 1.0f}, {"noiseEnabled", 0.0f},
    {"noiseMode", 0.0f}, {"noisePeriod", 0.0f}, {"noiseVolume", 15.0f}, {"noiseConstVol", 1.0f},
    {"noiseEnvLoop", 0.0f}, {"noiseMix", 1.0f}, {"noisePitchTrack", 1.0f}, {"dpcmEnabled", 0.0f},
    {"dpcmRate", 15.0f}, {"dpcmLoop", 0.0f}, {"dpcmMix", 1.0f}, {"dpcmSample", 0.0f},
    {"vrc6Enabled", 0.0f}, {"vrc6P1Duty", 4.0f}, {"vrc6P1Volume", 15.0f}, {"vrc6P1Mix", 1.0f},
    {"vrc6P2Duty", 4.0f}, {"vrc6P2Volume", 15.0f}, {"vrc6P2Mix", 1.0f}, {"vrc6SawRate", 42.0f},
    {"vrc6SawMix", 1.0f}, {"p1Transpose", 0.0f}, {"p2Transpose", 0.0f}, {"triTranspose", 0.0f},
    {"vrc6P1Transpose", 0.0f}, {"vrc6P2Transpose", 0.0f}, {"vrc6SawTranspose", 0.0f}, {"engineMode", 0.0f},
    {"modWaveform", 1.0f}, {"modVoices", 8.0f}, {"modAttack", 0.005f}, {"modDecay", 0.1f},
    {"modSustain", 1.0f}, {"modRelease", 0.1f}, {"modUnison", 1.0f}, {"modDetune", 0.0f},
    {"modPortaEnabled", 0.0f}, {"modPortaTime", 0.1f}, {"modVelToFilter", 0.0f}, {"modVolume", 0.8f},
    {"modOscAEnabled", 1.0f}, {"modOscBEnabled", 0.0f}, {"modWaveformB", 1.0f}, {"modOscBLevel", 0.8f},
    {"modOscBDetune", 0.0f}, {"velocitySens", 0.0f}, {"pitchBendRange", 2.0f}, {"midiMode", 1.0f},
    {"portaEnabled", 0.0f}, {"portaTime", 0.1f}, {"lfoEnabled", 0.0f}, {"lfoRate", 5.0f},
    {"lfoVibratoDepth", 0.0f}, {"lfoTremoloDepth", 0.0f}, {"arpEnabled", 0.0f}, {"arpPattern", 0.0f},
    {"arpRate", 8.0f}, {"arpOctaves", 1.0f}, {"arpGate", 0.8f}, {"bcEnabled", 0.0f},
    {"bcBitDepth", 16.0f}, {"bcRateReduce", 1.0f}, {"bcMix", 1.0f}, {"fltEnabled", 0.0f},
    {"fltType", 0.0f}, {"fltCutoff", 1000.0f}, {"fltResonance", 0.707f}, {"chEnabled", 0.0f},
    {"chRate", 0.5f}, {"chDepth", 0.25f}, {"chMix", 0.3f}, {"dlEnabled", 0.0f},
    {"dlTime", 375.0f}, {"dlFeedback", 0.4f}, {"dlMix", 0.3f}, {"rvEnabled", 0.0f},
    {"rvSize", 0.4f}, {"rvDamping", 0.5f}, {"rvWidth", 0.8f}, {"rvMix", 0.2f},
    {"vrc6P1Enabled", 1.0f}, {"vrc6P2Enabled", 1.0f}, {"vrc6SawEnabled", 1.0f}, {"p1Pan", 0.0f},
    {"p2Pan", 0.0f}, {"triPan", 0.0f}, {"noisePan", 0.0f}, {"dpcmPan", 0.0f},
    {"vrc6P1Pan", 0.0f}, {"vrc6P2Pan", 0.0f}, {"vrc6SawPan", 0.0f}, {"seqEnabled", 0.0f},
    {"seqRate", 8.0f}, {"seqSyncEnabled", 0.0f}, {"seqSyncDiv", 4.0f}, {"arpSyncEnabled", 0.0f},
    {"arpSyncDiv", 3.0f}, {"dlSyncEnabled", 0.0f}, {"dlSyncDiv", 2.0f},
};
// clang-format on

using DefaultTable = vesk::test::LibraryFixture;
} // namespace

TEST_F (DefaultTable, HoldsItsDocumentedValuesInOrder)
{
    const auto manager = makeManager();
    // This pins the hand-written list's own length, so a row dropped or duplicated while editing
    // kExpectedTable fails here, before any comparison runs.
    ASSERT_EQ (kExpectedTable.size(), 127u);
    // ASSERT rather than EXPECT: if the sizes differ the test stops, so the index loop below never
    // reads past the end of manager->defaults.
    ASSERT_EQ (manager->defaults.size(), kExpectedTable.size());
    for (size_t i = 0; i < kExpectedTable.size(); ++i)
    {
        // The trace reports a 1-based position, so a mismatch on "masterVolume" at index 0 prints
        // 1, and one on "dlSyncDiv" at index 126 prints 127.
        SCOPED_TRACE (i + 1);
        EXPECT_EQ (manager->defaults[i].first, kExpectedTable[i].first);
        // Floats are compared exactly, not within a tolerance, so an entry such as 0.707f must
        // equal the stored float bit for bit.
        EXPECT_EQ (manager->defaults[i].second, kExpectedTable[i].second);
    }
}
