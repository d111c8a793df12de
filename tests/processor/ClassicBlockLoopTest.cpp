#include <gtest/gtest.h>

#include "processor/ProcessorHarness.h"

#include <cstring>
#include <functional>

// The block loop renders the Classic chip in runs between events; the output must be the one the chip gives one
// sample at a time, bit for bit, whatever runs elsewhere in the loop.
namespace
{
struct Setup
{
    const char* name;
    std::function<void (ProcessorHarness&)> apply;
};

void allChannels (ProcessorHarness& h)
{
    h.set ("midiMode", 3.0f); // Layer: one note on every enabled slot
    for (const char* id : {"p2Enabled", "triEnabled", "noiseEnabled", "dpcmEnabled", "dpcmLoop", "vrc6Enabled",
                           "vrc6P1Enabled", "vrc6P2Enabled", "vrc6SawEnabled"})
        h.set (id, 1.0f);
    h.set ("p1ConstVol", 0.0f);
    h.set ("p1EnvLoop", 1.0f);
}

const Setup setups[] = {
    {"plain", allChannels},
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
             s.numVol = s.numPitch = s.numDuty = 3;
             s.volLoop = s.pitchLoop = s.dutyLoop = true;
             s.vol[1] = 6;
             s.pitch[2] = 7;
             s.duty[1] = 3;
         }
         h->publishStepData (steps);
     }},
};

// Plays a few bars of chords, bends, sustain and a mod-wheel swell; returns both channels of every block.
std::vector<float> play (const Setup& setup, double rate, int blockSize, bool chipRuns)
{
    ProcessorHarness h (rate, blockSize);
    Access::chipRunsEnabled (*h) = chipRuns;
    setup.apply (h);
    std::vector<float> out;
    const int blocks = (int)(0.6 * rate / blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        const int at = (b * 37) % blockSize;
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
                h.controller (1, b % 2 == 0 ? 0 : 64, 1, at);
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
                ASSERT_EQ (runs.size(), reference.size());
                size_t first = 0;
                while (first < runs.size() && std::memcmp (&runs[first], &reference[first], sizeof (float)) == 0)
                    ++first;
                EXPECT_EQ (first, runs.size()) << setup.name << " at " << rate << " in blocks of " << blockSize;
                float peak = 0.0f;
                for (float v : runs)
                    peak = std::max (peak, std::abs (v));
                EXPECT_GT (peak, 0.01f) << setup.name << ": the scenario must sound";
            }
}
