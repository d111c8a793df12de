/*
 * Pins down every parameter the layout creates, as hosts and saved state see it. A table gives
 * each parameter's position, ID, display name, kind, range, step, skew, default, unit label and
 * choice list, and one test walks the host's parameter list against it in order. Further tests fix
 * behaviour the table cannot express: the arrow character in one name, how many decimals a default
 * float prints, how pan values become L/C/R text and back, and how a snapped on/off parameter
 * stores, prints and parses values. Each test builds its own ParameterTreeHost, so no change leaks
 * between tests.
 */
#include <gtest/gtest.h>

#include "support/ParameterTreeHost.h"

#include "processor/ParameterLayout.h"

#include <set>
#include <vector>

namespace
{
// The four parameter classes the layout uses. The enumerator values 0 to 3 also index the per-kind
// counts, so their order matters.
enum class Kind
{
    Float,
    Int,
    Choice,
    Bool
};

// One row per parameter, in the order the layout adds them.
struct Expected
{
    // 1-based, and must equal the row's index plus one, so a row inserted or dropped without
    // renumbering fails at once.
    int position;
    // The ID that the parameter tree and the controller tests use to look parameters up.
    const char* id;
    // Display name, compared in full after UTF-8 decoding.
    const char* name;
    // Which parameter class the row must be; Bool rows are also checked for two discrete steps.
    Kind kind;
    // Plain values, not normalised ones. step is the range interval. A skew of 1 is linear, and
    // smaller skews give the low end more travel, as with cutoff's 0.3 over 20 to 20000 Hz. The
    // default is compared after snapping to step.
    float min, max, step, skew, defaultValue;
    // Unit label, empty for unitless parameters.
    const char* label;
    // Choice texts in index order; empty for every row that is not a Choice.
    std::vector<const char*> choices;
};

// The fifteen targets a user controller slot can drive, at indices 0 to 14, matching the ranges of
// the userCC Target rows. The numbers the controller tests set, such as 2 for Pulse 1 Volume and
// 11 for Reverb Mix, index this list. It is undefined after the table so it stays local.
#define kCcTargets                                                                                                     \
    {                                                                                                                  \
        "None", "Master Volume", "Pulse 1 Volume", "Pulse 2 Volume", "Noise Volume", "VRC6 P1 Volume",                 \
            "VRC6 P2 Volume", "Filter Cutoff", "Filter Resonance", "Chorus Mix", "Delay Mix", "Reverb Mix", "LFO Rate", \
            "Vibrato Depth", "Tremolo Depth"                                                                           \
    }

// clang-format off
const std::vector<Expected> expectedLayout {
    { 1, "masterVolume", "Master Volume", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 0.8f, "", {} },
    { 2, "masterTune", "Master Tune", Kind::Float, -100.0f, 100.0f, 0.1f, 1.0f, 0.0f, "cents", {} },
    { 3, "region", "Region", Kind::Choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {"NTSC", "PAL"} },
    { 4, "p1Enabled", "Pulse 1 Enabled", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "", {} },
    { 5, "p1Duty", "Pulse 1 Duty", Kind::Choice, 0.0f, 3.0f, 1.0f, 1.0f, 1.0f, "", {"12.5%", "25%", "50%", "75%"} },
    { 6, "p1Volume", "Pulse 1 Volume", Kind::Int, 0.0f, 15.0f, 1.0f, 1.0f, 15.0f, "", {} },
    { 7, "p1ConstVol", "Pulse 1 Constant Volume", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "", {} },
    { 8, "p1EnvLoop", "Pulse 1 Envelope Loop", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 9, "p1SweepEnable", "Pulse 1 Sweep Enable", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 10, "p1SweepPeriod", "Pulse 1 Sweep Period", Kind::Int, 0.0f, 7.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 11, "p1SweepNegate", "Pulse 1 Sweep Negate", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 12, "p1SweepShift", "Pulse 1 Sweep Shift", Kind::Int, 0.0f, 7.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 13, "p1Mix", "Pulse 1 Mix", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 1.0f, "", {} },
    { 14, "p2Enabled", "Pulse 2 Enabled", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "", {} },
    { 15, "p2Duty", "Pulse 2 Duty", Kind::Choice, 0.0f, 3.0f, 1.0f, 1.0f, 1.0f, "", {"12.5%", "25%", "50%", "75%"} },
    { 16, "p2Volume", "Pulse 2 Volume", Kind::Int, 0.0f, 15.0f, 1.0f, 1.0f, 15.0f, "", {} },
    { 17, "p2ConstVol", "Pulse 2 Constant Volume", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "", {} },
    { 18, "p2EnvLoop", "Pulse 2 Envelope Loop", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 19, "p2SweepEnable", "Pulse 2 Sweep Enable", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 20, "p2SweepPeriod", "Pulse 2 Sweep Period", Kind::Int, 0.0f, 7.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 21, "p2SweepNegate", "Pulse 2 Sweep Negate", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 22, "p2SweepShift", "Pulse 2 Sweep Shift", Kind::Int, 0.0f, 7.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 23, "p2Mix", "Pulse 2 Mix", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 1.0f, "", {} },
    { 24, "triEnabled", "Triangle Enabled", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "", {} },
    { 25, "triLinearReload", "Triangle Linear Counter Reload", Kind::Int, 0.0f, 127.0f, 1.0f, 1.0f, 127.0f, "", {} },
    { 26, "triLinearControl", "Triangle Linear Counter Control", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "", {} },
    { 27, "triMix", "Triangle Mix", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 1.0f, "", {} },
    { 28, "noiseEnabled", "Noise Enabled", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "", {} },
    { 29, "noiseMode", "Noise Mode", Kind::Choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {"Long", "Short"} },
    { 30, "noisePeriod", "Noise Period Index", Kind::Int, 0.0f, 15.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 31, "noiseVolume", "Noise Volume", Kind::Int, 0.0f, 15.0f, 1.0f, 1.0f, 15.0f, "", {} },
    { 32, "noiseConstVol", "Noise Constant Volume", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "", {} },
    { 33, "noiseEnvLoop", "Noise Envelope Loop", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 34, "noiseMix", "Noise Mix", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 1.0f, "", {} },
    { 35, "dpcmEnabled", "DPCM Enabled", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 36, "dpcmRate", "DPCM Rate Index", Kind::Int, 0.0f, 15.0f, 1.0f, 1.0f, 15.0f, "", {} },
    { 37, "dpcmLoop", "DPCM Loop", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 38, "dpcmMix", "DPCM Mix", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 1.0f, "", {} },
    { 39, "dpcmSample", "DPCM Sample", Kind::Choice, 0.0f, 19.0f, 1.0f, 1.0f, 0.0f, "", {"Kick", "Snare", "Hi-Hat", "Tom", "User 1", "User 2", "User 3", "User 4", "User 5", "User 6", "User 7", "User 8", "User 9", "User 10", "User 11", "User 12", "User 13", "User 14", "User 15", "User 16"} },
    { 40, "vrc6Enabled", "VRC6 Expansion Enabled", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 41, "vrc6P1Enabled", "VRC6 Pulse 1 Enabled", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "", {} },
    { 42, "vrc6P2Enabled", "VRC6 Pulse 2 Enabled", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "", {} },
    { 43, "vrc6SawEnabled", "VRC6 Sawtooth Enabled", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "", {} },
    { 44, "vrc6P1Duty", "VRC6 Pulse 1 Duty", Kind::Int, 0.0f, 7.0f, 1.0f, 1.0f, 4.0f, "", {} },
    { 45, "vrc6P1Volume", "VRC6 Pulse 1 Volume", Kind::Int, 0.0f, 15.0f, 1.0f, 1.0f, 15.0f, "", {} },
    { 46, "vrc6P1Mix", "VRC6 Pulse 1 Mix", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 1.0f, "", {} },
    { 47, "vrc6P2Duty", "VRC6 Pulse 2 Duty", Kind::Int, 0.0f, 7.0f, 1.0f, 1.0f, 4.0f, "", {} },
    { 48, "vrc6P2Volume", "VRC6 Pulse 2 Volume", Kind::Int, 0.0f, 15.0f, 1.0f, 1.0f, 15.0f, "", {} },
    { 49, "vrc6P2Mix", "VRC6 Pulse 2 Mix", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 1.0f, "", {} },
    { 50, "vrc6SawRate", "VRC6 Saw Rate", Kind::Int, 0.0f, 63.0f, 1.0f, 1.0f, 42.0f, "", {} },
    { 51, "vrc6SawMix", "VRC6 Saw Mix", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 1.0f, "", {} },
    { 52, "p1Transpose", "Pulse 1 Transpose", Kind::Int, -24.0f, 24.0f, 1.0f, 1.0f, 0.0f, "st", {} },
    { 53, "p2Transpose", "Pulse 2 Transpose", Kind::Int, -24.0f, 24.0f, 1.0f, 1.0f, 0.0f, "st", {} },
    { 54, "triTranspose", "Triangle Transpose", Kind::Int, -24.0f, 24.0f, 1.0f, 1.0f, 0.0f, "st", {} },
    { 55, "vrc6P1Transpose", "VRC6 Pulse 1 Transpose", Kind::Int, -24.0f, 24.0f, 1.0f, 1.0f, 0.0f, "st", {} },
    { 56, "vrc6P2Transpose", "VRC6 Pulse 2 Transpose", Kind::Int, -24.0f, 24.0f, 1.0f, 1.0f, 0.0f, "st", {} },
    { 57, "vrc6SawTranspose", "VRC6 Saw Transpose", Kind::Int, -24.0f, 24.0f, 1.0f, 1.0f, 0.0f, "st", {} },
    { 58, "velocitySens", "Velocity Sensitivity", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, "", {} },
    { 59, "pitchBendRange", "Pitch Bend Range", Kind::Int, 1.0f, 24.0f, 1.0f, 1.0f, 2.0f, "semitones", {} },
    { 60, "midiMode", "MIDI Mode", Kind::Choice, 0.0f, 3.0f, 1.0f, 1.0f, 1.0f, "", {"Split", "Auto", "Mono", "Layer"} },
    { 61, "splitChP1", "Split Ch: Pulse 1", Kind::Choice, 0.0f, 15.0f, 1.0f, 1.0f, 0.0f, "", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"} },
    { 62, "splitChP2", "Split Ch: Pulse 2", Kind::Choice, 0.0f, 15.0f, 1.0f, 1.0f, 1.0f, "", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"} },
    { 63, "splitChTri", "Split Ch: Triangle", Kind::Choice, 0.0f, 15.0f, 1.0f, 1.0f, 2.0f, "", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"} },
    { 64, "splitChNoise", "Split Ch: Noise", Kind::Choice, 0.0f, 15.0f, 1.0f, 1.0f, 9.0f, "", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"} },
    { 65, "splitChDpcm", "Split Ch: DPCM", Kind::Choice, 0.0f, 15.0f, 1.0f, 1.0f, 3.0f, "", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"} },
    { 66, "splitChVrc6P1", "Split Ch: VRC6 Pulse 1", Kind::Choice, 0.0f, 15.0f, 1.0f, 1.0f, 4.0f, "", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"} },
    { 67, "splitChVrc6P2", "Split Ch: VRC6 Pulse 2", Kind::Choice, 0.0f, 15.0f, 1.0f, 1.0f, 5.0f, "", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"} },
    { 68, "splitChVrc6Saw", "Split Ch: VRC6 Saw", Kind::Choice, 0.0f, 15.0f, 1.0f, 1.0f, 6.0f, "", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"} },
    { 69, "engineMode", "Engine Mode", Kind::Choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {"Classic", "Modern"} },
    { 70, "modWaveform", "Mod Waveform", Kind::Choice, 0.0f, 6.0f, 1.0f, 1.0f, 1.0f, "", {"Pulse 25%", "Pulse 50%", "Pulse 75%", "Pulse 12.5%", "Triangle", "Sawtooth", "Noise"} },
    { 71, "modVoices", "Mod Voices", Kind::Int, 1.0f, 16.0f, 1.0f, 1.0f, 8.0f, "", {} },
    { 72, "modAttack", "Mod Attack", Kind::Float, 0.001f, 4.0f, 0.001f, 0.35f, 0.005f, "s", {} },
    { 73, "modDecay", "Mod Decay", Kind::Float, 0.001f, 4.0f, 0.001f, 0.35f, 0.1f, "s", {} },
    { 74, "modSustain", "Mod Sustain", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 1.0f, "", {} },
    { 75, "modRelease", "Mod Release", Kind::Float, 0.001f, 4.0f, 0.001f, 0.35f, 0.1f, "s", {} },
    { 76, "modFilterCutoff", "Mod Filter Cutoff", Kind::Float, 20.0f, 20000.0f, 1.0f, 0.3f, 12000.0f, "Hz", {} },
    { 77, "modFilterReso", "Mod Filter Reso", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 0.1f, "", {} },
    { 78, "modFilterType", "Mod Filter Type", Kind::Choice, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, "", {"LP", "HP", "BP"} },
    { 79, "modFilterEnvAmt", "Mod Filter Env", Kind::Float, -8.0f, 8.0f, 0.01f, 1.0f, 0.0f, "oct", {} },
    { 80, "modFilterKeytrack", "Mod Filter Keytrack", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, "", {} },
    { 81, "modFilterAttack", "Mod Filter Attack", Kind::Float, 0.001f, 4.0f, 0.001f, 0.35f, 0.005f, "s", {} },
    { 82, "modFilterDecay", "Mod Filter Decay", Kind::Float, 0.001f, 4.0f, 0.001f, 0.35f, 0.2f, "s", {} },
    { 83, "modFilterSustain", "Mod Filter Sustain", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 1.0f, "", {} },
    { 84, "modFilterRelease", "Mod Filter Release", Kind::Float, 0.001f, 4.0f, 0.001f, 0.35f, 0.2f, "s", {} },
    { 85, "modFilterDrive", "Mod Filter Drive", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, "", {} },
    { 86, "modUnison", "Mod Unison", Kind::Int, 1.0f, 7.0f, 1.0f, 1.0f, 1.0f, "", {} },
    { 87, "modDetune", "Mod Detune", Kind::Float, 0.0f, 50.0f, 0.1f, 1.0f, 0.0f, "cents", {} },
    { 88, "modPortaEnabled", "Mod Portamento", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 89, "modPortaTime", "Mod Portamento Time", Kind::Float, 0.01f, 2.0f, 0.01f, 0.4f, 0.1f, "s", {} },
    { 90, "modVelToFilter", "Mod Vel→Filter", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, "", {} },
    { 91, "modVolume", "Mod Volume", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 0.8f, "", {} },
    { 92, "modOscAEnabled", "Mod Osc A Enabled", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "", {} },
    { 93, "modOscBEnabled", "Mod Osc B Enabled", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 94, "modWaveformB", "Mod Waveform B", Kind::Choice, 0.0f, 6.0f, 1.0f, 1.0f, 1.0f, "", {"Pulse 25%", "Pulse 50%", "Pulse 75%", "Pulse 12.5%", "Triangle", "Sawtooth", "Noise"} },
    { 95, "modOscBLevel", "Mod Osc B Level", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 0.8f, "", {} },
    { 96, "modOscBDetune", "Mod Osc B Detune", Kind::Float, -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, "semi", {} },
    { 97, "modOscCrossMode", "Mod Osc Cross-Mod", Kind::Choice, 0.0f, 3.0f, 1.0f, 1.0f, 0.0f, "", {"Off", "Ring", "Sync", "FM"} },
    { 98, "modOscCrossAmt", "Mod Osc Cross-Mod Amount", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, "", {} },
    { 99, "portaEnabled", "Portamento Enabled", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 100, "portaTime", "Portamento Time", Kind::Float, 0.01f, 1.0f, 0.01f, 1.0f, 0.1f, "s", {} },
    { 101, "lfoEnabled", "LFO Enabled", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 102, "lfoRate", "LFO Rate", Kind::Float, 0.1f, 20.0f, 0.1f, 1.0f, 5.0f, "Hz", {} },
    { 103, "lfoVibratoDepth", "Vibrato Depth", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, "", {} },
    { 104, "lfoTremoloDepth", "Tremolo Depth", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, "", {} },
    { 105, "arpEnabled", "Arpeggiator Enabled", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 106, "arpPattern", "Arp Pattern", Kind::Choice, 0.0f, 4.0f, 1.0f, 1.0f, 0.0f, "", {"Up", "Down", "Up-Down", "Random", "As Played"} },
    { 107, "arpRate", "Arp Rate", Kind::Float, 1.0f, 30.0f, 0.1f, 1.0f, 8.0f, "Hz", {} },
    { 108, "arpOctaves", "Arp Octaves", Kind::Int, 1.0f, 4.0f, 1.0f, 1.0f, 1.0f, "", {} },
    { 109, "arpGate", "Arp Gate Length", Kind::Float, 0.1f, 1.0f, 0.01f, 1.0f, 0.8f, "", {} },
    { 110, "bcEnabled", "BitCrush Enabled", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 111, "bcBitDepth", "BitCrush Bit Depth", Kind::Float, 1.0f, 16.0f, 0.1f, 1.0f, 16.0f, "", {} },
    { 112, "bcRateReduce", "BitCrush Rate Reduce", Kind::Float, 1.0f, 50.0f, 0.1f, 0.4f, 1.0f, "", {} },
    { 113, "bcMix", "BitCrush Mix", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 1.0f, "", {} },
    { 114, "fltEnabled", "Filter Enabled", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 115, "fltType", "Filter Type", Kind::Choice, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, "", {"LP", "BP", "HP"} },
    { 116, "fltCutoff", "Filter Cutoff", Kind::Float, 20.0f, 20000.0f, 0.1f, 0.3f, 1000.0f, "Hz", {} },
    { 117, "fltResonance", "Filter Resonance", Kind::Float, 0.1f, 5.0f, 0.01f, 1.0f, 0.707f, "", {} },
    { 118, "chEnabled", "Chorus Enabled", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 119, "chRate", "Chorus Rate", Kind::Float, 0.1f, 10.0f, 0.01f, 1.0f, 0.5f, "Hz", {} },
    { 120, "chDepth", "Chorus Depth", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 0.25f, "", {} },
    { 121, "chMix", "Chorus Mix", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 0.3f, "", {} },
    { 122, "dlEnabled", "Delay Enabled", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 123, "dlTime", "Delay Time", Kind::Float, 10.0f, 2000.0f, 0.1f, 0.4f, 375.0f, "ms", {} },
    { 124, "dlFeedback", "Delay Feedback", Kind::Float, 0.0f, 0.95f, 0.01f, 1.0f, 0.4f, "", {} },
    { 125, "dlMix", "Delay Mix", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 0.3f, "", {} },
    { 126, "rvEnabled", "Reverb Enabled", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 127, "rvSize", "Reverb Size", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 0.4f, "", {} },
    { 128, "rvDamping", "Reverb Damping", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 0.5f, "", {} },
    { 129, "rvWidth", "Reverb Width", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 0.8f, "", {} },
    { 130, "rvMix", "Reverb Mix", Kind::Float, 0.0f, 1.0f, 0.01f, 1.0f, 0.2f, "", {} },
    { 131, "userCC1Num", "User CC 1 Number", Kind::Int, 0.0f, 127.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 132, "userCC1Target", "User CC 1 Target", Kind::Choice, 0.0f, 14.0f, 1.0f, 1.0f, 0.0f, "", kCcTargets },
    { 133, "userCC2Num", "User CC 2 Number", Kind::Int, 0.0f, 127.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 134, "userCC2Target", "User CC 2 Target", Kind::Choice, 0.0f, 14.0f, 1.0f, 1.0f, 0.0f, "", kCcTargets },
    { 135, "userCC3Num", "User CC 3 Number", Kind::Int, 0.0f, 127.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 136, "userCC3Target", "User CC 3 Target", Kind::Choice, 0.0f, 14.0f, 1.0f, 1.0f, 0.0f, "", kCcTargets },
    { 137, "userCC4Num", "User CC 4 Number", Kind::Int, 0.0f, 127.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 138, "userCC4Target", "User CC 4 Target", Kind::Choice, 0.0f, 14.0f, 1.0f, 1.0f, 0.0f, "", kCcTargets },
    { 139, "tuningSystem", "Tuning System", Kind::Choice, 0.0f, 3.0f, 1.0f, 1.0f, 0.0f, "", {"Equal", "Just", "Pythagorean", "Meantone"} },
    { 140, "arpSyncEnabled", "Arp Sync Enabled", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 141, "arpSyncDiv", "Arp Sync Division", Kind::Choice, 0.0f, 8.0f, 1.0f, 1.0f, 3.0f, "", {"1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/4T", "1/8T", "1/16T"} },
    { 142, "dlSyncEnabled", "Delay Sync Enabled", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 143, "dlSyncDiv", "Delay Sync Division", Kind::Choice, 0.0f, 8.0f, 1.0f, 1.0f, 2.0f, "", {"1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/4T", "1/8T", "1/16T"} },
    { 144, "p1Pan", "Pulse 1 Pan", Kind::Float, -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, "", {} },
    { 145, "p2Pan", "Pulse 2 Pan", Kind::Float, -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, "", {} },
    { 146, "triPan", "Triangle Pan", Kind::Float, -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, "", {} },
    { 147, "noisePan", "Noise Pan", Kind::Float, -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, "", {} },
    { 148, "dpcmPan", "DPCM Pan", Kind::Float, -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, "", {} },
    { 149, "vrc6P1Pan", "VRC6 Pulse 1 Pan", Kind::Float, -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, "", {} },
    { 150, "vrc6P2Pan", "VRC6 Pulse 2 Pan", Kind::Float, -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, "", {} },
    { 151, "vrc6SawPan", "VRC6 Saw Pan", Kind::Float, -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, "", {} },
    { 152, "seqEnabled", "Step Seq Enabled", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 153, "seqRate", "Step Seq Rate", Kind::Float, 1.0f, 60.0f, 0.1f, 1.0f, 8.0f, "Hz", {} },
    { 154, "seqSyncEnabled", "Step Seq Sync", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {} },
    { 155, "seqSyncDiv", "Step Seq Sync Div", Kind::Choice, 0.0f, 8.0f, 1.0f, 1.0f, 4.0f, "", {"1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/4T", "1/8T", "1/16T"} },
    { 156, "noisePitchTrack", "Noise Pitch Track", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "", {} },
};
// clang-format on

#undef kCcTargets


// Looks a parameter up by ID for the behaviour tests, and records a failure naming the ID when no
// parameter has it.
juce::RangedAudioParameter& param (testsupport::ParameterTreeHost& host, const char* id)
{
    auto* p = host.apvts.getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}
} // namespace

TEST (ParameterLayout, MatchesTheTableInOrderKindRangeDefaultLabelAndChoices)
{
    // A fresh host builds the layout; its parameter list is in creation order.
    testsupport::ParameterTreeHost host;
    const auto& params = host.getParameters();
    // Both counts are asserted first, so that indexing params by table row below stays in range.
    ASSERT_EQ (params.size(), 156);
    ASSERT_EQ (expectedLayout.size(), 156u);

    std::set<juce::String> ids;
    // Per-kind tallies, zeroed by the empty braces and indexed by Kind.
    int counts[4] {};
    for (size_t i = 0; i < expectedLayout.size(); ++i)
    {
        const auto& e = expectedLayout[i];
        // Each failure names the parameter ID.
        SCOPED_TRACE (e.id);
        ASSERT_EQ (e.position, static_cast<int> (i) + 1);
        // Row i is compared with the parameter at index i, so the table's order must match
        // creation order.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[static_cast<int> (i)]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), e.id);
        // Every parameter carries version hint 1.
        EXPECT_EQ (p->getVersionHint(), 1);
        // 100 characters is more than the longest name, so names are compared untruncated;
        // fromUTF8 decodes the arrow in Mod Vel→Filter.
        EXPECT_EQ (p->getName (100), juce::String::fromUTF8 (e.name));
        EXPECT_EQ (p->getLabel(), e.label);
        // Collected so the end of the test can prove the IDs are unique.
        ids.insert (p->getParameterID());
        ++counts[static_cast<int> (e.kind)];

        // The plain-unit range that maps to and from the 0 to 1 value a host automates.
        const auto& range = p->getNormalisableRange();
        // Start, end, interval and skew must all match the row to float precision.
        EXPECT_FLOAT_EQ (range.start, e.min);
        EXPECT_FLOAT_EQ (range.end, e.max);
        EXPECT_FLOAT_EQ (range.interval, e.step);
        EXPECT_FLOAT_EQ (range.skew, e.skew);
        // A symmetric skew would centre the skew on the middle of the range, and no parameter here
        // uses one.
        EXPECT_FALSE (range.symmetricSkew);
        // The framework snaps defaults to the step (fltResonance's 0.707 becomes 0.71).
        EXPECT_NEAR (p->getDefaultValue(), range.convertTo0to1 (range.snapToLegalValue (e.defaultValue)), 1e-6f);
        // The value a parameter starts with must also be its snapped default, read back in plain
        // units.
        EXPECT_NEAR (p->convertFrom0to1 (p->getValue()), range.snapToLegalValue (e.defaultValue), 1e-4f);

        switch (e.kind)
        {
            case Kind::Float:
                // Float and Int rows need only the right class, because their ranges were checked
                // above.
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr);
                break;
            case Kind::Int:
                EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (p), nullptr);
                break;
            case Kind::Choice:
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p);
                ASSERT_NE (choice, nullptr);
                // Asserted so that the element loop cannot read past either list; a reordered list
                // still fails entry by entry.
                ASSERT_EQ (choice->choices.size(), static_cast<int> (e.choices.size()));
                for (size_t c = 0; c < e.choices.size(); ++c)
                    EXPECT_EQ (choice->choices[static_cast<int> (c)], e.choices[c]);
                break;
            }
            case Kind::Bool:
                // A bool must report itself as boolean and discrete, with exactly two steps, Off
                // and On.
                EXPECT_TRUE (p->isBoolean());
                EXPECT_TRUE (p->isDiscrete());
                EXPECT_EQ (p->getNumSteps(), 2);
                break;
        }
    }
    // A duplicate ID would leave fewer than 156 entries in the set.
    EXPECT_EQ (ids.size(), 156u);
    // 61 float, 29 int, 29 choice and 37 bool rows add up to the 156 parameters.
    EXPECT_EQ (counts[static_cast<int> (Kind::Float)], 61);
    EXPECT_EQ (counts[static_cast<int> (Kind::Int)], 29);
    EXPECT_EQ (counts[static_cast<int> (Kind::Choice)], 29);
    EXPECT_EQ (counts[static_cast<int> (Kind::Bool)], 37);
}

// The table test compares names as decoded strings; this one checks that the arrow is a single
// character at the right place.
TEST (ParameterLayout, ArrowInVelocityToFilterName)
{
    testsupport::ParameterTreeHost host;
    const auto name = param (host, "modVelToFilter").getName (100);
    // "Mod Vel→Filter" is 14 characters: four for "Mod ", three for "Vel", one for the arrow and
    // six for "Filter". The arrow kept as three undecoded UTF-8 bytes would make it 16.
    EXPECT_EQ (name.length(), 14);
    // Index 7 must hold the single code point U+2192, the rightwards arrow.
    EXPECT_EQ (name[7], static_cast<juce::juce_wchar> (0x2192));
}

TEST (ParameterLayout, DefaultFloatTextUsesTheStepsDecimals)
{
    testsupport::ParameterTreeHost host;
    // Step 0.01 gives two decimals, so 0.8 prints as 0.80; step 0.1 gives one decimal (0.0) and
    // step 1 gives none (12000).
    EXPECT_EQ (param (host, "masterVolume").getCurrentValueAsText(), "0.80");
    EXPECT_EQ (param (host, "masterTune").getCurrentValueAsText(), "0.0");
    EXPECT_EQ (param (host, "modFilterCutoff").getCurrentValueAsText(), "12000");
}

TEST (ParameterLayout, PanTextBothWays)
{
    testsupport::ParameterTreeHost host;
    // triPan runs from -1 to 1 in steps of 0.01, like every pan in the table.
    auto& pan = param (host, "triPan");
    // getText takes a normalised value, so plain pan positions are converted first; value does the
    // reverse for parsed text.
    const auto text = [&] (float v) { return pan.getText (pan.convertTo0to1 (v), 10); };
    const auto value = [&] (const char* t) { return pan.convertFrom0to1 (pan.getValueForText (t)); };

    // Text is L or R with the percentage of the full side, and C at the centre. So -0.5 gives L50
    // and 0.25 gives R25, while 0.004 is 0.4 % and rounds to C.
    const std::pair<float, const char*> toText[] = { { -0.5f, "L50" }, { 0.25f, "R25" }, { 0.0f, "C" },
                                                     { 0.004f, "C" },  { -1.0f, "L100" }, { 1.0f, "R100" } };
    for (const auto& [v, t] : toText)
        EXPECT_EQ (text (v), t) << v;

    // Parsing ignores letter case and surrounding spaces (" l25 " is -0.25). It accepts a bare
    // number such as 0.3 as the plain value and reads unparseable text like abc as 0, the centre.
    const std::pair<const char*, float> toValue[] = { { "L50", -0.5f }, { " l25 ", -0.25f }, { "L25", -0.25f },
                                                      { "R25", 0.25f }, { "r100", 1.0f },    { "C", 0.0f },
                                                      { "c", 0.0f },    { "0.3", 0.3f },     { "abc", 0.0f } };
    for (const auto& [t, v] : toValue)
        EXPECT_NEAR (value (t), v, 1e-6f) << t;

    // Out-of-range readings are limited by the range, not by the parser.
    EXPECT_NEAR (value ("L250"), -1.0f, 1e-6f);
}

TEST (ParameterLayout, SnappedBoolStoresOnlyZeroOrOne)
{
    testsupport::ParameterTreeHost host;
    // seqEnabled is an on/off parameter that defaults to Off, used here to probe snapping.
    auto& b = param (host, "seqEnabled");
    // Writes are snapped at 0.5: 0.49 stores 0, while 0.5 and above store 1. NaN also stores 1, so
    // getValue only ever returns 0 or 1 for these inputs.
    const std::pair<float, float> sets[] = { { 0.49f, 0.0f }, { 0.5f, 1.0f }, { 0.51f, 1.0f },
                                             { std::numeric_limits<float>::quiet_NaN(), 1.0f },
                                             { 0.0f, 0.0f }, { 0.2f, 0.0f }, { 0.99f, 1.0f } };
    for (const auto& [in, stored] : sets)
    {
        b.setValue (in);
        EXPECT_EQ (b.getValue(), stored) << in;
    }

    // getText follows the same 0.5 split, and NaN prints as On.
    EXPECT_EQ (b.getText (0.5f, 0), "On");
    EXPECT_EQ (b.getText (0.4999f, 0), "Off");
    EXPECT_EQ (b.getText (std::numeric_limits<float>::quiet_NaN(), 0), "On");

    // On, TRUE and Yes in any letter case, and nonzero whole numbers such as 1, 2 and -3, parse as
    // 1. 0, off, no, false, a fraction such as 0.7, empty text and text with a leading space such
    // as " on" parse as 0.
    const std::pair<const char*, float> texts[] = { { "On", 1.0f },  { "TRUE", 1.0f }, { "Yes", 1.0f }, { "1", 1.0f },
                                                    { "2", 1.0f },   { "-3", 1.0f },   { "0", 0.0f },   { "off", 0.0f },
                                                    { "no", 0.0f },  { "false", 0.0f }, { "0.7", 0.0f }, { "", 0.0f },
                                                    { " on", 0.0f } };
    for (const auto& [t, v] : texts)
        EXPECT_EQ (b.getValueForText (t), v) << t;

    // noisePitchTrack defaults to On, so both its default and its starting value are 1.
    auto& on = param (host, "noisePitchTrack");
    EXPECT_EQ (on.getDefaultValue(), 1.0f);
    EXPECT_EQ (on.getValue(), 1.0f);
    // Its value strings list Off, then On, for values 0 and 1.
    EXPECT_EQ (on.getAllValueStrings(), juce::StringArray ({ "Off", "On" }));
    // Converting plain 0.5 to normalised also snaps, giving 1 rather than 0.5.
    EXPECT_EQ (on.convertTo0to1 (0.5f), 1.0f);
}
