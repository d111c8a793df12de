/*
 * Checks that rendering the Classic chip in runs gives the same output, bit for bit, as rendering
 * it one sample at a time. Each scenario in setups configures a ProcessorHarness, and play drives
 * it with a fixed pattern of MIDI events, collecting both channels of every block. The first test
 * renders each scenario twice, with Access::chipRunsEnabled off and then on, at three sample rates
 * and two block sizes, and compares the two renders with firstDifference. The second test does the
 * same for every factory preset and skips the ones that playPreset reports as Modern.
 */
#include <gtest/gtest.h>

#include "processor/ProcessorHarness.h"

#include <cstring>
#include <functional>

// The block loop renders the Classic chip in runs between events, arpeggiator notes and step changes, with the
// pitches that vibrato and glides set sample by sample; the output must be the one the chip gives one sample at a
// time, bit for bit, whatever runs elsewhere in the loop.
namespace
{
// A named scenario; apply configures a fresh harness before any note is played, and name labels
// failure messages.
struct Setup
{
    const char* name;
    std::function<void (ProcessorHarness&)> apply;
};

// Turns on the step sequencer at rate 23 and gives all 8 step slots the same lanes; a disabled
// lane gets length 0, and one loop flag is shared by all three lanes.
void loopingLanes (ProcessorHarness& h, bool volume, bool pitch, bool duty, bool loop = true)
{
    h.set ("seqEnabled", 1.0f);
    h.set ("seqRate", 23.0f);
    // Value-initialised, so any field not set below is zero.
    std::array<vesk::StepSequenceData, 8> steps{};
    for (auto& s : steps)
    {
        s.numVol = volume ? 4 : 0;
        s.numPitch = pitch ? 3 : 0;
        s.numDuty = duty ? 5 : 0;
        s.volLoop = s.pitchLoop = s.dutyLoop = loop;
        s.vol = {15, 9, 9, 2};
        s.pitch = {0, 12, -5};
        s.duty = {0, 3, 1, 1, 2};
    }
    // Published only after every slot is filled, so the processor receives the whole table at
    // once.
    h->publishStepData (steps);
}

void vibrato (ProcessorHarness& h)
{
    h.set ("lfoEnabled", 1.0f);
    h.set ("lfoRate", 6.3f);
    h.set ("lfoVibratoDepth", 0.5f);
}

void allChannels (ProcessorHarness& h)
{
    h.set ("midiMode", 3.0f); // Layer: one note on every enabled slot
    for (const char* id : {"p2Enabled", "triEnabled", "noiseEnabled", "dpcmEnabled", "dpcmLoop", "vrc6Enabled",
                           "vrc6P1Enabled", "vrc6P2Enabled", "vrc6SawEnabled"})
        h.set (id, 1.0f);
    // Turns off constant volume on pulse 1 and loops its envelope, so pulse 1 sounds through its
    // envelope rather than at a fixed level.
    h.set ("p1ConstVol", 0.0f);
    h.set ("p1EnvLoop", 1.0f);
}

// Every scenario starts from allChannels and then adds its own features; the first test runs each
// one at every rate and block size.
const Setup setups[] = {
    {"plain", allChannels},
    {"tremolo",
     [] (ProcessorHarness& h)
     {
         allChannels (h);
         h.set ("lfoEnabled", 1.0f);
         h.set ("lfoTremoloDepth", 0.7f);
     }},
    {"vibrato",
     [] (ProcessorHarness& h)
     {
         allChannels (h);
         vibrato (h);
     }},
    {"glides",
     [] (ProcessorHarness& h)
     {
         allChannels (h);
         h.set ("portaEnabled", 1.0f);
         h.set ("portaTime", 0.08f);
     }},
    {"glides under vibrato",
     [] (ProcessorHarness& h)
     {
         allChannels (h);
         vibrato (h);
         h.set ("portaEnabled", 1.0f);
         h.set ("portaTime", 0.3f);
     }},
    {"arpeggiator",
     [] (ProcessorHarness& h)
     {
         allChannels (h);
         h.set ("arpEnabled", 1.0f);
         h.set ("arpRate", 13.0f);
         h.set ("arpGate", 0.4f);
         h.set ("arpOctaves", 2.0f);
     }},
    {"step volumes",
     [] (ProcessorHarness& h)
     {
         allChannels (h);
         loopingLanes (h, true, false, false);
     }},
    {"step pitches",
     [] (ProcessorHarness& h)
     {
         allChannels (h);
         loopingLanes (h, false, true, false);
     }},
    {"step duties",
     [] (ProcessorHarness& h)
     {
         allChannels (h);
         loopingLanes (h, false, false, true);
     }},
    {"one-shot steps under vibrato",
     [] (ProcessorHarness& h)
     {
         allChannels (h);
         vibrato (h);
         loopingLanes (h, true, true, true, false);
     }},
    {"sweeps under vibrato",
     [] (ProcessorHarness& h)
     {
         allChannels (h);
         vibrato (h);
         for (const char* pulse : {"p1", "p2"})
         {
             // The pointer from toRawUTF8 belongs to a temporary String, which lives only until
             // the end of this call.
             h.set ((juce::String (pulse) + "SweepEnable").toRawUTF8(), 1.0f);
             h.set ((juce::String (pulse) + "SweepPeriod").toRawUTF8(), 1.0f);
             h.set ((juce::String (pulse) + "SweepShift").toRawUTF8(), 1.0f);
             // Low enough that a sweep's step, undone by the next pitch, mutes the voice for a sample.
             h.set ((juce::String (pulse) + "Transpose").toRawUTF8(), -12.0f);
         }
     }},
    {"all effects",
     [] (ProcessorHarness& h)
     {
         allChannels (h);
         for (const char* id : {"bcEnabled", "fltEnabled", "chEnabled", "dlEnabled", "rvEnabled"})
             h.set (id, 1.0f);
     }},
    {"vibrato and tremolo",
     [] (ProcessorHarness& h)
     {
         allChannels (h);
         h.set ("lfoEnabled", 1.0f);
         h.set ("lfoVibratoDepth", 0.4f);
         h.set ("lfoTremoloDepth", 0.3f);
     }},
    {"glides, arpeggio and steps",
     [] (ProcessorHarness& h)
     {
         allChannels (h);
         h.set ("portaEnabled", 1.0f);
         h.set ("arpEnabled", 1.0f);
         h.set ("seqEnabled", 1.0f);
         std::array<vesk::StepSequenceData, 8> steps{};
         for (auto& s : steps)
         {
             // The chained assignment gives each lane length 3; only one entry per lane is
             // nonzero, because the rest stay zero from value-initialisation.
             s.numVol = s.numPitch = s.numDuty = 3;
             s.volLoop = s.pitchLoop = s.dutyLoop = true;
             s.vol[1] = 6;
             s.pitch[2] = 7;
             s.duty[1] = 3;
         }
         h->publishStepData (steps);
     }},
    {"everything at once",
     [] (ProcessorHarness& h)
     {
         allChannels (h);
         vibrato (h);
         h.set ("lfoTremoloDepth", 0.5f);
         h.set ("portaEnabled", 1.0f);
         h.set ("arpEnabled", 1.0f);
         loopingLanes (h, true, true, true);
     }},
};

// Plays a few bars of chords, bends, sustain and a mod-wheel swell; returns both channels of every block.
std::vector<float> play (const Setup& setup, double rate, int blockSize, bool chipRuns)
{
    ProcessorHarness h (rate, blockSize);
    // Set before apply and before any render, so the two renders being compared differ only in
    // this flag.
    Access::chipRunsEnabled (*h) = chipRuns;
    setup.apply (h);
    std::vector<float> out;
    // Covers 0.6 seconds; at 44100 Hz in blocks of 512, 26460 / 512 truncates to 51 blocks.
    const int blocks = (int)(0.6 * rate / blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        // Moves each event to a different offset within its block; for block 13 in blocks of 512,
        // 13 * 37 = 481.
        const int at = (b * 37) % blockSize;
        // Runs a 12-block cycle. Block 1 of each cycle plays two notes, the second 11 samples
        // later, with wrapping. Block 4 bends, for example to 4096 + 300 * 16 = 8896 at block 16.
        // Block 6 sets the mod wheel to 0 in even cycles and 64 in odd ones. Block 8 releases the
        // lower note of the same cycle: at block 8, 48 + 1 % 7 = 49, the note started at block 1.
        // Block 10 sends controller 123.
        switch (b % 12)
        {
            case 1:
                h.noteOn (48 + b % 7, 1, 100, at);
                h.noteOn (55 + b % 5, 1, 90, (at + 11) % blockSize);
                break;
            case 4:
                h.addEvent (juce::MidiMessage::pitchWheel (1, 4096 + 300 * (b % 20)), at);
                break;
            case 6:
                h.controller (1, (b / 12) % 2 == 0 ? 0 : 64, 1, at);
                break;
            case 8:
                h.noteOff (48 + (b - 7) % 7, 1, at);
                break;
            case 10:
                h.controller (123, 0, 1, at);
                break;
            default:
                break;
        }
        auto& buffer = h.render();
        // Appends blockSize samples per channel, so the vector is laid out block by block, with
        // channel after channel inside each block.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            out.insert (out.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + blockSize);
    }
    return out;
}
// The index of the first sample where the two renders differ bit for bit; the size when they agree.
size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    size_t first = 0;
    // memcmp compares the raw bits, so 0.0 against -0.0, or two NaNs, count as a difference where
    // == would not.
    while (first < a.size() && first < b.size() && std::memcmp (&a[first], &b[first], sizeof (float)) == 0)
        ++first;
    return first;
}

float loudestOf (const std::vector<float>& v)
{
    float peak = 0.0f;
    for (float x : v)
        peak = std::max (peak, std::abs (x));
    return peak;
}

// Picks a three-note chord for Pad, Ensemble, Atmosphere and Arp presets, a single 48 for Bass,
// Percussion and Texture, and a single 60 for every other category.
std::vector<int> notesFor (const juce::String& category)
{
    if (category == "Pad" || category == "Ensemble" || category == "Atmosphere" || category == "Arp")
        return {60, 64, 67};
    if (category == "Bass" || category == "Percussion" || category == "Texture")
        return {48};
    return {60};
}

// Plays a factory preset: its notes, then others over them (glides start from the first), a bend and the mod
// wheel, the release and its tail; returns both channels of every block, or nothing for a Modern preset.
std::vector<float> playPreset (int preset, double rate, int blockSize, bool chipRuns)
{
    ProcessorHarness h (rate, blockSize);
    Access::chipRunsEnabled (*h) = chipRuns;
    h->setCurrentProgram (preset);
    // Rendering once lets the program change take effect before any note arrives; this block is
    // not added to the output.
    h.render(); // the program change's reset
    if (Access::wasModern (*h))
        return {};

    const auto notes = notesFor (h->presetManager.getPreset (preset)->category);
    std::vector<float> out;
    // Covers 0.9 seconds; at 48000 Hz in blocks of 333 that is 129 blocks, with the second notes
    // at block 32, the bend at 43, the mod wheel at 64 and controller 123 at 86.
    const int blocks = (int)(0.9 * rate / blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        const int at = (b * 53 + 7) % blockSize;
        if (b == 0)
            for (int note : notes)
                h.noteOn (note, 1, 100, at);
        // Adds each note again 5 semitones higher, while the first notes are still held.
        if (b == blocks / 4)
            for (int note : notes)
                h.noteOn (note + 5, 1, 90, at);
        if (b == blocks / 3)
            h.addEvent (juce::MidiMessage::pitchWheel (1, 10000), at);
        if (b == blocks / 2)
            h.controller (1, 90, 1, at);
        if (b == 2 * blocks / 3)
            h.controller (123, 0, 1, at);
        auto& buffer = h.render();
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            out.insert (out.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + blockSize);
    }
    return out;
}
} // namespace

TEST (ClassicBlockLoop, ChipRunsGiveThePerSampleOutputBitForBit)
{
    for (const auto& setup : setups)
        for (const double rate : {44100.0, 48000.0, 96000.0})
            for (const int blockSize : {512, 333})
            {
                const auto reference = play (setup, rate, blockSize, false);
                const auto runs = play (setup, rate, blockSize, true);
                // ASSERT ends the test here, because firstDifference cannot be compared against
                // size when the two sizes differ.
                ASSERT_EQ (runs.size(), reference.size());
                EXPECT_EQ (firstDifference (runs, reference), runs.size())
                    << setup.name << " at " << rate << " in blocks of " << blockSize;
                // A silent scenario would match trivially, so the test also requires an audible
                // peak.
                EXPECT_GT (loudestOf (runs), 0.01f) << setup.name << ": the scenario must sound";
            }
}

TEST (ClassicBlockLoop, EveryClassicFactoryPresetGivesThePerSampleOutputBitForBit)
{
    // This harness is used only to read the preset count and preset names; it is never rendered.
    ProcessorHarness names;
    const int presets = (int)names->presetManager.factoryCount;
    int classic = 0;
    for (int preset = 0; preset < presets; ++preset)
        for (const double rate : {44100.0, 48000.0, 96000.0})
            for (const int blockSize : {512, 333})
            {
                const auto reference = playPreset (preset, rate, blockSize, false);
                // The break leaves only the block-size loop for this rate, so a Modern preset is
                // rendered once at each of the three rates and skipped every time.
                if (reference.empty())
                    break;
                // Counts each Classic preset once, at the 44100 Hz and 512-sample combination.
                classic += rate == 44100.0 && blockSize == 512 ? 1 : 0;
                const auto runs = playPreset (preset, rate, blockSize, true);
                ASSERT_EQ (runs.size(), reference.size());
                const auto name = names->presetManager.getPreset (preset)->name;
                EXPECT_EQ (firstDifference (runs, reference), runs.size())
                    << name << " at " << rate << " in blocks of " << blockSize;
                EXPECT_GT (loudestOf (runs), 0.001f) << name << " must sound";
            }
    // Requires more than 80 Classic presets, so the test fails if most presets are skipped as
    // Modern.
    EXPECT_GT (classic, 80);
}
