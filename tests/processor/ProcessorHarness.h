/*
 * Gives processor tests a ready-to-play processor and a way into its private audio-side members.
 * ProcessorHarness builds the processor, sets the rate and block size and prepares it; tests then
 * queue MIDI in its own buffer. render hands that buffer to processBlock and then clears it, so
 * each queued event reaches exactly one block. renderSeconds repeats render and flattens one
 * output channel into a vector, which the tone helpers named at the end of the file measure.
 * BrennikProcessorTestAccess only forwards members, so writing through a returned reference
 * changes the live processor before its next block.
 */
#pragma once

#include "processor/BrennikProcessor.h"
#include "support/ToneMeasure.h"

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

// Reaches the processor's audio-side state for white-box checks.
struct BrennikProcessorTestAccess
{
    // Most accessors return references into the processor, so a test can read or overwrite
    // audio-side state such as filter memories between blocks.
    static auto& apu (BrennikProcessor& p) { return p.apu; }
    static auto& classicVoices (BrennikProcessor& p) { return p.midiVoiceManager; }
    static auto& modernEngine (BrennikProcessor& p) { return p.modernEngine; }
    static auto& modernVoices (BrennikProcessor& p) { return p.modernVoiceManager; }
    static auto& effects (BrennikProcessor& p) { return p.effectsChain; }
    static auto& arpeggiator (BrennikProcessor& p) { return p.arpeggiator; }
    static auto& lfo (BrennikProcessor& p) { return p.lfo; }
    static auto& seqPlayback (BrennikProcessor& p) { return p.seqPlayback; }
    static auto& audioStepData (BrennikProcessor& p) { return p.audioStepData; }
    static auto& stepGainTarget (BrennikProcessor& p) { return p.stepGainTarget; }
    static auto& masterDcState (BrennikProcessor& p) { return p.masterDcState; }
    static auto& channelDcOut (BrennikProcessor& p) { return p.channelDcOut; }
    // classicVolume and wasModern return copies, so a test can only read them.
    static float classicVolume (BrennikProcessor& p) { return p.classicVolume; }
    static auto& noteFrequencies (BrennikProcessor& p) { return p.noteFrequencies; }
    static float& bpm (BrennikProcessor& p) { return p.bpm; }
    static float& modWheel (BrennikProcessor& p) { return p.modWheel; }
    static int& fadeInRemaining (BrennikProcessor& p) { return p.fadeInRemaining; }
    static int& arpNote (BrennikProcessor& p) { return p.arpNote; }
    static bool wasModern (BrennikProcessor& p) { return p.wasModern; }
    static bool& chipRunsEnabled (BrennikProcessor& p) { return p.chipRunsEnabled; }
    // Calls the processor's CC handler directly, without going through a MIDI buffer or a block.
    static void handleCC (BrennikProcessor& p, int cc, float value) { p.handleCC (cc, value); }
};

using Access = BrennikProcessorTestAccess;

// A play head that reports a fixed tempo.
class FixedTempoPlayHead : public juce::AudioPlayHead
{
public:
    // bpm is public, so a test can change the tempo between blocks and the next getPosition
    // reports it.
    explicit FixedTempoPlayHead (double tempo)
        : bpm (tempo)
    {
    }

    // Only the tempo is set; every other PositionInfo field keeps its default.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }

    double bpm;
};

// A processor prepared for playing, with helpers to set parameters and render blocks.
class ProcessorHarness
{
public:
    // Defaults are 48 kHz, 512-sample blocks and stereo; outputs sets the buffer's channel count,
    // which the mono-output tests lower to 1.
    explicit ProcessorHarness (double sampleRate = 48000.0, int blockSize = 512, int outputs = 2)
        : rate (sampleRate)
        , block (blockSize)
        , buffer (outputs, blockSize)
    {
        processor = std::make_unique<BrennikProcessor>();
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        // Reserves room for queued events up front, so addEvent can add them without the buffer
        // growing as it goes.
        midi.ensureSize (4096);
    }

    BrennikProcessor& operator*() { return *processor; }
    BrennikProcessor* operator->() { return processor.get(); }

    // Takes the value in the parameter's own units and converts it to 0..1 before the
    // host-notifying set, so tests write values as the parameter shows them.
    void set (const char* id, float plainValue)
    {
        auto* p = processor->apvts.getParameter (id);
        if (p == nullptr)
        {
            // A misspelt id records a failure but returns, so the rest of the test still runs.
            ADD_FAILURE() << "no parameter " << id;
            return;
        }
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    // Reads the raw atomic in plain units, the same units set takes.
    float get (const char* id) { return processor->apvts.getRawParameterValue (id)->load(); }

    void addEvent (const juce::MidiMessage& m, int samplePosition = 0) { midi.addEvent (m, samplePosition); }
    void noteOn (int note, int channel = 1, juce::uint8 velocity = 127, int at = 0)
    {
        addEvent (juce::MidiMessage::noteOn (channel, note, velocity), at);
    }
    void noteOff (int note, int channel = 1, int at = 0)
    {
        // Note-offs are sent with velocity 0, and note-ons default to velocity 127 on channel 1 at
        // sample 0.
        addEvent (juce::MidiMessage::noteOff (channel, note, (juce::uint8)0), at);
    }
    void controller (int cc, int value, int channel = 1, int at = 0)
    {
        addEvent (juce::MidiMessage::controllerEvent (channel, cc, value), at);
    }

    // Renders one block with the queued events; returns the buffer.
    juce::AudioBuffer<float>& render()
    {
        // Sets the buffer back to one full block before each call, keeping the existing
        // allocation.
        buffer.setSize (buffer.getNumChannels(), block, false, false, true);
        processor->processBlock (buffer, midi);
        midi.clear();
        return buffer;
    }

    // Renders whole blocks for about the given time and collects the given output channel
    // (-1: the larger magnitude of all channels).
    std::vector<float> renderSeconds (double seconds, int channel = 0)
    {
        std::vector<float> out;
        // Rounded up to whole blocks. For example, 0.05 s at 48 kHz in 512-sample blocks is 4.69,
        // so 5 blocks or 2560 samples are rendered.
        const int blocks = (int)std::ceil (seconds * rate / block);
        for (int b = 0; b < blocks; ++b)
        {
            auto& buf = render();
            for (int n = 0; n < block; ++n)
            {
                float v = 0.0f;
                // With channel -1 each sample keeps the value of largest magnitude with its sign:
                // 0.3 on the left and -0.5 on the right give -0.5. The negated <= also lets a NaN
                // take over v, where a plain > would skip it.
                if (channel >= 0)
                    v = buf.getSample (channel, n);
                else
                    for (int c = 0; c < buf.getNumChannels(); ++c)
                        if (!(std::abs (buf.getSample (c, n)) <= std::abs (v)))
                            v = buf.getSample (c, n);
                out.push_back (v);
            }
        }
        return out;
    }

    // Public, so tests read h.rate, h.block and h.buffer directly.
    double rate;
    int block;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::unique_ptr<BrennikProcessor> processor;
};

// The index of the factory preset with the given name.
inline int programNamed (BrennikProcessor& p, const char* name)
{
    // Looks only through the first factoryCount presets, so presets appended later are never found
    // by name. A miss records a failure and returns 0, so the test continues with the first
    // preset.
    for (int i = 0; i < (int)p.presetManager.factoryCount; ++i)
        if (p.presetManager.presets[(size_t)i].name == name)
            return i;
    ADD_FAILURE() << "no preset " << name;
    return 0;
}

using tone::centsBetween;
using tone::frequencyByZeroCrossings;
using tone::peakOf;
