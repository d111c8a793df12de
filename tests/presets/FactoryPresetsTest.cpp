/*
 * Checks the built-in factory library against hand-written expectations: kLibrary gives each
 * program's name, category and engine; kGiven pins the full parameter lists and step sequencer
 * data of chosen presets; and kFeatures says which presets switch on particular ids. The tests
 * walk manager->presets by index up to factoryCount and compare each preset against these tables
 * and the default table. They also check every stored value against its parameter's range and flag
 * designed presets that are near copies of each other. A fresh manager over an empty user folder
 * is built in the fixture's constructor for each test.
 */
#include "PresetTestSupport.h"

#include "presets/FactoryPresets.h"

#include <map>
#include <set>

using namespace vesk;

namespace
{
// One expected row per program number. modern true means getPresetEngineMode must return 1 for
// that program, and false means 0.
struct LibraryEntry
{
    const char* name;
    const char* category;
    bool modern;
};

// The library in program order.
const LibraryEntry kLibrary[] = {
    {"Init", "Basics", false},                        // 0
    {"Square 50", "Basics", false},                   // 1
    {"Pulse 25", "Basics", false},                    // 2
    {"Thin 12.5", "Basics", false},                   // 3
    {"Triangle Init", "Basics", false},               // 4
    {"Sub Bass", "Bass", false},                      // 5
    {"Square Bass", "Bass", false},                   // 6
    {"Reese Detune", "Bass", true},                   // 7
    {"Filter Sweep Bass", "Bass", false},             // 8
    {"VRC6 Saw Bass", "Bass", false},                 // 9
    {"Acid Pluck Bass", "Bass", false},               // 10
    {"Pipe Dream", "Lead", false},                    // 11
    {"Vibrato Lead", "Lead", false},                  // 12
    {"Echo Lead", "Lead", false},                     // 13
    {"Dual Harmony", "Lead", false},                  // 14
    {"VRC6 Lead", "Lead", false},                     // 15
    {"Lo-Fi Lead", "Lead", false},                    // 16
    {"Glide Lead", "Lead", false},                    // 17
    {"Ambient Triangle", "Pad", false},               // 18
    {"Tremolo Pad", "Pad", false},                    // 19
    {"Expansion Strings", "Pad", false},              // 20
    {"Glass Pad", "Pad", true},                       // 21
    {"Pluck 25", "Pluck/Key", false},                 // 22
    {"Triangle Key", "Pluck/Key", false},             // 23
    {"Marimba Tone", "Pluck/Key", true},              // 24
    {"Bell Box", "Pluck/Key", true},                  // 25
    {"VRC6 Harpsichord", "Pluck/Key", false},         // 26
    {"Classic Arp Up", "Arp", false},                 // 27
    {"Synced Arp", "Arp", false},                     // 28
    {"Random Bleeps", "Arp", false},                  // 29
    {"Arp Pad Wash", "Arp", false},                   // 30
    {"VRC6 Saw Arp", "Arp", false},                   // 31
    {"Noise Kick", "Percussion", false},              // 32
    {"Noise Snare", "Percussion", false},             // 33
    {"Noise Hat", "Percussion", false},               // 34
    {"Metal Hat", "Percussion", false},               // 35
    {"Noise Tom", "Percussion", false},               // 36
    {"Industrial Hit", "Percussion", false},          // 37
    {"DPCM Kit", "Percussion", false},                // 38
    {"DPCM Kit Lo-Fi", "Percussion", false},          // 39
    {"DPCM Kit Room", "Percussion", false},           // 40
    {"Hybrid Kit", "Percussion", false},              // 41
    {"Coin Pickup", "SFX", false},                    // 42
    {"Fall", "SFX", false},                           // 43
    {"Laser Shot", "SFX", false},                     // 44
    {"Rumble", "SFX", false},                         // 45
    {"Sweep Up", "SFX", false},                       // 46
    {"Klaxon", "SFX", false},                         // 47
    {"Full Band", "Ensemble", false},                 // 48
    {"Demon Castle (Multitrack)", "Ensemble", false}, // 49
    {"Overworld (Multitrack)", "Ensemble", false},    // 50
    {"Planet Surface", "Atmosphere", false},          // 51
    {"Underground Lair", "Atmosphere", false},        // 52
    {"Hidden Chamber", "Atmosphere", false},          // 53
    {"Boss Approach", "Atmosphere", false},           // 54
    {"Octave Sub", "Bass", false},                    // 55
    {"Gated Bass", "Bass", false},                    // 56
    {"Octave Lead", "Lead", false},                   // 57
    {"Siren Lead", "Lead", false},                    // 58
    {"Shimmer Pad", "Pad", false},                    // 59
    {"Music Box", "Pluck/Key", false},                // 60
    {"Octave Cascade", "Arp", false},                 // 61
    {"Siren", "SFX", false},                          // 62
    {"Riser", "SFX", false},                          // 63
    {"Shutdown", "SFX", false},                       // 64
    {"Wind", "Texture", false},                       // 65
    {"Sci-Fi Drone", "Texture", false},               // 66
    {"Acid Riff", "Sequenced", false},                // 67
    {"Bouncy Arp", "Sequenced", false},               // 68
    {"Duty Wobble", "Sequenced", false},              // 69
    {"Triangle Bassline", "Sequenced", false},        // 70
    {"Chip Groove", "Sequenced", false},              // 71
    {"Rock Guitar", "Rock", false},                   // 72
    {"Rock Bass", "Rock", false},                     // 73
    {"Rock Kit", "Rock", false},                      // 74
    {"Rock Kick", "Rock", false},                     // 75
    {"Rock Snare", "Rock", false},                    // 76
    {"Rock Tom", "Rock", false},                      // 77
    {"Rock Hi-Hat", "Rock", false},                   // 78
    {"Jump", "SFX", false},                           // 79
    {"Coin", "SFX", false},                           // 80
    {"Laser Zap", "SFX", false},                      // 81
    {"Power Up", "SFX", false},                       // 82
    {"Power Down", "SFX", false},                     // 83
    {"Explosion", "SFX", false},                      // 84
    {"Hit", "SFX", false},                            // 85
    {"Blip Select", "SFX", false},                    // 86
    {"1-Up", "SFX", false},                           // 87
    {"Alarm", "SFX", false},                          // 88
    {"Modern Init", "Basics", true},                  // 89
    {"Modern Pulse Pad", "Pad", true},                // 90
    {"Chiptune Poly Lead", "Lead", true},             // 91
    {"Thick Saw Unison", "Lead", true},               // 92
    {"Modern Sub Bass", "Bass", true},                // 93
    {"Noise Texture", "Texture", true},               // 94
    {"Velocity Stab", "Pluck/Key", true},             // 95
    {"Electric Keys", "Pluck/Key", true},             // 96
    {"Acid Bass", "Bass", true},                      // 97
    {"Filter Sweep Pad", "Pad", true},                // 98
    {"Filter Pluck", "Pluck/Key", true},              // 99
    {"Hollow Pad", "Pad", true},                      // 100
    {"Pluck Synth", "Pluck/Key", true},               // 101
    {"Super Saw Lead", "Lead", true},                 // 102
    {"Glass Bells", "Pluck/Key", true},               // 103
    {"Chip Organ", "Pluck/Key", true},                // 104
    {"Detuned Brass", "Lead", true},                  // 105
    {"Ambient Drone", "Texture", true},               // 106
    {"Detuned Stab", "Pluck/Key", true},              // 107
    {"Soft Square Pad", "Pad", true},                 // 108
    {"PWM Dream Pad", "Pad", true},                   // 109
    {"Crystal Chimes", "Pluck/Key", true},            // 110
    {"Laser Bass", "Bass", true},                     // 111
    {"Warm Tape Keys", "Pluck/Key", true},            // 112
    {"Neon Strings", "Pad", true},                    // 113
    {"8-Bit Choir", "Pad", true},                     // 114
    {"Dust Storm", "Texture", true},                  // 115
    {"Punch Chords", "Pluck/Key", true},              // 116
    {"Slow Motion Lead", "Lead", true},               // 117
    {"Bubblegum Pluck", "Pluck/Key", true},           // 118
    {"Cave Diver", "Texture", true},                  // 119
    {"Vapor Chords", "Pad", true},                    // 120
    {"Rust Bass", "Bass", true},                      // 121
    {"Star Field", "Texture", true},                  // 122
    {"Octave Runner", "Arp", true},                   // 123
    {"Ghost Brennik", "Pad", true},                   // 124
    {"Arcade Brass", "Lead", true},                   // 125
};

// Selects which of a StepSequenceData's three step arrays a LaneSteps fills, together with its
// length and loop members.
enum class Lane
{
    volume,
    pitch,
    duty
};

// The steps of one lane, in order. The vector's length becomes the lane's step count, and loop
// sets the lane's loop flag.
struct LaneSteps
{
    Lane lane;
    bool loop;
    std::vector<int> steps;
};

// One preset whose contents are pinned exactly. The list is passed to makePreset, and the params
// of the result are the expected full list.
struct GivenPreset
{
    // Index into manager->presets; getPreset must return a preset with the given name at this
    // index.
    int program;
    const char* name;
    std::initializer_list<std::pair<juce::String, float>> list;
    int stepChannel; // -1: no step data
    // Applied in order to the single channel stepChannel; all other channels are expected to stay
    // default-constructed.
    std::vector<LaneSteps> lanes;
};

// The presets whose lists (and step data) are fixed exactly.
const GivenPreset kGiven[] = {
    {0, "Init", {}, -1, {}},
    {1, "Square 50", {{"p1Duty", 2}, {"p1Volume", 15}, {"p1ConstVol", 1}}, -1, {}},
    {89,
     "Modern Init",
     {{"engineMode", 1},
      {"modWaveform", 1},
      {"modVoices", 8},
      {"modAttack", 0.005f},
      {"modDecay", 0.2f},
      {"modSustain", 0.8f},
      {"modRelease", 0.2f},
      {"modVolume", 0.8f},
      {"velocitySens", 0.3f}},
     -1,
     {}},
    {7,
     "Reese Detune",
     {{"engineMode", 1},      {"modWaveform", 5},       {"modOscBEnabled", 1},   {"modWaveformB", 5},
      {"modOscBLevel", 0.9f}, {"modOscBDetune", 0.15f}, {"modVoices", 1},        {"modAttack", 0.004f},
      {"modDecay", 0.2f},     {"modSustain", 0.9f},     {"modRelease", 0.18f},   {"modUnison", 3},
      {"modDetune", 18},      {"modPortaEnabled", 1},   {"modPortaTime", 0.06f}, {"modVolume", 0.8f},
      {"fltEnabled", 1},      {"fltType", 0},           {"fltCutoff", 700},      {"fltResonance", 1.2f}},
     -1,
     {}},
    {14,
     "Dual Harmony",
     {{"p1Duty", 1},
      {"p1Volume", 15},
      {"p2Enabled", 1},
      {"p2Duty", 2},
      {"p2Volume", 12},
      {"p2Transpose", 4},
      {"midiMode", 3},
      {"rvEnabled", 1},
      {"rvSize", 0.25f},
      {"rvMix", 0.12f}},
     -1,
     {}},
    {17,
     "Glide Lead",
     {{"p1Duty", 2},
      {"p1Volume", 15},
      {"midiMode", 2},
      {"portaEnabled", 1},
      {"portaTime", 0.12f},
      {"lfoEnabled", 1},
      {"lfoRate", 6},
      {"lfoVibratoDepth", 0.15f}},
     -1,
     {}},
    {49,
     "Demon Castle (Multitrack)",
     {{"p1Duty", 1},
      {"p1Volume", 15},
      {"p2Enabled", 1},
      {"p2Duty", 0},
      {"p2Volume", 13},
      {"triEnabled", 1},
      {"noiseEnabled", 1},
      {"noisePeriod", 5},
      {"noiseVolume", 15},
      {"noiseConstVol", 0},
      {"vrc6Enabled", 1},
      {"vrc6P1Duty", 3},
      {"vrc6P1Volume", 14},
      {"vrc6P2Duty", 5},
      {"vrc6P2Volume", 11},
      {"vrc6SawRate", 42},
      {"vrc6SawMix", 1},
      {"midiMode", 0}},
     -1,
     {}},
    {97,
     "Acid Bass",
     {{"engineMode", 1},           {"modWaveform", 5},          {"modVoices", 1},
      {"modAttack", 0.002f},       {"modDecay", 0.15f},         {"modSustain", 0.8f},
      {"modRelease", 0.1f},        {"modPortaEnabled", 1},      {"modPortaTime", 0.06f},
      {"modVolume", 0.82f},        {"velocitySens", 0.3f},      {"modFilterType", 0},
      {"modFilterCutoff", 180},    {"modFilterReso", 0.72f},    {"modFilterEnvAmt", 3.6f},
      {"modFilterKeytrack", 0.5f}, {"modFilterAttack", 0.002f}, {"modFilterDecay", 0.18f},
      {"modFilterSustain", 0.12f}, {"modFilterRelease", 0.12f}},
     -1,
     {}},
    {74,
     "Rock Kit",
     {{"p1Enabled", 0}, {"dpcmEnabled", 1}, {"dpcmSample", 0}, {"dpcmRate", 15}, {"dpcmMix", 1}},
     -1,
     {}},
    {67,
     "Acid Riff",
     {{"p1Duty", 1},
      {"p1Volume", 15},
      {"seqEnabled", 1},
      {"seqRate", 12},
      {"fltEnabled", 1},
      {"fltType", 0},
      {"fltCutoff", 2200},
      {"fltResonance", 2.2f}},
     0,
     {{Lane::volume, true, {15, 9, 15, 11, 15, 9, 15, 11, 15, 9, 15, 11, 15, 9, 15, 11}},
      {Lane::pitch, true, {0, 0, 12, 0, 0, 7, 0, 3, 0, 0, 12, 0, 7, 0, 10, 0}}}},
    {68,
     "Bouncy Arp",
     {{"p1Duty", 2},
      {"p1Volume", 14},
      {"seqEnabled", 1},
      {"seqRate", 14},
      {"dlEnabled", 1},
      {"dlTime", 200},
      {"dlFeedback", 0.3f},
      {"dlMix", 0.2f}},
     0,
     {{Lane::pitch, true, {0, 4, 7, 12, 7, 4, 0, 4}}}},
    {69,
     "Duty Wobble",
     {{"p1Duty", 1}, {"p1Volume", 15}, {"seqEnabled", 1}, {"seqRate", 10}},
     0,
     {{Lane::duty, true, {1, 2, 3, 2, 1, 0, 1, 2}}}},
    {70,
     "Triangle Bassline",
     {{"p1Enabled", 0}, {"triEnabled", 1}, {"triTranspose", -12}, {"seqEnabled", 1}, {"seqRate", 9}},
     2,
     {{Lane::pitch, true, {0, 0, 0, 12, 0, -5, 0, 7, 0, 0, 0, 12, -2, 0, 3, 5}}}},
    {71,
     "Chip Groove",
     {{"p1Duty", 1},
      {"p1Volume", 15},
      {"seqEnabled", 1},
      {"seqRate", 12},
      {"dlEnabled", 1},
      {"dlTime", 180},
      {"dlFeedback", 0.25f},
      {"dlMix", 0.18f}},
     0,
     {{Lane::volume, true, {15, 12, 15, 10, 13, 15, 11, 15, 15, 12, 15, 10, 13, 11, 15, 9}},
      {Lane::pitch, true, {0, 12, 0, 7, 0, 0, 5, 7, 0, 12, 0, 3, 7, 5, 3, 0}},
      {Lane::duty, true, {1, 1, 2, 1, 0, 1, 1, 2, 1, 1, 2, 1, 0, 1, 2, 1}}}},
    {79,
     "Jump",
     {{"p2Enabled", 0},
      {"triEnabled", 0},
      {"noiseEnabled", 0},
      {"p1Duty", 2},
      {"p1Volume", 15},
      {"seqEnabled", 1},
      {"seqRate", 45}},
     0,
     {{Lane::volume, false, {15, 15, 14, 13, 11, 9, 6, 3, 0}}, {Lane::pitch, false, {0, 2, 4, 6, 8, 10, 12, 12}}}},
    {80,
     "Coin",
     {{"p2Enabled", 0},
      {"triEnabled", 0},
      {"noiseEnabled", 0},
      {"p1Duty", 2},
      {"p1Volume", 15},
      {"p1Transpose", 12},
      {"seqEnabled", 1},
      {"seqRate", 16}},
     0,
     {{Lane::volume, false, {15, 14, 12, 9, 7, 5, 3, 1, 0}}, {Lane::pitch, false, {0, 5, 5, 5}}}},
    {81,
     "Laser Zap",
     {{"p2Enabled", 0},
      {"triEnabled", 0},
      {"noiseEnabled", 0},
      {"p1Duty", 0},
      {"p1Volume", 15},
      {"p1Transpose", 12},
      {"seqEnabled", 1},
      {"seqRate", 55}},
     0,
     {{Lane::volume, false, {15, 15, 14, 12, 9, 6, 3, 0}},
      {Lane::pitch, false, {12, 9, 6, 3, 0, -3, -6, -9, -12, -12}}}},
    {82,
     "Power Up",
     {{"p2Enabled", 0},
      {"triEnabled", 0},
      {"noiseEnabled", 0},
      {"p1Duty", 1},
      {"p1Volume", 14},
      {"seqEnabled", 1},
      {"seqRate", 18},
      {"dlEnabled", 1},
      {"dlTime", 140},
      {"dlFeedback", 0.2f},
      {"dlMix", 0.15f}},
     0,
     {{Lane::volume, false, {14, 14, 14, 14, 13, 13, 12, 12, 10, 7, 4, 0}},
      {Lane::pitch, false, {0, 2, 4, 5, 7, 9, 11, 12}}}},
    {83,
     "Power Down",
     {{"p2Enabled", 0},
      {"triEnabled", 0},
      {"noiseEnabled", 0},
      {"p1Duty", 1},
      {"p1Volume", 14},
      {"seqEnabled", 1},
      {"seqRate", 14}},
     0,
     {{Lane::volume, false, {14, 14, 13, 13, 12, 11, 9, 7, 5, 0}}, {Lane::pitch, false, {12, 11, 9, 7, 5, 4, 2, 0}}}},
    {84,
     "Explosion",
     {{"p1Enabled", 0},
      {"p2Enabled", 0},
      {"triEnabled", 0},
      {"noiseEnabled", 1},
      {"noiseMode", 0},
      {"noisePeriod", 11},
      {"noisePitchTrack", 0},
      {"noiseVolume", 15},
      {"seqEnabled", 1},
      {"seqRate", 10},
      {"rvEnabled", 1},
      {"rvSize", 0.5f},
      {"rvMix", 0.2f}},
     3,
     {{Lane::volume, false, {15, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 0}}}},
    {85,
     "Hit",
     {{"p1Enabled", 0},
      {"p2Enabled", 0},
      {"triEnabled", 0},
      {"noiseEnabled", 1},
      {"noiseMode", 1},
      {"noisePeriod", 5},
      {"noisePitchTrack", 0},
      {"noiseVolume", 15},
      {"seqEnabled", 1},
      {"seqRate", 30}},
     3,
     {{Lane::volume, false, {15, 11, 6, 2, 0}}}},
    {86,
     "Blip Select",
     {{"p2Enabled", 0},
      {"triEnabled", 0},
      {"noiseEnabled", 0},
      {"p1Duty", 1},
      {"p1Volume", 15},
      {"seqEnabled", 1},
      {"seqRate", 40}},
     0,
     {{Lane::volume, false, {15, 10, 0}}}},
    {87,
     "1-Up",
     {{"p2Enabled", 0},
      {"triEnabled", 0},
      {"noiseEnabled", 0},
      {"p1Duty", 1},
      {"p1Volume", 14},
      {"p1Transpose", 12},
      {"seqEnabled", 1},
      {"seqRate", 12},
      {"dlEnabled", 1},
      {"dlTime", 160},
      {"dlFeedback", 0.2f},
      {"dlMix", 0.12f}},
     0,
     {{Lane::volume, false, {14, 14, 14, 14, 13, 10, 6, 0}}, {Lane::pitch, false, {0, 4, 7, 12, 7, 12}}}},
    {88,
     "Alarm",
     {{"p2Enabled", 0},
      {"triEnabled", 0},
      {"noiseEnabled", 0},
      {"p1Duty", 2},
      {"p1Volume", 13},
      {"seqEnabled", 1},
      {"seqRate", 6}},
     0,
     {{Lane::pitch, true, {0, 0, 5, 5}}}},
};

using Feature = std::map<juce::String, float>;

// Ids the library switches on only for the listed presets; everyone else keeps the table value.
const std::map<juce::String, Feature> kFeatures = {
    {"midiMode",
     {{"Demon Castle (Multitrack)", 0},
      {"Overworld (Multitrack)", 0},
      {"Glide Lead", 2},
      {"Dual Harmony", 3},
      {"Expansion Strings", 3},
      {"Arp Pad Wash", 3},
      {"Hybrid Kit", 3},
      {"Klaxon", 3},
      {"Planet Surface", 3},
      {"Octave Sub", 3},
      {"Octave Lead", 3}}},
    {"vrc6Enabled",
     {{"VRC6 Saw Bass", 1},
      {"VRC6 Lead", 1},
      {"Expansion Strings", 1},
      {"VRC6 Harpsichord", 1},
      {"VRC6 Saw Arp", 1},
      {"Demon Castle (Multitrack)", 1},
      {"Overworld (Multitrack)", 1},
      {"Sci-Fi Drone", 1},
      {"Rock Guitar", 1}}},
    {"dpcmEnabled",
     {{"DPCM Kit", 1},
      {"DPCM Kit Lo-Fi", 1},
      {"DPCM Kit Room", 1},
      {"Hybrid Kit", 1},
      {"Rock Kit", 1},
      {"Rock Kick", 1},
      {"Rock Snare", 1},
      {"Rock Tom", 1}}},
    {"p1SweepEnable",
     {{"Filter Sweep Bass", 1},
      {"Coin Pickup", 1},
      {"Fall", 1},
      {"Laser Shot", 1},
      {"Sweep Up", 1},
      {"Boss Approach", 1},
      {"Riser", 1},
      {"Shutdown", 1}}},
    {"arpEnabled",
     {{"Classic Arp Up", 1},
      {"Synced Arp", 1},
      {"Random Bleeps", 1},
      {"Arp Pad Wash", 1},
      {"VRC6 Saw Arp", 1},
      {"Octave Cascade", 1},
      {"Octave Runner", 1}}},
    {"arpSyncEnabled", {{"Synced Arp", 1}, {"Octave Runner", 1}}},
    {"portaEnabled", {{"Glide Lead", 1}}},
    {"modPortaEnabled",
     {{"Reese Detune", 1},
      {"Modern Sub Bass", 1},
      {"Acid Bass", 1},
      {"Laser Bass", 1},
      {"Slow Motion Lead", 1},
      {"Cave Diver", 1}}},
    {"dlSyncEnabled", {{"Echo Lead", 1}, {"Synced Arp", 1}, {"Octave Runner", 1}}},
    {"seqEnabled",
     {{"Acid Riff", 1},
      {"Bouncy Arp", 1},
      {"Duty Wobble", 1},
      {"Triangle Bassline", 1},
      {"Chip Groove", 1},
      {"Jump", 1},
      {"Coin", 1},
      {"Laser Zap", 1},
      {"Power Up", 1},
      {"Power Down", 1},
      {"Explosion", 1},
      {"Hit", 1},
      {"Blip Select", 1},
      {"1-Up", 1},
      {"Alarm", 1}}},
    {"dpcmSample", {{"Rock Snare", 1}, {"Rock Tom", 3}}},
};

// The only ids allowed after the default table, in exactly this order, and only in the three
// filter presets named in the lists test.
const juce::StringArray kModernFilterIds{"modFilterType",   "modFilterCutoff",   "modFilterReso",
                                         "modFilterEnvAmt", "modFilterKeytrack", "modFilterAttack",
                                         "modFilterDecay",  "modFilterSustain",  "modFilterRelease"};

// Linear search through the preset's list. It returns NaN when the id is absent, and since NaN
// never compares equal, an EXPECT_EQ against it fails instead of matching a default.
float valueOf (const Preset& preset, const juce::String& id)
{
    for (const auto& [key, value] : preset.params)
        if (key == id)
            return value;
    return std::numeric_limits<float>::quiet_NaN();
}

class FactoryPresetsTest : public vesk::test::LibraryFixture
{
protected:
    // gtest constructs a new fixture for each test, so every test starts from its own freshly
    // loaded manager.
    FactoryPresetsTest()
        : manager (makeManager())
    {
    }

    std::unique_ptr<PresetManager> manager;
};
} // namespace

TEST_F (FactoryPresetsTest, ProgramOrderNamesCategoriesAndEngines)
{
    // ASSERT, so the loop below never indexes past the factory presets when the counts differ.
    ASSERT_EQ (manager->factoryCount, std::size (kLibrary));
    // getNumPresets includes user presets, so equality here confirms that the user folder
    // contributed nothing.
    ASSERT_EQ (manager->getNumPresets(), (int)std::size (kLibrary)); // empty user folder

    int modern = 0;
    for (int i = 0; i < (int)std::size (kLibrary); ++i)
    {
        const auto& expected = kLibrary[i];
        const auto& preset = manager->presets[(size_t)i];
        SCOPED_TRACE (expected.name);
        EXPECT_EQ (preset.name, expected.name);
        EXPECT_EQ (preset.category, expected.category);
        EXPECT_EQ (manager->getPresetEngineMode (i), expected.modern ? 1 : 0);
        modern += expected.modern ? 1 : 0;

        // Factory presets carry no split map, no file, no group, no source file and no import
        // record; all of these stay empty.
        EXPECT_FALSE (preset.hasSplitMap);
        EXPECT_EQ (preset.file, juce::File());
        EXPECT_TRUE (preset.group.isEmpty());
        EXPECT_TRUE (preset.sourceFile.isEmpty());
        EXPECT_TRUE (preset.imported.isEmpty());
    }
    // 41 is the number of true flags in kLibrary: programs 7, 21, 24 and 25, plus the 37 from 89
    // to 125. This cross-checks the flags against the engine modes reported above.
    EXPECT_EQ (modern, 41);
    EXPECT_EQ (manager->getPresetName (124), "Ghost Brennik");
    EXPECT_EQ (manager->getPresetName (125), "Arcade Brass");
}

TEST_F (FactoryPresetsTest, ListsHoldTheTableThenOnlyTheAllowedFilterIds)
{
    for (size_t i = 0; i < manager->factoryCount; ++i)
    {
        const auto& preset = manager->presets[i];
        SCOPED_TRACE (preset.name.toStdString());

        // ASSERT, so the index loop below cannot run past a preset list shorter than the table.
        ASSERT_GE (preset.params.size(), manager->defaults.size());
        // The first defaults.size() entries must share the table's ids in the table's order; only
        // their values may differ.
        for (size_t j = 0; j < manager->defaults.size(); ++j)
            EXPECT_EQ (preset.params[j].first, manager->defaults[j].first);

        // Only these three presets may extend the table with filter ids.
        const bool mayFilter =
            preset.name == "Acid Bass" || preset.name == "Filter Sweep Pad" || preset.name == "Filter Pluck";
        juce::StringArray extra;
        for (size_t j = manager->defaults.size(); j < preset.params.size(); ++j)
            extra.add (preset.params[j].first);
        // For any other preset the extras must be empty. For the three filter presets they must be
        // exactly the nine ids, in kModernFilterIds order.
        EXPECT_EQ (extra, mayFilter ? kModernFilterIds : juce::StringArray());
    }
}

TEST_F (FactoryPresetsTest, EveryValueLiesInItsParameterRange)
{
    // The host's parameter tree supplies the registered parameters. Every id stored in any preset,
    // including the filter ids, must be registered there.
    testsupport::ParameterTreeHost host;
    for (const auto& preset : manager->presets)
        for (const auto& [id, value] : preset.params)
        {
            auto* parameter = host.apvts.getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            const auto& range = parameter->getNormalisableRange();
            // Both range ends are inclusive, so a value exactly equal to start or end passes.
            EXPECT_GE (value, range.start) << preset.name << " " << id;
            EXPECT_LE (value, range.end) << preset.name << " " << id;
        }
}

TEST_F (FactoryPresetsTest, FeaturesAreSwitchedOnExactlyWhereTheLibrarySaysSo)
{
    // The default table as a map, so a preset's fallback value can be found by id.
    std::map<juce::String, float> table (manager->defaults.begin(), manager->defaults.end());
    for (const auto& [id, users] : kFeatures)
        for (size_t i = 0; i < manager->factoryCount; ++i)
        {
            const auto& preset = manager->presets[i];
            const auto found = users.find (preset.name);
            // A listed preset must hold its listed value, and every other preset the table's
            // value. For example, "Rock Tom" must have dpcmSample 3, while "Rock Kick" switches
            // dpcmEnabled on but is not listed under dpcmSample and so must keep the table's 0.
            const float expected = found != users.end() ? found->second : table.at (id);
            // If the preset lacks the id, valueOf returns NaN and this comparison fails.
            EXPECT_EQ (valueOf (preset, id), expected) << preset.name << " " << id;
        }

    for (const auto& name : {"Demon Castle (Multitrack)", "Overworld (Multitrack)"})
        EXPECT_FALSE (manager->presets[(size_t)manager->indexOfPreset (name, {})].hasSplitMap) << name;
}

TEST_F (FactoryPresetsTest, GivenPresetsAreExactIncludingTheirStepData)
{
    std::set<int> stepPrograms;
    for (const auto& given : kGiven)
    {
        SCOPED_TRACE (given.name);
        // getPreset gives null for an index it cannot serve, and ASSERT stops before dereferencing
        // it.
        const auto* preset = manager->getPreset (given.program);
        ASSERT_NE (preset, nullptr);
        EXPECT_EQ (preset->name, given.name);

        // Comparing whole lists checks the ids, their order and every value, including the filter
        // ids in "Acid Bass".
        const auto expected = manager->makePreset (given.name, given.list);
        EXPECT_EQ (preset->params, expected.params);

        // All eight channels start default-constructed. Only stepChannel is filled, so the
        // equality below also requires every other channel to be untouched.
        std::array<StepSequenceData, 8> steps;
        if (given.stepChannel >= 0)
        {
            stepPrograms.insert (given.program);
            for (const auto& lane : given.lanes)
            {
                auto& s = steps[(size_t)given.stepChannel];
                // References pick the array, the count and the loop flag that belong to this lane,
                // so the three assignments below fill the right members.
                auto& values = lane.lane == Lane::volume ? s.vol : lane.lane == Lane::pitch ? s.pitch : s.duty;
                auto& length = lane.lane == Lane::volume ? s.numVol : lane.lane == Lane::pitch ? s.numPitch : s.numDuty;
                auto& loop = lane.lane == Lane::volume  ? s.volLoop
                             : lane.lane == Lane::pitch ? s.pitchLoop
                                                        : s.dutyLoop;
                // Steps are copied from the start of the fixed array and the rest keep their
                // defaults. For example, "Blip Select" sets three volume steps and a count of 3.
                std::copy (lane.steps.begin(), lane.steps.end(), values.begin());
                length = (int)lane.steps.size();
                loop = lane.loop;
            }
        }
        // Step data is present exactly when the given entry names a channel.
        EXPECT_EQ (preset->hasStepSeq, given.stepChannel >= 0);
        if (preset->hasStepSeq)
        {
            for (size_t ch = 0; ch < 8; ++ch)
                EXPECT_TRUE (preset->stepSeq[ch] == steps[ch]) << "channel " << ch;
        }
    }

    for (size_t i = 0; i < manager->factoryCount; ++i)
        EXPECT_EQ (manager->presetHasStepSeqData ((int)i), stepPrograms.count ((int)i) == 1) << i;
    // 15 programs: 67 to 71 (five) and 79 to 88 (ten).
    EXPECT_EQ (stepPrograms.size(), 15u);
}

TEST_F (FactoryPresetsTest, DesignedPresetsAreNoNearCopies)
{
    // Presets whose lists are pinned in kGiven are excused from the near-copy check.
    std::set<juce::String> given;
    for (const auto& g : kGiven)
        given.insert (g.name);

    // A designed sound that differs from another in fewer than three settings is the same sound;
    // only the bare waveforms of "Basics" are that close on purpose.
    const auto designed = [&] (const Preset& p) { return given.count (p.name) == 0 && p.category != "Basics"; };
    for (size_t a = 0; a < manager->factoryCount; ++a)
        for (size_t b = a + 1; b < manager->factoryCount; ++b)
        {
            const auto& pa = manager->presets[a];
            const auto& pb = manager->presets[b];
            // A pair is skipped when neither preset is designed, or when their lists differ in
            // length. For example, a 136-entry filter preset (127 table entries plus nine filter
            // ids) is never compared with a 127-entry one.
            if (!(designed (pa) || designed (pb)) || pa.params.size() != pb.params.size())
                continue;
            int differences = 0;
            // Comparing by position is valid because the lists test shows every list starts with
            // the table ids in the same order.
            for (size_t j = 0; j < pa.params.size(); ++j)
                differences += pa.params[j].second != pb.params[j].second ? 1 : 0;
            EXPECT_GE (differences, 3) << pa.name << " / " << pb.name;
        }
}
