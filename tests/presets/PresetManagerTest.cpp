/*
 * Tests PresetManager's in-memory list: the factory default table and its Init preset, lookups and
 * their answers for bad indices, how applyPreset writes values into a ParameterHost's parameter
 * tree, and how the factory part is shared between managers. addUserPreset puts records straight
 * onto the end of the list without touching disk, giving each a file path under the preset folder,
 * so most tests need no files.
 */
#include "PresetTestSupport.h"

#include <cmath>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

using namespace vesk;
using vesk::test::ParameterHost;

namespace
{
class PresetManagerTest : public vesk::test::LibraryFixture
{
protected:
    PresetManagerTest()
        : manager (makeManager())
    {
    }

    // Appends a record to the user part of the list, as loading a user file would.
    int addUserPreset (Preset preset)
    {
        // The path is group folder plus name plus ".xml", so file lookups can match it; the
        // returned index is the new last entry.
        preset.file = presetDir().getChildFile (preset.group).getChildFile (preset.name + ".xml");
        manager->presets.push_back (std::move (preset));
        return (int)manager->presets.size() - 1;
    }

    std::unique_ptr<PresetManager> manager;
    ParameterHost host;
};
} // namespace

TEST_F (PresetManagerTest, DefaultTableHas127EntriesAndFactoryPartStartsWithInit)
{
    // Index 94 is checked to pin the table's order, not just its length.
    ASSERT_EQ (manager->defaults.size(), 127u);
    EXPECT_EQ (manager->defaults.front().first, "masterVolume");
    EXPECT_EQ (manager->defaults.back().first, "dlSyncDiv");
    EXPECT_FLOAT_EQ (manager->defaults[94].second, 0.707f); // fltResonance

    ASSERT_GE (manager->factoryCount, 1u);
    // With no user files the list holds only the factory part.
    EXPECT_EQ (manager->factoryCount, manager->presets.size()); // empty user folder
    EXPECT_EQ (manager->getPresetName (0), "Init");
    EXPECT_EQ (manager->presets[0].params.size(), 127u);

    // Every table id is a real parameter.
    for (const auto& [id, value] : manager->defaults)
        EXPECT_NE (host.apvts.getParameter (id), nullptr) << id;
}

TEST_F (PresetManagerTest, InvalidIndicesGiveNeutralAnswers)
{
    const int size = manager->getNumPresets();
    for (const int index : {-1, size, size + 10})
    {
        EXPECT_EQ (manager->getPresetName (index), "---");
        // The same shared object is returned for every bad index, so a reference to the result
        // never dangles.
        EXPECT_EQ (&manager->getPresetName (index), &vesk::emptyName);
        EXPECT_TRUE (manager->getPresetGroup (index).isEmpty());
        EXPECT_EQ (manager->getPreset (index), nullptr);
        EXPECT_EQ (manager->getPresetEngineMode (index), 0);
        EXPECT_FALSE (manager->presetHasStepSeqData (index));
        EXPECT_EQ (manager->getPresetFile (index), juce::File());
        EXPECT_FALSE (manager->applyPreset (index, host.apvts));
        EXPECT_TRUE (manager->favoriteKey (index).isEmpty());
    }
}

TEST_F (PresetManagerTest, ApplyingInitSetsExactlyTheTableAndLeavesTheRest)
{
    // Move every parameter away from where Init would put it.
    for (auto* p : host.getParameters())
        p->setValueNotifyingHost (p->getValue() > 0.5f ? 0.1f : 0.9f);
    std::map<juce::String, float> before;
    for (auto* p : host.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            before[ranged->getParameterID()] = ranged->getValue();

    // Init has no split map, and in these tests applyPreset returns true only for a record that
    // has one.
    EXPECT_FALSE (manager->applyPreset (0, host.apvts));

    std::set<juce::String> tableIds;
    for (const auto& [id, value] : manager->defaults)
    {
        tableIds.insert (id);
        auto* p = host.apvts.getParameter (id);
        // Compared after a round trip through the normalised range, so a parameter that rounds or
        // snaps its value still passes.
        EXPECT_NEAR (host.plain (id), p->convertFrom0to1 (p->convertTo0to1 (value)), 1e-4f) << id;
    }
    int untouched = 0;
    for (const auto& [id, normalised] : before)
        if (tableIds.count (id) == 0)
        {
            EXPECT_EQ (host.apvts.getParameter (id)->getValue(), normalised) << id;
            ++untouched;
        }
    // The 29 parameters outside the table must keep their moved values exactly.
    EXPECT_EQ (untouched, 29);
}

TEST_F (PresetManagerTest, ParametersOutsideTheTableSurviveALaterInit)
{
    // modFilterCutoff is not in the default table, so it is expected to stay at 640 after Init is
    // applied.
    auto acid = manager->makePreset ("Acid", {{"engineMode", 1.0f}, {"modFilterCutoff", 640.0f}});
    const int index = addUserPreset (acid);
    manager->applyPreset (index, host.apvts);
    manager->applyPreset (0, host.apvts);
    EXPECT_NEAR (host.plain ("modFilterCutoff"), 640.0f, 0.5f);
}

TEST_F (PresetManagerTest, SingleEntriesApplyAndUnknownOrBrokenEntriesAreSkipped)
{
    host.setPlain ("p1Volume", 3.0f);
    host.setPlain ("dlTime", 200.0f);

    Preset p;
    p.name = "Sparse";
    p.params = {{"noSuchParameter", 1.0f},
                {"dlTime", std::numeric_limits<float>::quiet_NaN()},
                {"dlFeedback", std::numeric_limits<float>::infinity()},
                {"arpRate", 12.0f}};
    const int index = addUserPreset (p);

    // The unknown id is skipped and the NaN and infinite values are not applied; p1Volume is not
    // in the record and keeps 3.
    EXPECT_FALSE (manager->applyPreset (index, host.apvts));
    EXPECT_FLOAT_EQ (host.plain ("arpRate"), 12.0f);
    EXPECT_FLOAT_EQ (host.plain ("p1Volume"), 3.0f);
    EXPECT_NEAR (host.plain ("dlTime"), 200.0f, 0.5f);
    EXPECT_TRUE (std::isfinite (host.plain ("dlFeedback")));
}

TEST_F (PresetManagerTest, SplitMapSetsRoutingOnlyWhenPresent)
{
    host.setPlain ("splitChNoise", 2.0f);
    Preset plain;
    plain.name = "NoMap";
    EXPECT_FALSE (manager->applyPreset (addUserPreset (plain), host.apvts));
    EXPECT_FLOAT_EQ (host.plain ("splitChNoise"), 2.0f);

    Preset mapped;
    mapped.name = "Map";
    mapped.hasSplitMap = true;
    EXPECT_TRUE (manager->applyPreset (addUserPreset (mapped), host.apvts));
    // A record with the flag set but its split map left at default gives these plain routing
    // values.
    const float expected[8] = {0, 1, 2, 9, 3, 4, 5, 6};
    const char* ids[8] = {"splitChP1",   "splitChP2",     "splitChTri",    "splitChNoise",
                          "splitChDpcm", "splitChVrc6P1", "splitChVrc6P2", "splitChVrc6Saw"};
    for (int j = 0; j < 8; ++j)
        EXPECT_FLOAT_EQ (host.plain (ids[j]), expected[j]) << ids[j];
}

TEST_F (PresetManagerTest, EngineModeComesFromTheFirstEntry)
{
    Preset half;
    half.params = {{"engineMode", 0.5f}, {"engineMode", 0.0f}};
    Preset none;
    none.params = {{"p1Volume", 4.0f}};
    // Only the first engineMode entry counts, so the later 0 is ignored and 0.5 gives mode 1; with
    // no entry the mode is 0.
    EXPECT_EQ (manager->getPresetEngineMode (addUserPreset (half)), 1);
    EXPECT_EQ (manager->getPresetEngineMode (addUserPreset (none)), 0);
    EXPECT_EQ (manager->getPresetEngineMode (0), 0);
}

TEST_F (PresetManagerTest, MakePresetKeepsFirstPositionAndLastValue)
{
    const auto p = manager->makePreset ("Twice", {{"p1Volume", 3.0f},
                                                  {"modFilterReso", 0.2f},
                                                  {"modFilterDrive", 0.1f},
                                                  {"p1Volume", 7.0f},
                                                  {"modFilterReso", 0.4f}});
    // 127 table entries plus 2 new ids gives 129: p1Volume stays at its table position 5 with the
    // last value 7, and the new ids follow in order of first appearance, again with the last
    // value.
    ASSERT_EQ (p.params.size(), 129u);
    EXPECT_EQ (p.params[5].first, "p1Volume");
    EXPECT_FLOAT_EQ (p.params[5].second, 7.0f);
    EXPECT_EQ (p.params[127].first, "modFilterReso");
    EXPECT_FLOAT_EQ (p.params[127].second, 0.4f);
    EXPECT_EQ (p.params[128].first, "modFilterDrive");
    EXPECT_TRUE (p.category.isEmpty());
}

TEST_F (PresetManagerTest, LookupsPreferUserPresetsAndNeverMatchFactoryFiles)
{
    EXPECT_EQ (manager->indexOfPreset ("Init", {}), 0);
    EXPECT_EQ (manager->indexOfPresetFile (juce::File()), -1);
    EXPECT_EQ (manager->getFirstPresetInGroup ({}), 0);

    Preset grouped;
    grouped.name = "Init";
    grouped.group = "Bass";
    const int inGroup = addUserPreset (grouped);
    // A user "Init" in group "Bass" does not answer a lookup with an empty group; the group has to
    // match.
    EXPECT_EQ (manager->indexOfPreset ("Init", {}), 0);
    EXPECT_EQ (manager->indexOfPreset ("Init", "Bass"), inGroup);
    EXPECT_EQ (manager->getFirstPresetInGroup ("Bass"), inGroup);

    Preset top;
    top.name = "Init";
    const int user = addUserPreset (top);
    // Once a user "Init" exists without a group it wins over the factory one; the lookup is
    // case-sensitive.
    EXPECT_EQ (manager->indexOfPreset ("Init", {}), user);
    EXPECT_EQ (manager->indexOfPreset ("init", {}), -1);
    EXPECT_EQ (manager->indexOfPresetFile (manager->presets[(size_t)user].file), user);
    // Factory records have no file, so no file lookup can match them.
    EXPECT_EQ (manager->getPresetFile (0), juce::File());
}

TEST_F (PresetManagerTest, StepDataIsCopiedOnlyWhenThePresetHasIt)
{
    std::array<StepSequenceData, 8> out;
    out[2].numVol = 5;
    out[2].vol[0] = 3;
    // Init has no step data: false is returned and the buffer keeps what it held.
    EXPECT_FALSE (manager->getPresetStepSeqData (0, out));
    EXPECT_EQ (out[2].numVol, 5);
    EXPECT_EQ (out[2].vol[0], 3);

    Preset seq;
    seq.hasStepSeq = true;
    seq.stepSeq[3].numPitch = 2;
    seq.stepSeq[3].pitch[1] = -7;
    const int index = addUserPreset (seq);
    EXPECT_TRUE (manager->presetHasStepSeqData (index));
    EXPECT_TRUE (manager->getPresetStepSeqData (index, out));
    // Copying replaces all eight slots, so the slot the record left empty goes back to 0.
    EXPECT_EQ (out[2].numVol, 0);
    EXPECT_EQ (out[3].pitch[1], -7);
}

// The factory library is made once per process and held by every manager, read-only; a manager that changes a
// factory record changes only its own copy.
TEST_F (PresetManagerTest, ManagersShareOneFactoryLibraryAndKeepTheirOwnChanges)
{
    std::vector<std::unique_ptr<PresetManager>> others (4);
    {
        std::vector<std::thread> threads;
        for (auto& other : others)
            threads.emplace_back ([this, &other] { other = makeManager(); });
        for (auto& t : threads)
            t.join();
    }
    const auto& shared = std::as_const (manager->presets);
    for (const auto& other : others)
    {
        const auto& list = std::as_const (other->presets);
        ASSERT_EQ (other->factoryCount, manager->factoryCount);
        for (size_t i = 0; i < manager->factoryCount; ++i)
            ASSERT_EQ (&list[i], &shared[i]) << i;
    }

    const auto name = shared[1].name;
    const int user = addUserPreset (manager->makePreset ("Mine", {}));
    // This manager changes a factory record; the others must still report the old name.
    manager->presets[1].name = "Changed";
    EXPECT_EQ (manager->getPresetName (1), "Changed");
    EXPECT_EQ (manager->getPresetName (user), "Mine");
    EXPECT_EQ ((int)manager->presets.size() - 1, user);
    for (const auto& other : others)
        EXPECT_EQ (other->getPresetName (1), name);

    manager->refreshUserPresets(); // drops the user record, keeps the changed factory part
    EXPECT_EQ (manager->presets.size(), manager->factoryCount);
    EXPECT_EQ (manager->getPresetName (1), "Changed");
}
