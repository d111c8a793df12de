/*
 * Builds the processor's whole parameter set in one fixed order. Small helpers wrap each parameter
 * kind with the shared id form, a boolean type whose stored value snaps to 0 or 1, pan text
 * conversion, and shared choice lists. createParameterLayout then calls these helpers section by
 * section. The order of the calls fixes each parameter's index in the processor, and saved state
 * looks parameters up by these ids, so moving or renaming an entry changes both.
 */
#include "processor/ParameterLayout.h"

#include <atomic>
#include <cmath>

namespace vesk
{
namespace
{
// An on/off parameter whose stored value is itself snapped, so every reader sees exactly 0 or 1.
class SnappedBool : public juce::RangedAudioParameter
{
public:
    // Starts at its default, 1 when defaultOn is set and 0 otherwise; the value is atomic, so
    // reads and writes from different threads need no lock.
    SnappedBool (const juce::ParameterID& id, const juce::String& displayName, bool defaultOn)
        : juce::RangedAudioParameter (id, displayName)
        , value (defaultOn ? 1.0f : 0.0f)
        , defaultValue (defaultOn ? 1.0f : 0.0f)
    {
    }

    float getValue() const override { return value.load(); }

    // NaN fails the comparison and so counts as on, like 0.5.
    void setValue (float newValue) override { value.store (newValue < 0.5f ? 0.0f : 1.0f); }

    float getDefaultValue() const override { return defaultValue; }
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }

    // Text uses the same 0.5 threshold as setValue, so the shown text matches the stored state
    // even for an unsnapped value passed in.
    juce::String getText (float v, int) const override { return v < 0.5f ? "Off" : "On"; }

    // Any non-zero integer reads as on, e.g. "1" or "-3"; otherwise only "on", "yes" or "true" in
    // any case do, so "off" or "no" give 0.
    float getValueForText (const juce::String& text) const override
    {
        if (text.getIntValue() != 0)
            return 1.0f;
        return text.equalsIgnoreCase ("on") || text.equalsIgnoreCase ("yes") || text.equalsIgnoreCase ("true") ? 1.0f
                                                                                                               : 0.0f;
    }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    // An interval of 1 over 0 to 1 leaves only the two ends as snapped values.
    juce::NormalisableRange<float> range{0.0f, 1.0f, 1.0f, 1.0f, false};
    std::atomic<float> value;
    float defaultValue;
};

using ParamList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

juce::ParameterID pid (const juce::String& id)
{
    return {id, 1};
}

// step is the snapping interval and skew the range's skew factor; a skew below 1 gives more of the
// travel to low values. With 20 to 20000 Hz and skew 0.3, the middle position is about 2000 Hz.
void addFloat (ParamList& params, const juce::String& id, const juce::String& name, float min, float max, float step,
               float def, const juce::String& label = {}, float skew = 1.0f)
{
    params.push_back (std::make_unique<juce::AudioParameterFloat> (
        pid (id), name, juce::NormalisableRange<float> (min, max, step, skew, false), def,
        juce::AudioParameterFloatAttributes().withLabel (label)));
}

void addInt (ParamList& params, const juce::String& id, const juce::String& name, int min, int max, int def,
             const juce::String& label = {})
{
    params.push_back (std::make_unique<juce::AudioParameterInt> (
        pid (id), name, min, max, def, juce::AudioParameterIntAttributes().withLabel (label)));
}

// def is an index into choices, counted from 0.
void addChoice (ParamList& params, const juce::String& id, const juce::String& name, const juce::StringArray& choices,
                int def)
{
    params.push_back (std::make_unique<juce::AudioParameterChoice> (pid (id), name, choices, def));
}

// Every boolean added here is a SnappedBool.
void addBool (ParamList& params, const juce::String& id, const juce::String& name, bool def)
{
    params.push_back (std::make_unique<SnappedBool> (pid (id), name, def));
}

// Rounds the magnitude to whole percent: -0.254 shows as L25, 0.73 as R73, and anything under
// 0.005 either way shows as C. The second argument, the text length limit, is ignored.
juce::String panToText (float v, int)
{
    const auto n = static_cast<int> (std::nearbyint (std::abs (v) * 100.0f));
    if (n == 0)
        return "C";
    return (v < 0.0f ? "L" : "R") + juce::String (n);
}

// Reads what panToText writes, in either case: "l25" gives -0.25 and "C" gives 0. Any other text
// is read as a plain number, e.g. "0.3" gives 0.3.
float textToPan (const juce::String& text)
{
    const auto t = text.trim().toUpperCase();
    if (t.startsWith ("L"))
        return -t.substring (1).getFloatValue() / 100.0f;
    if (t.startsWith ("R"))
        return t.substring (1).getFloatValue() / 100.0f;
    if (t == "C")
        return 0.0f;
    return t.getFloatValue();
}

// Pan runs from -1 to 1 in steps of 0.01, defaults to centre, and uses the L/C/R text form above.
void addPan (ParamList& params, const juce::String& id, const juce::String& name)
{
    params.push_back (std::make_unique<juce::AudioParameterFloat> (
        pid (id), name, juce::NormalisableRange<float> (-1.0f, 1.0f, 0.01f, 1.0f, false), 0.0f,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (panToText).withValueFromStringFunction (
            textToPan)));
}

// Adds the ten parameters of one pulse channel by joining the prefixes with fixed suffixes, e.g.
// "p1Duty" named "Pulse 1 Duty". Duty defaults to index 1, the "25%" entry.
void addPulseChannel (ParamList& params, const juce::String& idPrefix, const juce::String& namePrefix)
{
    addBool (params, idPrefix + "Enabled", namePrefix + " Enabled", true);
    addChoice (params, idPrefix + "Duty", namePrefix + " Duty", {"12.5%", "25%", "50%", "75%"}, 1);
    addInt (params, idPrefix + "Volume", namePrefix + " Volume", 0, 15, 15);
    addBool (params, idPrefix + "ConstVol", namePrefix + " Constant Volume", true);
    addBool (params, idPrefix + "EnvLoop", namePrefix + " Envelope Loop", false);
    addBool (params, idPrefix + "SweepEnable", namePrefix + " Sweep Enable", false);
    addInt (params, idPrefix + "SweepPeriod", namePrefix + " Sweep Period", 0, 7, 0);
    addBool (params, idPrefix + "SweepNegate", namePrefix + " Sweep Negate", false);
    addInt (params, idPrefix + "SweepShift", namePrefix + " Sweep Shift", 0, 7, 0);
    addFloat (params, idPrefix + "Mix", namePrefix + " Mix", 0.0f, 1.0f, 0.01f, 1.0f);
}

// Channels 1 to 16 as text, so choice index 0 stands for channel 1.
juce::StringArray midiChannelChoices()
{
    juce::StringArray list;
    for (int ch = 1; ch <= 16; ++ch)
        list.add (juce::String (ch));
    return list;
}

// Four named samples at indices 0 to 3, followed by User 1 to User 16 at indices 4 to 19.
juce::StringArray dpcmSampleChoices()
{
    juce::StringArray list{"Kick", "Snare", "Hi-Hat", "Tom"};
    for (int n = 1; n <= 16; ++n)
        list.add ("User " + juce::String (n));
    return list;
}

// Built once on first call and shared by the arp, delay and step sequencer division choices, so
// their indices mean the same entries.
const juce::StringArray& syncDivisionChoices()
{
    static const juce::StringArray list{"1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/4T", "1/8T", "1/16T"};
    return list;
}

// Shared by both Mod waveform choices; the default index 1 in each picks "Pulse 50%".
const juce::StringArray& chipWaveformChoices()
{
    static const juce::StringArray list{"Pulse 25%", "Pulse 50%", "Pulse 75%", "Pulse 12.5%",
                                        "Triangle",  "Sawtooth",  "Noise"};
    return list;
}
} // namespace

// The processor's parameter tree is built from the returned layout, which takes ownership of every
// parameter through the unique pointers.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    ParamList params;
    // The count matches the 156 calls below, so the vector never reallocates while it fills; it
    // only sizes memory, so a mismatch changes nothing else.
    params.reserve (156);

    addFloat (params, "masterVolume", "Master Volume", 0.0f, 1.0f, 0.01f, 0.8f);
    addFloat (params, "masterTune", "Master Tune", -100.0f, 100.0f, 0.1f, 0.0f, "cents");
    addChoice (params, "region", "Region", {"NTSC", "PAL"}, 0);

    addPulseChannel (params, "p1", "Pulse 1");
    addPulseChannel (params, "p2", "Pulse 2");

    addBool (params, "triEnabled", "Triangle Enabled", true);
    addInt (params, "triLinearReload", "Triangle Linear Counter Reload", 0, 127, 127);
    addBool (params, "triLinearControl", "Triangle Linear Counter Control", true);
    addFloat (params, "triMix", "Triangle Mix", 0.0f, 1.0f, 0.01f, 1.0f);
    addBool (params, "noiseEnabled", "Noise Enabled", true);
    addChoice (params, "noiseMode", "Noise Mode", {"Long", "Short"}, 0);
    addInt (params, "noisePeriod", "Noise Period Index", 0, 15, 0);
    addInt (params, "noiseVolume", "Noise Volume", 0, 15, 15);
    addBool (params, "noiseConstVol", "Noise Constant Volume", true);
    addBool (params, "noiseEnvLoop", "Noise Envelope Loop", false);
    addFloat (params, "noiseMix", "Noise Mix", 0.0f, 1.0f, 0.01f, 1.0f);
    addBool (params, "dpcmEnabled", "DPCM Enabled", false);
    addInt (params, "dpcmRate", "DPCM Rate Index", 0, 15, 15);
    addBool (params, "dpcmLoop", "DPCM Loop", false);
    addFloat (params, "dpcmMix", "DPCM Mix", 0.0f, 1.0f, 0.01f, 1.0f);
    addChoice (params, "dpcmSample", "DPCM Sample", dpcmSampleChoices(), 0);

    addBool (params, "vrc6Enabled", "VRC6 Expansion Enabled", false);
    addBool (params, "vrc6P1Enabled", "VRC6 Pulse 1 Enabled", true);
    addBool (params, "vrc6P2Enabled", "VRC6 Pulse 2 Enabled", true);
    addBool (params, "vrc6SawEnabled", "VRC6 Sawtooth Enabled", true);
    // VRC6 duty is an integer from 0 to 7 defaulting to 4, unlike the four-entry duty choice of
    // the pulse channels.
    addInt (params, "vrc6P1Duty", "VRC6 Pulse 1 Duty", 0, 7, 4);
    addInt (params, "vrc6P1Volume", "VRC6 Pulse 1 Volume", 0, 15, 15);
    addFloat (params, "vrc6P1Mix", "VRC6 Pulse 1 Mix", 0.0f, 1.0f, 0.01f, 1.0f);
    addInt (params, "vrc6P2Duty", "VRC6 Pulse 2 Duty", 0, 7, 4);
    addInt (params, "vrc6P2Volume", "VRC6 Pulse 2 Volume", 0, 15, 15);
    addFloat (params, "vrc6P2Mix", "VRC6 Pulse 2 Mix", 0.0f, 1.0f, 0.01f, 1.0f);
    addInt (params, "vrc6SawRate", "VRC6 Saw Rate", 0, 63, 42);
    addFloat (params, "vrc6SawMix", "VRC6 Saw Mix", 0.0f, 1.0f, 0.01f, 1.0f);

    // Transpose covers two octaves each way in semitones for six channels; noise and DPCM have
    // none.
    addInt (params, "p1Transpose", "Pulse 1 Transpose", -24, 24, 0, "st");
    addInt (params, "p2Transpose", "Pulse 2 Transpose", -24, 24, 0, "st");
    addInt (params, "triTranspose", "Triangle Transpose", -24, 24, 0, "st");
    addInt (params, "vrc6P1Transpose", "VRC6 Pulse 1 Transpose", -24, 24, 0, "st");
    addInt (params, "vrc6P2Transpose", "VRC6 Pulse 2 Transpose", -24, 24, 0, "st");
    addInt (params, "vrc6SawTranspose", "VRC6 Saw Transpose", -24, 24, 0, "st");

    addFloat (params, "velocitySens", "Velocity Sensitivity", 0.0f, 1.0f, 0.01f, 0.0f);
    addInt (params, "pitchBendRange", "Pitch Bend Range", 1, 24, 2, "semitones");
    addChoice (params, "midiMode", "MIDI Mode", {"Split", "Auto", "Mono", "Layer"}, 1);

    // Table of the eight split-channel parameters, each with a default MIDI channel counted from
    // 1.
    struct SplitChannel
    {
        const char* id;
        const char* name;
        int defaultChannel;
    };
    static constexpr SplitChannel splitChannels[] = {
        {"splitChP1", "Split Ch: Pulse 1", 1},          {"splitChP2", "Split Ch: Pulse 2", 2},
        {"splitChTri", "Split Ch: Triangle", 3},        {"splitChNoise", "Split Ch: Noise", 10},
        {"splitChDpcm", "Split Ch: DPCM", 4},           {"splitChVrc6P1", "Split Ch: VRC6 Pulse 1", 5},
        {"splitChVrc6P2", "Split Ch: VRC6 Pulse 2", 6}, {"splitChVrc6Saw", "Split Ch: VRC6 Saw", 7},
    };
    const auto channels = midiChannelChoices();
    // Subtracting 1 turns each channel into its choice index: noise's channel 10 becomes index 9,
    // whose text is "10".
    for (const auto& split : splitChannels)
        addChoice (params, split.id, split.name, channels, split.defaultChannel - 1);

    addChoice (params, "engineMode", "Engine Mode", {"Classic", "Modern"}, 0);
    addChoice (params, "modWaveform", "Mod Waveform", chipWaveformChoices(), 1);
    addInt (params, "modVoices", "Mod Voices", 1, 16, 8);
    // Times run from 1 ms to 4 s with skew 0.35, which puts the middle of the travel at about 0.55
    // s.
    addFloat (params, "modAttack", "Mod Attack", 0.001f, 4.0f, 0.001f, 0.005f, "s", 0.35f);
    addFloat (params, "modDecay", "Mod Decay", 0.001f, 4.0f, 0.001f, 0.1f, "s", 0.35f);
    addFloat (params, "modSustain", "Mod Sustain", 0.0f, 1.0f, 0.01f, 1.0f);
    addFloat (params, "modRelease", "Mod Release", 0.001f, 4.0f, 0.001f, 0.1f, "s", 0.35f);
    // Same 20 Hz to 20 kHz range and 0.3 skew as fltCutoff below, but with 1 Hz steps and a 12 kHz
    // default, where fltCutoff uses 0.1 Hz steps and a 1 kHz default.
    addFloat (params, "modFilterCutoff", "Mod Filter Cutoff", 20.0f, 20000.0f, 1.0f, 12000.0f, "Hz", 0.3f);
    addFloat (params, "modFilterReso", "Mod Filter Reso", 0.0f, 1.0f, 0.01f, 0.1f);
    // Index order here is LP, HP, BP, while fltType below lists LP, BP, HP, so index 1 means a
    // different type in each.
    addChoice (params, "modFilterType", "Mod Filter Type", {"LP", "HP", "BP"}, 0);
    addFloat (params, "modFilterEnvAmt", "Mod Filter Env", -8.0f, 8.0f, 0.01f, 0.0f, "oct");
    addFloat (params, "modFilterKeytrack", "Mod Filter Keytrack", 0.0f, 1.0f, 0.01f, 0.0f);
    addFloat (params, "modFilterAttack", "Mod Filter Attack", 0.001f, 4.0f, 0.001f, 0.005f, "s", 0.35f);
    addFloat (params, "modFilterDecay", "Mod Filter Decay", 0.001f, 4.0f, 0.001f, 0.2f, "s", 0.35f);
    addFloat (params, "modFilterSustain", "Mod Filter Sustain", 0.0f, 1.0f, 0.01f, 1.0f);
    addFloat (params, "modFilterRelease", "Mod Filter Release", 0.001f, 4.0f, 0.001f, 0.2f, "s", 0.35f);
    addFloat (params, "modFilterDrive", "Mod Filter Drive", 0.0f, 1.0f, 0.01f, 0.0f);
    addInt (params, "modUnison", "Mod Unison", 1, 7, 1);
    addFloat (params, "modDetune", "Mod Detune", 0.0f, 50.0f, 0.1f, 0.0f, "cents");
    addBool (params, "modPortaEnabled", "Mod Portamento", false);
    addFloat (params, "modPortaTime", "Mod Portamento Time", 0.01f, 2.0f, 0.01f, 0.1f, "s", 0.4f);
    // fromUTF8 reads the escaped bytes as UTF-8 whatever the compiler's narrow encoding. The
    // literal is split because F is a hex digit, and the escape would otherwise swallow the start
    // of "Filter".
    addFloat (params, "modVelToFilter",
              juce::String::fromUTF8 ("Mod Vel\xe2\x86\x92"
                                      "Filter"),
              0.0f, 1.0f, 0.01f, 0.0f);
    addFloat (params, "modVolume", "Mod Volume", 0.0f, 1.0f, 0.01f, 0.8f);
    addBool (params, "modOscAEnabled", "Mod Osc A Enabled", true);
    addBool (params, "modOscBEnabled", "Mod Osc B Enabled", false);
    addChoice (params, "modWaveformB", "Mod Waveform B", chipWaveformChoices(), 1);
    addFloat (params, "modOscBLevel", "Mod Osc B Level", 0.0f, 1.0f, 0.01f, 0.8f);
    // Osc B detune is in semitones from -24 to 24, while Mod Detune above is in cents from 0 to
    // 50.
    addFloat (params, "modOscBDetune", "Mod Osc B Detune", -24.0f, 24.0f, 0.1f, 0.0f, "semi");
    addChoice (params, "modOscCrossMode", "Mod Osc Cross-Mod", {"Off", "Ring", "Sync", "FM"}, 0);
    addFloat (params, "modOscCrossAmt", "Mod Osc Cross-Mod Amount", 0.0f, 1.0f, 0.01f, 0.0f);

    // These are separate from the Mod portamento above: portaTime reaches 1 s, while modPortaTime
    // reaches 2 s.
    addBool (params, "portaEnabled", "Portamento Enabled", false);
    addFloat (params, "portaTime", "Portamento Time", 0.01f, 1.0f, 0.01f, 0.1f, "s");
    addBool (params, "lfoEnabled", "LFO Enabled", false);
    addFloat (params, "lfoRate", "LFO Rate", 0.1f, 20.0f, 0.1f, 5.0f, "Hz");
    addFloat (params, "lfoVibratoDepth", "Vibrato Depth", 0.0f, 1.0f, 0.01f, 0.0f);
    addFloat (params, "lfoTremoloDepth", "Tremolo Depth", 0.0f, 1.0f, 0.01f, 0.0f);
    addBool (params, "arpEnabled", "Arpeggiator Enabled", false);
    addChoice (params, "arpPattern", "Arp Pattern", {"Up", "Down", "Up-Down", "Random", "As Played"}, 0);
    addFloat (params, "arpRate", "Arp Rate", 1.0f, 30.0f, 0.1f, 8.0f, "Hz");
    addInt (params, "arpOctaves", "Arp Octaves", 1, 4, 1);
    addFloat (params, "arpGate", "Arp Gate Length", 0.1f, 1.0f, 0.01f, 0.8f);

    addBool (params, "bcEnabled", "BitCrush Enabled", false);
    addFloat (params, "bcBitDepth", "BitCrush Bit Depth", 1.0f, 16.0f, 0.1f, 16.0f);
    addFloat (params, "bcRateReduce", "BitCrush Rate Reduce", 1.0f, 50.0f, 0.1f, 1.0f, {}, 0.4f);
    addFloat (params, "bcMix", "BitCrush Mix", 0.0f, 1.0f, 0.01f, 1.0f);
    addBool (params, "fltEnabled", "Filter Enabled", false);
    addChoice (params, "fltType", "Filter Type", {"LP", "BP", "HP"}, 0);
    addFloat (params, "fltCutoff", "Filter Cutoff", 20.0f, 20000.0f, 0.1f, 1000.0f, "Hz", 0.3f);
    addFloat (params, "fltResonance", "Filter Resonance", 0.1f, 5.0f, 0.01f, 0.707f);
    addBool (params, "chEnabled", "Chorus Enabled", false);
    addFloat (params, "chRate", "Chorus Rate", 0.1f, 10.0f, 0.01f, 0.5f, "Hz");
    addFloat (params, "chDepth", "Chorus Depth", 0.0f, 1.0f, 0.01f, 0.25f);
    addFloat (params, "chMix", "Chorus Mix", 0.0f, 1.0f, 0.01f, 0.3f);
    addBool (params, "dlEnabled", "Delay Enabled", false);
    // Delay time runs from 10 to 2000 ms with skew 0.4 and a 375 ms default; dlSyncEnabled and
    // dlSyncDiv are added further down.
    addFloat (params, "dlTime", "Delay Time", 10.0f, 2000.0f, 0.1f, 375.0f, "ms", 0.4f);
    addFloat (params, "dlFeedback", "Delay Feedback", 0.0f, 0.95f, 0.01f, 0.4f);
    addFloat (params, "dlMix", "Delay Mix", 0.0f, 1.0f, 0.01f, 0.3f);
    addBool (params, "rvEnabled", "Reverb Enabled", false);
    addFloat (params, "rvSize", "Reverb Size", 0.0f, 1.0f, 0.01f, 0.4f);
    addFloat (params, "rvDamping", "Reverb Damping", 0.0f, 1.0f, 0.01f, 0.5f);
    addFloat (params, "rvWidth", "Reverb Width", 0.0f, 1.0f, 0.01f, 0.8f);
    addFloat (params, "rvMix", "Reverb Mix", 0.0f, 1.0f, 0.01f, 0.2f);

    // Shared by all four user CC slots, with index 0 meaning None; each slot pairs a CC number
    // from 0 to 127 with one of these targets.
    const juce::StringArray ccTargets{
        "None",           "Master Volume",  "Pulse 1 Volume", "Pulse 2 Volume",   "Noise Volume",
        "VRC6 P1 Volume", "VRC6 P2 Volume", "Filter Cutoff",  "Filter Resonance", "Chorus Mix",
        "Delay Mix",      "Reverb Mix",     "LFO Rate",       "Vibrato Depth",    "Tremolo Depth"};
    for (int n = 1; n <= 4; ++n)
    {
        const auto num = juce::String (n);
        addInt (params, "userCC" + num + "Num", "User CC " + num + " Number", 0, 127, 0);
        addChoice (params, "userCC" + num + "Target", "User CC " + num + " Target", ccTargets, 0);
    }

    addChoice (params, "tuningSystem", "Tuning System", {"Equal", "Just", "Pythagorean", "Meantone"}, 0);
    addBool (params, "arpSyncEnabled", "Arp Sync Enabled", false);
    // Arp sync defaults to index 3 ("1/8"), delay sync to index 2 ("1/4"), and the step sequencer
    // below to index 4 ("1/16").
    addChoice (params, "arpSyncDiv", "Arp Sync Division", syncDivisionChoices(), 3);
    addBool (params, "dlSyncEnabled", "Delay Sync Enabled", false);
    addChoice (params, "dlSyncDiv", "Delay Sync Division", syncDivisionChoices(), 2);

    addPan (params, "p1Pan", "Pulse 1 Pan");
    addPan (params, "p2Pan", "Pulse 2 Pan");
    addPan (params, "triPan", "Triangle Pan");
    addPan (params, "noisePan", "Noise Pan");
    addPan (params, "dpcmPan", "DPCM Pan");
    addPan (params, "vrc6P1Pan", "VRC6 Pulse 1 Pan");
    addPan (params, "vrc6P2Pan", "VRC6 Pulse 2 Pan");
    addPan (params, "vrc6SawPan", "VRC6 Saw Pan");

    // The step sequencer parameters come last, followed only by noisePitchTrack, which starts on.
    addBool (params, "seqEnabled", "Step Seq Enabled", false);
    addFloat (params, "seqRate", "Step Seq Rate", 1.0f, 60.0f, 0.1f, 8.0f, "Hz");
    addBool (params, "seqSyncEnabled", "Step Seq Sync", false);
    addChoice (params, "seqSyncDiv", "Step Seq Sync Div", syncDivisionChoices(), 4);
    addBool (params, "noisePitchTrack", "Noise Pitch Track", true);

    return {params.begin(), params.end()};
}
} // namespace vesk
