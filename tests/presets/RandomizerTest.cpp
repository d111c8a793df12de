/*
 * Checks PatchRandomizer on a parameter host. randomize must write only its engine's parameters,
 * each with one change gesture, and keep every rolled value within fixed ranges and sounding
 * rules. Seeded rolls must repeat and match golden values, and mutate must keep each value within
 * the given normalised distance of where it was and cap delay feedback. GestureLog listens to
 * every parameter while it lives and counts begun gestures per id, which is how the tests see what
 * a call touched. The engine is chosen through the engineMode parameter before rolling.
 */
#include "PresetTestSupport.h"
#include "presets/PatchRandomizer.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace vesk;

namespace
{
// Records, per parameter id, how many change gestures began.
class GestureLog : private juce::AudioProcessorParameter::Listener
{
public:
    // Registers on every parameter here and unregisters in the destructor, so a log must not
    // outlive its processor and counts only gestures begun during its lifetime.
    explicit GestureLog (juce::AudioProcessor& p)
        : processor (p)
    {
        for (auto* param : processor.getParameters())
            param->addListener (this);
    }

    ~GestureLog() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }

    std::map<juce::String, int> gestures;

private:
    void parameterValueChanged (int, float) override {}
    // Only gesture starts are counted; value changes made without a gesture leave no record. The
    // cast assumes every parameter is a RangedAudioParameter.
    void parameterGestureChanged (int index, bool starting) override
    {
        if (starting)
            ++gestures[dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index])->getParameterID()];
    }

    juce::AudioProcessor& processor;
};

class RandomizerTest : public ::testing::Test
{
protected:
    void setEngine (int mode) { host.setPlain ("engineMode", (float)mode); }
    float plain (const char* id) { return host.plain (id); }
    // Boolean parameters read as on above the midpoint of their 0..1 plain range.
    bool on (const char* id) { return host.plain (id) > 0.5f; }

    // An id counts as modern-engine-only when it starts with mod; the classic-only set below is
    // likewise matched by prefix.
    static bool isModernId (const juce::String& id) { return id.startsWith ("mod"); }
    static bool isClassicOnlyId (const juce::String& id)
    {
        for (const char* prefix : {"p1", "p2", "tri", "noise", "dpcm", "vrc6", "porta", "flt"})
            if (id.startsWith (prefix))
                return true;
        return false;
    }

    // Each id's plain value within [lo, hi], with room for the parameter's step.
    template <size_t N> void expectWithin (const std::tuple<const char*, float, float> (&ranges)[N])
    {
        for (const auto& [id, lo, hi] : ranges)
        {
            // The 0.011 margin covers step rounding: a bound of 0.65 on a parameter stepped by
            // 0.01 may snap to 0.64, which still passes.
            EXPECT_GE (plain (id), lo - 0.011f) << id;
            EXPECT_LE (plain (id), hi + 0.011f) << id;
        }
    }

    vesk::test::ParameterHost host;
};
} // namespace

TEST_F (RandomizerTest, EachEngineWritesItsOwnParametersOnceEach)
{
    // Mode 0 may touch no mod ids and mode 1 no classic-only ids, per the checks in the loop.
    for (const int mode : {0, 1})
    {
        setEngine (mode);
        // The log is made after setEngine, so the engineMode write is not counted, and engineMode
        // is then checked to stay untouched by the roll.
        GestureLog log (host);
        juce::Random random (7);
        PatchRandomizer::randomize (host.apvts, random);

        int total = 0;
        for (const auto& [id, count] : log.gestures)
        {
            EXPECT_EQ (count, 1) << id;
            total += count;
            EXPECT_FALSE (mode == 0 && isModernId (id)) << id;
            EXPECT_FALSE (mode == 1 && isClassicOnlyId (id)) << id;
        }
        // The exact number of parameters each engine's roll writes; adding or removing a
        // randomised parameter changes it.
        EXPECT_EQ (total, mode == 0 ? 69 + 26 : 27 + 26);
        // Instance settings, routing and the engine selector itself must never be rolled.
        for (const char* untouched : {"engineMode", "masterVolume", "tuningSystem", "midiMode", "seqEnabled",
                                      "dlSyncEnabled", "userCC1Target", "splitChP1"})
            EXPECT_EQ (log.gestures.count (untouched), 0u) << untouched;
    }
}

TEST_F (RandomizerTest, ClassicRollsStayInRangeAndAlwaysSound)
{
    // No engine is set, so the rolls run in the engine the fresh host starts in, and each seed
    // rolls over the previous seed's result.
    for (int seed = 1; seed <= 300; ++seed)
    {
        juce::Random random (seed);
        PatchRandomizer::randomize (host.apvts, random);
        SCOPED_TRACE (seed);

        // At least one of these voices must be on, so every roll makes sound.
        EXPECT_TRUE (on ("p1Enabled") || on ("p2Enabled") || on ("triEnabled") || on ("vrc6Enabled"));
        // With the VRC6 block on and both its pulses off, the saw must be on; with the block off,
        // all three of its voices must be off too.
        if (on ("vrc6Enabled") && !on ("vrc6P1Enabled") && !on ("vrc6P2Enabled"))
        {
            EXPECT_TRUE (on ("vrc6SawEnabled"));
        }
        if (!on ("vrc6Enabled"))
        {
            EXPECT_FALSE (on ("vrc6P1Enabled") || on ("vrc6P2Enabled") || on ("vrc6SawEnabled"));
        }
        const bool sweep = on ("p1SweepEnable");
        // Sweep period and shift reach 1 or more exactly when the sweep is enabled, and negate may
        // be on only with the sweep.
        EXPECT_EQ (plain ("p1SweepPeriod") >= 1, sweep);
        EXPECT_EQ (plain ("p1SweepShift") >= 1, sweep);
        EXPECT_TRUE (sweep || !on ("p1SweepNegate"));

        const std::tuple<const char*, float, float> ranges[] = {
            {"p1Duty", 0, 3},
            {"p1Volume", 10, 15},
            {"p2Volume", 10, 15},
            {"p1Mix", 0.65f, 1},
            {"triLinearReload", 48, 127},
            {"triMix", 0.7f, 1},
            {"noisePeriod", 0, 15},
            {"noiseVolume", 8, 15},
            {"noiseMix", 0.35f, 0.85f},
            {"dpcmSample", 0, 3},
            {"dpcmRate", 12, 15},
            {"vrc6P1Duty", 0, 7},
            {"vrc6SawRate", 25, 55},
            {"p1Transpose", -12, 12},
            {"vrc6SawPan", -0.5f, 0.5f},
            {"portaTime", 0.02f, 0.25f},
            {"fltCutoff", 370, 14300},
            {"fltResonance", 0.3f, 1.5f},
            {"lfoRate", 3, 7.5f},
            {"lfoTremoloDepth", 0, 0.4f},
            {"arpPattern", 0, 4},
            {"arpOctaves", 1, 2},
            {"bcBitDepth", 4, 10},
            {"dlTime", 120, 600},
            {"dlFeedback", 0.15f, 0.55f},
            {"rvMix", 0.1f, 0.35f},
        };
        expectWithin (ranges);
        // Some parameters are pinned rather than rolled: linear control always on, DPCM loop
        // always off, and the triangle transpose drawn only from this set of intervals.
        EXPECT_TRUE (on ("triLinearControl"));
        EXPECT_FALSE (on ("dpcmLoop"));
        const float transpose = plain ("triTranspose");
        EXPECT_TRUE (std::set<float> ({-12, -7, -5, 0, 5, 7, 12}).count (transpose)) << transpose;
    }
}

TEST_F (RandomizerTest, ModernRollsStayInRange)
{
    // Set once; the loop reuses the host, so each seed rolls over the last result.
    setEngine (1);
    for (int seed = 1; seed <= 300; ++seed)
    {
        juce::Random random (seed);
        PatchRandomizer::randomize (host.apvts, random);
        SCOPED_TRACE (seed);

        EXPECT_TRUE (on ("modOscAEnabled"));
        // Unison takes only 1, 3, 5 or 7 voices; a stack of more than one gets a detune of at
        // least 6, a single voice at most 8, each with 0.01 slack.
        EXPECT_TRUE (std::set<float> ({1, 3, 5, 7}).count (plain ("modUnison")));
        const bool stacked = plain ("modUnison") > 1.0f;
        EXPECT_TRUE (stacked ? plain ("modDetune") >= 5.99f : plain ("modDetune") <= 8.01f) << plain ("modDetune");
        const float detuneB = plain ("modOscBDetune");
        // Oscillator B's detune is either one of these fixed intervals or a fine offset of about
        // 0.05 to 0.3 in magnitude.
        const bool fixedInterval = std::set<float> ({0, 12, -12, 7, -5}).count (detuneB) > 0;
        EXPECT_TRUE (fixedInterval || (std::abs (detuneB) >= 0.04f && std::abs (detuneB) <= 0.31f)) << detuneB;
        // Cross modulation must be fully off while oscillator B is off, and at least 0.24 whenever
        // a cross mode is chosen.
        if (!on ("modOscBEnabled"))
        {
            EXPECT_TRUE (plain ("modOscCrossMode") == 0 && plain ("modOscCrossAmt") == 0);
        }
        if (plain ("modOscCrossMode") > 0)
        {
            EXPECT_GE (plain ("modOscCrossAmt"), 0.24f);
        }
        const float env = std::abs (plain ("modFilterEnvAmt"));
        // The filter envelope amount is either exactly zero or between 0.5 and 4 in either
        // direction.
        EXPECT_TRUE (env == 0 || (env >= 0.49f && env <= 4.01f)) << env;

        const std::tuple<const char*, float, float> ranges[] = {
            {"modWaveform", 0, 6},
            {"modOscBLevel", 0.4f, 1},
            {"modAttack", 0.001f, 0.8f},
            {"modDecay", 0.05f, 0.8f},
            {"modSustain", 0, 1},
            {"modRelease", 0.05f, 0.9f},
            {"modFilterCutoff", 200, 17500},
            {"modFilterReso", 0, 0.65f},
            {"modFilterType", 0, 2},
            {"modFilterAttack", 0.001f, 0.05f},
            {"modFilterKeytrack", 0, 0.7f},
            {"modFilterDrive", 0, 0.65f},
            {"modVelToFilter", 0, 0.7f},
            {"modPortaTime", 0.03f, 0.3f},
            {"chRate", 0.2f, 1.5f},
        };
        expectWithin (ranges);
    }
}

// The probe copies the randomizer's first four draws and looks for a seed where all four land
// above the thresholds, so every voice wish fails. These thresholds must track the randomizer's
// own, or the chosen seed no longer exercises the fallback to pulse one.
TEST_F (RandomizerTest, PulseOneSoundsWhenEveryVoiceWishFails)
{
    int seed = 1;
    // The loop has no upper bound and ends at the first matching seed.
    for (;; ++seed)
    {
        juce::Random probe (seed);
        const float a = probe.nextFloat(), b = probe.nextFloat(), c = probe.nextFloat(), d = probe.nextFloat();
        if (a >= 0.85f && b >= 0.6f && c >= 0.55f && d >= 0.25f)
            break;
    }
    // Pulse one is switched off first, so the check shows the randomizer turning it on rather than
    // a leftover value.
    host.setPlain ("p1Enabled", 0.0f);
    juce::Random random (seed);
    PatchRandomizer::randomize (host.apvts, random);
    EXPECT_TRUE (on ("p1Enabled"));
    EXPECT_FALSE (on ("p2Enabled") || on ("triEnabled") || on ("vrc6Enabled"));
}

TEST_F (RandomizerTest, SeededRollsAreRepeatable)
{
    // Each roll uses a new host so earlier rolls cannot leak in. It returns every normalised value
    // along with a few plain values for the golden comparison.
    const auto roll = [this] (int mode)
    {
        vesk::test::ParameterHost fresh;
        fresh.setPlain ("engineMode", (float)mode);
        juce::Random random (20261214);
        PatchRandomizer::randomize (fresh.apvts, random);
        std::vector<float> values;
        for (auto* p : fresh.getParameters())
            values.push_back (p->getValue());
        return std::make_pair (values, std::vector<float>{fresh.plain ("p1Duty"), fresh.plain ("noisePeriod"),
                                                          fresh.plain ("dlTime"), fresh.plain ("modWaveform"),
                                                          fresh.plain ("modRelease"), fresh.plain ("rvSize")});
    };
    // Two rolls with one seed and engine must give identical normalised values for every
    // parameter.
    EXPECT_EQ (roll (0).first, roll (0).first);
    EXPECT_EQ (roll (1).first, roll (1).first);
    // Golden values of one seed: a change in the order of draws shows here.
    const auto classic = roll (0).second;
    const auto modern = roll (1).second;
    const std::vector<float> expectedClassic{3.0f, 0.0f, 553.8f, 1.0f, 0.1f, 0.68f};
    const std::vector<float> expectedModern{1.0f, 0.0f, 358.9f, 0.0f, 0.103f, 0.28f};
    for (size_t i = 0; i < expectedClassic.size(); ++i)
    {
        // A tolerance of 1e-3 absorbs float rounding but not a different draw.
        EXPECT_NEAR (classic[i], expectedClassic[i], 1e-3f) << i;
        EXPECT_NEAR (modern[i], expectedModern[i], 1e-3f) << i;
    }
}

TEST_F (RandomizerTest, MutationNeverLeavesItsBoundsOrItsEngine)
{
    for (const int mode : {0, 1})
    {
        setEngine (mode);
        for (int seed = 1; seed <= 40; ++seed)
        {
            // Normalised values from before the mutation, keyed by id, set each parameter's
            // allowed window.
            std::map<juce::String, float> before;
            for (auto* p : host.getParameters())
                before[dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID()] = p->getValue();

            GestureLog log (host);
            juce::Random random (seed);
            // An amount of 0.08 lets each chosen parameter move at most 0.08 in normalised terms.
            PatchRandomizer::mutate (host.apvts, random, 0.08f);
            // Every mutation must change at least one parameter.
            EXPECT_FALSE (log.gestures.empty());
            for (const auto& [id, count] : log.gestures)
            {
                EXPECT_EQ (count, 1) << id;
                EXPECT_FALSE (mode == 0 && isModernId (id)) << id;
                EXPECT_FALSE (mode == 1 && isClassicOnlyId (id)) << id;
                // Values snap to the parameter's steps, so allow one step beyond the normalised bound.
                auto* p = host.apvts.getParameter (id);
                const auto& range = p->getNormalisableRange();
                // The window is clamped to 0..1 before conversion, then widened by one interval
                // each side. For example, a parameter at 0.05 normalised gets a lower bound of the
                // range's minimum less one step.
                const float lo = range.convertFrom0to1 (juce::jmax (0.0f, before[id] - 0.08f)) - range.interval;
                const float hi = range.convertFrom0to1 (juce::jmin (1.0f, before[id] + 0.08f)) + range.interval;
                EXPECT_GE (plain (id.toRawUTF8()), lo - 1e-4f) << id;
                EXPECT_LE (plain (id.toRawUTF8()), hi + 1e-4f) << id;
            }
            // Whatever was mutated, delay feedback ends at or below 0.65 plain.
            EXPECT_LE (plain ("dlFeedback"), 0.65f + 1e-4f);
        }
    }
}

TEST_F (RandomizerTest, ZeroMutationOnlyPullsDelayFeedbackDown)
{
    // Feedback starts above the 0.65 cap, so a pull down is visible.
    host.setPlain ("dlFeedback", 0.9f);
    std::vector<float> before;
    for (auto* p : host.getParameters())
        before.push_back (p->getValue());

    bool feedbackChosen = false;
    // Seeds are tried, at most 20, until one picks delay feedback. Every run with an amount of
    // zero must leave all other parameters exactly as they were.
    for (int seed = 1; seed <= 20 && !feedbackChosen; ++seed)
    {
        GestureLog log (host);
        juce::Random random (seed);
        PatchRandomizer::mutate (host.apvts, random, 0.0f);
        feedbackChosen = log.gestures.count ("dlFeedback") > 0;
        for (size_t i = 0; i < before.size(); ++i)
        {
            auto* p = dynamic_cast<juce::RangedAudioParameter*> (host.getParameters()[(int)i]);
            if (p->getParameterID() != "dlFeedback")
            {
                EXPECT_EQ (p->getValue(), before[i]) << p->getParameterID();
            }
        }
    }
    // If none of the first 20 seeds picks feedback, the test fails rather than passing with
    // nothing checked.
    ASSERT_TRUE (feedbackChosen);
    // Once chosen, feedback lands on the cap within 0.006.
    EXPECT_NEAR (plain ("dlFeedback"), 0.65f, 0.006f);
}
