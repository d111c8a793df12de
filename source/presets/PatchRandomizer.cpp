/*
 * Sets the plug-in's parameters to random values: randomize() rolls a whole new patch, and
 * mutate() shifts some values a little. randomize() wraps the parameter state and the random
 * source in a Roll. It then rolls the settings of the engine that engineMode selects, and then the
 * LFO, the arpeggiator and the effects, which both engines share. Each value is drawn in a fixed
 * order, and many are drawn even where a switch leaves them unused, so a seeded Random gives the
 * same patch every time. Moving or adding a draw changes every value drawn after it. Each write is
 * a whole change gesture that notifies the host.
 */
#include "presets/PatchRandomizer.h"

namespace vesk
{
namespace
{
// These lists hold the only parameters that mutate() touches. No switch or choice parameter is
// among them.
const char* const mutableShared[] = {
    "lfoRate",      "lfoVibratoDepth", "lfoTremoloDepth", "arpRate",   "arpGate", "bcBitDepth",
    "bcRateReduce", "bcMix",           "chRate",          "chDepth",   "chMix",   "dlTime",
    "dlFeedback",   "dlMix",           "rvSize",          "rvDamping", "rvWidth", "rvMix"};

const char* const mutableModern[] = {
    "modOscBLevel",    "modOscCrossAmt",  "modDetune",        "modAttack",        "modDecay",          "modSustain",
    "modRelease",      "modFilterCutoff", "modFilterReso",    "modFilterEnvAmt",  "modFilterKeytrack", "modFilterDrive",
    "modFilterAttack", "modFilterDecay",  "modFilterSustain", "modFilterRelease", "modVelToFilter",    "modPortaTime"};

const char* const mutableClassic[] = {
    "p1Volume",    "p1Mix",      "p2Volume",     "p2Mix",     "triMix",       "noiseVolume", "noiseMix",
    "noisePeriod", "dpcmMix",    "vrc6P1Volume", "vrc6P1Mix", "vrc6P2Volume", "vrc6P2Mix",   "vrc6SawRate",
    "vrc6SawMix",  "p1Pan",      "p2Pan",        "triPan",    "noisePan",     "dpcmPan",     "vrc6P1Pan",
    "vrc6P2Pan",   "vrc6SawPan", "portaTime",    "fltCutoff", "fltResonance"};

// Draws and writes for one roll, in the fixed order that makes a seeded roll repeatable.
class Roll
{
public:
    Roll (juce::AudioProcessorValueTreeState& s, juce::Random& r)
        : apvts (s)
        , random (r)
    {
    }

    float r() { return random.nextFloat(); }
    // Both ends are included: integer (0, 3) gives one of 0, 1, 2 or 3.
    int integer (int lo, int hi) { return random.nextInt (juce::Range<int> (lo, hi + 1)); }
    bool chance (float p) { return r() < p; }

    // An id with no parameter is skipped. The caller has already drawn the value, so the draws
    // that follow do not shift.
    void setNormalised (const char* id, float normalised)
    {
        if (auto* param = apvts.getParameter (id))
        {
            param->beginChangeGesture();
            param->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
            param->endChangeGesture();
        }
    }

    // The plain value is mapped through the parameter's own range. The clamp in setNormalised
    // keeps values outside that range at its ends.
    void setPlain (const char* id, float plain)
    {
        if (auto* param = apvts.getParameter (id))
            setNormalised (id, param->convertTo0to1 (plain));
    }

    void setSwitch (const char* id, bool on) { setNormalised (id, on ? 1.0f : 0.0f); }

    int pickTranspose()
    {
        static constexpr int intervals[] = {-12, -7, -5, 5, 7, 12};
        // No shift 65% of the time. The second draw happens only when chance() is true, so the
        // number of draws depends on the first one.
        return chance (0.35f) ? intervals[integer (0, 5)] : 0;
    }

    int pickWaveform()
    {
        // d is uniform over 0..99. Each entry of upperBounds is the highest d that gives that
        // waveform, so the waveforms 0 to 6 come 16, 20, 12, 10, 16, 20 and 6 times in 100. For
        // example, d = 40 passes 15 and 35, stops at 47, and gives 2.
        const int d = integer (0, 99);
        static constexpr int upperBounds[] = {15, 35, 47, 57, 73, 93};
        int wave = 0;
        while (wave < 6 && d > upperBounds[wave])
            ++wave;
        return wave;
    }

    void pan (const char* id)
    {
        const float a = r();
        const float b = r();
        // The difference of two uniform draws lies between -0.5 and 0.5 and comes near the centre
        // more often than near the edges.
        setPlain (id, 0.5f * (a - b));
    }

    void pulse (const char* duty, const char* volume, const char* constVol, const char* envLoop, const char* sweep,
                const char* period, const char* negate, const char* shift, const char* mix)
    {
        setPlain (duty, (float)integer (0, 3));
        setPlain (volume, (float)integer (10, 15));
        setSwitch (constVol, chance (0.85f));
        setSwitch (envLoop, chance (0.1f));
        const bool sweepOn = chance (0.12f);
        setSwitch (sweep, sweepOn);
        // The period, the negate switch and the shift are drawn only when the sweep is on. When it
        // is off they are set to 0 or off.
        setPlain (period, sweepOn ? (float)integer (1, 7) : 0.0f);
        setSwitch (negate, sweepOn ? chance (0.5f) : false);
        setPlain (shift, sweepOn ? (float)integer (1, 3) : 0.0f);
        setPlain (mix, 0.65f + 0.35f * r());
    }

    juce::AudioProcessorValueTreeState& apvts;
    juce::Random& random;
};

void randomizeClassic (Roll& roll)
{
    const bool p1Wish = roll.chance (0.85f);
    const bool p2Wish = roll.chance (0.6f);
    const bool triOn = roll.chance (0.55f);
    const bool vrc6On = roll.chance (0.25f);
    bool vp1 = false, vp2 = false, vSaw = false;
    if (vrc6On)
    {
        vp1 = roll.chance (0.6f);
        vp2 = roll.chance (0.5f);
        // Drawn even when it will not be used. When neither VRC6 pulse is on, the saw is forced
        // on.
        const bool sawWish = roll.chance (0.55f);
        vSaw = (vp1 || vp2) ? sawWish : true;
    }

    // Pulse 1 is switched on whenever pulse 2, the triangle and the VRC6 are all off, whatever
    // p1Wish drew. Noise and DPCM do not count toward this.
    roll.setSwitch ("p1Enabled", p1Wish || !(p2Wish || triOn || vrc6On));
    roll.setSwitch ("p2Enabled", p2Wish);
    roll.setSwitch ("triEnabled", triOn);
    roll.setSwitch ("noiseEnabled", roll.chance (0.3f));
    roll.setSwitch ("dpcmEnabled", roll.chance (0.1f));
    roll.setSwitch ("vrc6Enabled", vrc6On);
    roll.setSwitch ("vrc6P1Enabled", vp1);
    roll.setSwitch ("vrc6P2Enabled", vp2);
    roll.setSwitch ("vrc6SawEnabled", vSaw);

    // Every channel's settings are drawn whether or not the channel is on, so the draw order does
    // not depend on the switches.
    roll.pulse ("p1Duty", "p1Volume", "p1ConstVol", "p1EnvLoop", "p1SweepEnable", "p1SweepPeriod", "p1SweepNegate",
                "p1SweepShift", "p1Mix");
    roll.pulse ("p2Duty", "p2Volume", "p2ConstVol", "p2EnvLoop", "p2SweepEnable", "p2SweepPeriod", "p2SweepNegate",
                "p2SweepShift", "p2Mix");

    // Full 127 70% of the time; otherwise uniform over 48..127.
    roll.setPlain ("triLinearReload", roll.chance (0.7f) ? 127.0f : (float)roll.integer (48, 127));
    roll.setSwitch ("triLinearControl", true);
    roll.setPlain ("triMix", 0.7f + 0.3f * roll.r());

    roll.setPlain ("noiseMode", roll.chance (0.3f) ? 1.0f : 0.0f);
    roll.setPlain ("noisePeriod", (float)roll.integer (0, 15));
    roll.setPlain ("noiseVolume", (float)roll.integer (8, 15));
    roll.setSwitch ("noiseConstVol", roll.chance (0.8f));
    roll.setSwitch ("noiseEnvLoop", roll.chance (0.1f));
    roll.setPlain ("noiseMix", 0.35f + 0.5f * roll.r());
    roll.setSwitch ("noisePitchTrack", roll.chance (0.7f));

    roll.setPlain ("dpcmSample", (float)roll.integer (0, 3));
    roll.setPlain ("dpcmRate", (float)roll.integer (12, 15));
    roll.setSwitch ("dpcmLoop", false);
    roll.setPlain ("dpcmMix", 0.6f + 0.4f * roll.r());

    roll.setPlain ("vrc6P1Duty", (float)roll.integer (0, 7));
    roll.setPlain ("vrc6P1Volume", (float)roll.integer (10, 15));
    roll.setPlain ("vrc6P1Mix", 0.6f + 0.4f * roll.r());
    roll.setPlain ("vrc6P2Duty", (float)roll.integer (0, 7));
    roll.setPlain ("vrc6P2Volume", (float)roll.integer (10, 15));
    roll.setPlain ("vrc6P2Mix", 0.6f + 0.4f * roll.r());
    roll.setPlain ("vrc6SawRate", (float)roll.integer (25, 55));
    roll.setPlain ("vrc6SawMix", 0.6f + 0.4f * roll.r());

    for (const auto* id :
         {"p1Transpose", "p2Transpose", "triTranspose", "vrc6P1Transpose", "vrc6P2Transpose", "vrc6SawTranspose"})
        roll.setPlain (id, (float)roll.pickTranspose());

    for (const auto* id : {"p1Pan", "p2Pan", "triPan", "noisePan", "dpcmPan", "vrc6P1Pan", "vrc6P2Pan", "vrc6SawPan"})
        roll.pan (id);

    roll.setSwitch ("portaEnabled", roll.chance (0.1f));
    roll.setPlain ("portaTime", 0.02f + 0.23f * roll.r());
    roll.setSwitch ("fltEnabled", roll.chance (0.3f));
    // Type 0 70% of the time; otherwise 1 or 2.
    roll.setPlain ("fltType", roll.chance (0.7f) ? 0.0f : (float)roll.integer (1, 2));
    // Set as a normalised value, so the cutoff lies between 30% and 90% of the parameter's range,
    // whatever its plain units are.
    roll.setNormalised ("fltCutoff", 0.3f + 0.6f * roll.r());
    roll.setPlain ("fltResonance", 0.3f + 1.2f * roll.r());
}

void randomizeModern (Roll& roll)
{
    static constexpr int stacks[] = {3, 5, 7};

    roll.setSwitch ("modOscAEnabled", true);
    roll.setPlain ("modWaveform", (float)roll.pickWaveform());
    const bool bOn = roll.chance (0.55f);
    roll.setSwitch ("modOscBEnabled", bOn);
    // Oscillator B's settings are drawn even when it is off.
    roll.setPlain ("modWaveformB", (float)roll.pickWaveform());
    roll.setPlain ("modOscBLevel", 0.4f + 0.6f * roll.r());

    // The bands of h: below 0.3 gives 0 (30%), then 12 (20%), -12 (15%), 7 (15%) and -5 (10%). The
    // last 10% gives a small detune whose size is 0.05..0.30, with either sign equally likely.
    const float h = roll.r();
    float detuneB = 0.0f;
    if (h < 0.3f)
        detuneB = 0.0f;
    else if (h < 0.5f)
        detuneB = 12.0f;
    else if (h < 0.65f)
        detuneB = -12.0f;
    else if (h < 0.8f)
        detuneB = 7.0f;
    else if (h < 0.9f)
        detuneB = -5.0f;
    else
    {
        const float a = roll.r();
        const float b = roll.r();
        detuneB = (0.05f + 0.25f * a) * (b < 0.5f ? 1.0f : -1.0f);
    }
    roll.setPlain ("modOscBDetune", detuneB);

    int crossMode = 0;
    float crossAmt = 0.0f;
    // When B is off, && skips the chance() draw, so the cross mode stays 0 and fewer values are
    // drawn.
    if (bOn && roll.chance (0.45f))
    {
        crossMode = roll.integer (1, 3);
        crossAmt = 0.25f + 0.6f * roll.r();
    }
    roll.setPlain ("modOscCrossMode", (float)crossMode);
    roll.setPlain ("modOscCrossAmt", crossAmt);

    if (roll.chance (0.45f))
    {
        // Unison stacks of 3, 5 or 7, with wider detune, 45% of the time; otherwise a single voice
        // with at most 8.
        roll.setPlain ("modUnison", (float)stacks[roll.integer (0, 2)]);
        roll.setPlain ("modDetune", 6.0f + 16.0f * roll.r());
    }
    else
    {
        roll.setPlain ("modUnison", 1.0f);
        roll.setPlain ("modDetune", 8.0f * roll.r());
    }

    // The attack is 0.001..0.03 75% of the time; otherwise 0.05..0.8.
    roll.setPlain ("modAttack", roll.chance (0.75f) ? 0.001f + 0.029f * roll.r() : 0.05f + 0.75f * roll.r());
    roll.setPlain ("modDecay", 0.05f + 0.75f * roll.r());
    roll.setPlain ("modSustain", roll.chance (0.3f) ? 0.35f * roll.r() : 0.45f + 0.55f * roll.r());
    roll.setPlain ("modRelease", 0.05f + 0.85f * roll.r());
    roll.setNormalised ("modFilterCutoff", 0.25f + 0.7f * roll.r());
    roll.setPlain ("modFilterReso", 0.65f * roll.r());
    roll.setPlain ("modFilterType", roll.chance (0.7f) ? 0.0f : (float)roll.integer (1, 2));

    float envAmt = 0.0f;
    // Half the time the amount is 0. Otherwise its size is 0.5..4, and it is negative when b is
    // 0.75 or more, one time in four.
    if (!roll.chance (0.5f))
    {
        const float a = roll.r();
        const float b = roll.r();
        envAmt = (0.5f + 3.5f * a) * (b < 0.75f ? 1.0f : -1.0f);
    }
    roll.setPlain ("modFilterEnvAmt", envAmt);

    roll.setPlain ("modFilterAttack", 0.001f + 0.049f * roll.r());
    roll.setPlain ("modFilterDecay", 0.05f + 0.95f * roll.r());
    roll.setPlain ("modFilterSustain", 0.2f + 0.8f * roll.r());
    roll.setPlain ("modFilterRelease", 0.05f + 0.95f * roll.r());
    roll.setPlain ("modFilterKeytrack", roll.chance (0.5f) ? 0.0f : 0.2f + 0.5f * roll.r());
    roll.setPlain ("modFilterDrive", roll.chance (0.6f) ? 0.0f : 0.1f + 0.55f * roll.r());
    roll.setPlain ("modVelToFilter", roll.chance (0.6f) ? 0.0f : 0.2f + 0.5f * roll.r());
    roll.setSwitch ("modPortaEnabled", roll.chance (0.12f));
    roll.setPlain ("modPortaTime", 0.03f + 0.27f * roll.r());
}

void randomizeShared (Roll& roll)
{
    roll.setSwitch ("lfoEnabled", roll.chance (0.4f));
    roll.setPlain ("lfoRate", 3.0f + 4.5f * roll.r());
    roll.setPlain ("lfoVibratoDepth", 0.05f + 0.3f * roll.r());
    roll.setPlain ("lfoTremoloDepth", roll.chance (0.25f) ? 0.1f + 0.3f * roll.r() : 0.0f);

    roll.setSwitch ("arpEnabled", roll.chance (0.18f));
    roll.setPlain ("arpPattern", (float)roll.integer (0, 4));
    roll.setPlain ("arpRate", 5.0f + 10.0f * roll.r());
    roll.setPlain ("arpOctaves", (float)roll.integer (1, 2));
    roll.setPlain ("arpGate", 0.5f + 0.5f * roll.r());

    // Each effect: its switch, then its settings, each uniform over base .. base + span.
    struct Uniform
    {
        const char* id;
        float base, span;
    };
    struct EffectRoll
    {
        const char* enable;
        float chance;
        std::initializer_list<Uniform> settings;
    };
    // Effects are rolled in this table's order. Each setting is drawn even when its effect's
    // switch comes out off.
    const EffectRoll effects[] = {
        {"bcEnabled", 0.2f, {{"bcBitDepth", 4.0f, 6.0f}, {"bcRateReduce", 1.0f, 7.0f}, {"bcMix", 0.5f, 0.5f}}},
        {"chEnabled", 0.25f, {{"chRate", 0.2f, 1.3f}, {"chDepth", 0.15f, 0.35f}, {"chMix", 0.2f, 0.3f}}},
        {"dlEnabled", 0.3f, {{"dlTime", 120.0f, 480.0f}, {"dlFeedback", 0.15f, 0.4f}, {"dlMix", 0.15f, 0.25f}}},
        {"rvEnabled",
         0.4f,
         {{"rvSize", 0.2f, 0.55f}, {"rvDamping", 0.3f, 0.5f}, {"rvWidth", 0.5f, 0.5f}, {"rvMix", 0.1f, 0.25f}}},
    };
    for (const auto& effect : effects)
    {
        roll.setSwitch (effect.enable, roll.chance (effect.chance));
        for (const auto& setting : effect.settings)
            roll.setPlain (setting.id, setting.base + setting.span * roll.r());
    }
}

bool isModern (juce::AudioProcessorValueTreeState& apvts)
{
    const auto* mode = apvts.getRawParameterValue ("engineMode");
    // A missing engineMode counts as the classic engine.
    return mode != nullptr && mode->load() >= 0.5f;
}

void nudge (juce::AudioProcessorValueTreeState& apvts, const char* id, juce::Random& random, float amount)
{
    auto* param = apvts.getParameter (id);
    if (param == nullptr)
        return;

    // Shifts the normalised value by a uniform amount within ±amount. With value 0.5, amount 0.1
    // and a draw of 0.75, candidate = 0.5 + 0.5 × 0.1 = 0.55. The result is then clamped to 0..1.
    auto candidate = param->getValue() + (2.0f * random.nextFloat() - 1.0f) * amount;
    if (juce::String (id) == "dlFeedback")
        candidate = juce::jmin (candidate, param->convertTo0to1 (0.65f));

    param->beginChangeGesture();
    param->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, candidate));
    param->endChangeGesture();
}
} // namespace

void PatchRandomizer::randomize (juce::AudioProcessorValueTreeState& apvts, juce::Random& random)
{
    Roll roll (apvts, random);
    if (isModern (apvts))
        randomizeModern (roll);
    else
        randomizeClassic (roll);
    randomizeShared (roll);
}

void PatchRandomizer::mutate (juce::AudioProcessorValueTreeState& apvts, juce::Random& random, float amount)
{
    const auto mutateSome = [&] (const auto& ids)
    {
        // Each id is nudged with a 65% chance. nudge() makes its own draw only when the parameter
        // exists.
        for (const auto* id : ids)
            if (random.nextFloat() < 0.65f)
                nudge (apvts, id, random, amount);
    };

    // The shared parameters are always candidates. The engine's own list follows, chosen by
    // engineMode as it stands at this call.
    mutateSome (mutableShared);
    if (isModern (apvts))
        mutateSome (mutableModern);
    else
        mutateSome (mutableClassic);
}
} // namespace vesk
