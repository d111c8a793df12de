#pragma once

#include "PlayingScenarios.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// What a change of a level does to the output of a built deliverable, as a host automates it: an idle
// instrument stays exactly silent, and a held note is scaled without a thump of its own. The players are
// those of PlayingScenarios.h.
namespace scenarios
{
struct LevelChange
{
    const char* id;
    float from;
    float to;
    bool vrc6 = false;
};

// Every level the chip rests at, moved down and up, with nothing ever played.
inline const std::vector<LevelChange>& idleLevelChanges()
{
    static const std::vector<LevelChange> changes{
        {"masterVolume", 0.8f, 0.3f}, {"masterVolume", 0.3f, 0.8f},    {"masterVolume", 0.51f, 0.3f},
        {"masterVolume", 0.8f, 0.0f}, {"masterVolume", 0.0f, 1.0f},    {"p1Mix", 1.0f, 0.3f},
        {"p2Mix", 1.0f, 0.3f},        {"p2Mix", 0.2f, 1.0f},           {"triMix", 1.0f, 0.3f},
        {"triMix", 0.0f, 1.0f},       {"noiseMix", 1.0f, 0.3f},        {"dpcmMix", 1.0f, 0.3f},
        {"dpcmMix", 0.0f, 1.0f},      {"vrc6P1Mix", 1.0f, 0.3f, true}, {"vrc6SawMix", 1.0f, 0.3f, true},
    };
    return changes;
}

// The host changes one level on an instance that never played a note: not one sample leaves zero, in the block
// of the change or after it.
template <typename Make> void idleLevelChangesStaySilent (Make make)
{
    for (const auto& c : idleLevelChanges())
    {
        SCOPED_TRACE (::testing::Message() << c.id << " " << c.from << " -> " << c.to);
        auto p = make();
        ASSERT_TRUE (p->ready()) << p->error;
        if (c.vrc6)
            p->set ("vrc6Enabled", 1.0f);
        p->set (c.id, c.from);
        const auto before = p->render (0.3);
        EXPECT_EQ (stereoPeak (before, p->lastRight), 0.0f) << "silent before the change";

        p->set (c.id, c.to);
        const auto after = p->render (0.3);
        EXPECT_EQ (stereoPeak (after, p->lastRight), 0.0f) << "peak after the change";
    }
}

// Every level of the chip moved at once, several times, on an idle instance: still exact zeros.
template <typename Make> void idleAutomationOfEveryLevelStaysSilent (Make make)
{
    auto p = make();
    ASSERT_TRUE (p->ready()) << p->error;
    p->set ("vrc6Enabled", 1.0f);
    p->render (0.05);
    float peak = 0.0f;
    for (int step = 0; step < 12; ++step)
    {
        const float level = 0.1f + 0.08f * (float)((step * 5) % 12);
        for (const char* id : {"masterVolume", "p1Mix", "p2Mix", "triMix", "noiseMix", "dpcmMix", "vrc6P1Mix",
                               "vrc6P2Mix", "vrc6SawMix"})
            p->set (id, level);
        const auto out = p->render (0.02);
        peak = std::max (peak, stereoPeak (out, p->lastRight));
    }
    EXPECT_EQ (peak, 0.0f);
}

// A held note with the master volume halved: the output from the change on is the note at half its level, with no
// step of its own. The reference is a second instance that plays the same and keeps its volume; the output's soft
// clip is undone on both sides before they are compared.
template <typename Make> void heldNoteMasterVolumeScalesWithoutAStep (Make make)
{
    auto changed = make();
    auto kept = make();
    ASSERT_TRUE (changed->ready() && kept->ready()) << changed->error << kept->error;
    for (auto* p : {changed.get(), kept.get()})
    {
        p->set ("masterVolume", 0.4f);
        p->noteOn (48);
        p->render (0.5);
    }
    changed->set ("masterVolume", 0.2f);
    const auto halved = changed->render (0.3);
    const auto full = kept->render (0.3);
    ASSERT_EQ (halved.size(), full.size());
    ASSERT_GT (tone::peakOf (full), 0.05f);

    double worst = 0.0;
    for (size_t i = 0; i < full.size(); ++i)
    {
        const double expected = 0.5 * std::atanh ((double)full[i]);
        worst = std::max (worst, std::abs (std::atanh ((double)halved[i]) - expected));
    }
    EXPECT_LT (worst, 1.0e-4) << "largest departure from the note at half its level";
}
} // namespace scenarios
