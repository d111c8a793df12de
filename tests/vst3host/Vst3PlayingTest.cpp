#include "Vst3TestHost.h"
#include "support/ToneMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480; // 10 ms

class TempoHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        return info;
    }
    double bpm = 120.0;
};

// One hosted instance, prepared, with helpers for normalised parameter values and MIDI per block.
struct Hosted
{
    Hosted()
    {
        juce::String error;
        instance = vst3test::loadBrennik (rate, blockSize, error);
        if (instance == nullptr)
        {
            ADD_FAILURE() << error;
            return;
        }
        instance->setPlayHead (&head);
        instance->setPlayConfigDetails (0, 2, rate, blockSize);
        instance->prepareToPlay (rate, blockSize);
    }

    ~Hosted()
    {
        if (instance != nullptr)
        {
            instance->releaseResources();
            instance->setPlayHead (nullptr);
        }
    }

    void set (const char* id, float normalised)
    {
        auto* p = vst3test::findParameter (*instance, id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (normalised);
    }

    float get (const char* id) { return vst3test::findParameter (*instance, id)->getValue(); }

    // Renders the given time; events are placed at the start of the first block. Returns the left channel.
    std::vector<float> render (double seconds, const juce::MidiBuffer& midi = {}, int channel = 0)
    {
        const int blocks = (int)std::ceil (seconds * rate / blockSize);
        const auto out = vst3test::render (*instance, blockSize, blocks, midi);
        lastRight.assign (out.getReadPointer (1), out.getReadPointer (1) + out.getNumSamples());
        return {out.getReadPointer (channel), out.getReadPointer (channel) + out.getNumSamples()};
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    TempoHead head;
    std::vector<float> lastRight;
};

juce::MidiBuffer events (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer midi;
    for (const auto& m : messages)
        midi.addEvent (m, 0);
    return midi;
}

// Pulse 1 alone at 50 % duty, so one rising zero crossing per period.
void soloPulse (Hosted& h)
{
    h.set ("p2Enabled", 0.0f);
    h.set ("triEnabled", 0.0f);
    h.set ("noiseEnabled", 0.0f);
    h.set ("p1Duty", 2.0f / 3.0f);
}

juce::MidiMessage on (int note)
{
    return juce::MidiMessage::noteOn (1, note, (juce::uint8)110);
}
juce::MidiMessage off (int note)
{
    return juce::MidiMessage::noteOff (1, note, (juce::uint8)0);
}
juce::MidiMessage cc (int number, int value)
{
    return juce::MidiMessage::controllerEvent (1, number, value);
}
} // namespace

// A note sounds at its pitch on both outputs in either engine and dies away after its note-off.
TEST (Vst3Playing, NoteSoundsAtPitchAndDecaysAfterNoteOff)
{
    struct Case
    {
        bool modern;
        int note;
        double hz, toleranceCents, releaseSeconds;
    };
    for (const auto& c : {Case{false, 69, 440.0, 5.0, 0.3}, Case{true, 57, 220.0, 10.0, 1.0}})
    {
        SCOPED_TRACE (c.modern ? "Modern" : "Classic");
        Hosted h;
        ASSERT_NE (h.instance, nullptr);
        if (c.modern)
            h.set ("engineMode", 1.0f);
        else
            soloPulse (h);
        h.render (0.1);
        const auto held = h.render (0.5, events ({on (c.note)}));
        EXPECT_GT (tone::peakOf (held, 4800), 0.05f);
        EXPECT_GT (tone::peakOf (h.lastRight, 4800), 0.05f);
        EXPECT_NEAR (tone::centsBetween (tone::frequencyByZeroCrossings (held, rate, 4800), c.hz), 0.0,
                     c.toleranceCents);

        const auto released = h.render (c.releaseSeconds, events ({off (c.note)}));
        EXPECT_LT (tone::peakOf (released, released.size() - 4800), 1.0e-3f);
    }
}

TEST (Vst3Playing, SustainPedalHoldsTheNote)
{
    Hosted h;
    ASSERT_NE (h.instance, nullptr);
    soloPulse (h);
    h.render (0.1);
    h.render (0.1, events ({cc (64, 127), on (60)}));
    const auto sustained = h.render (0.4, events ({off (60)}));
    EXPECT_GT (tone::peakOf (sustained, 9600), 0.1f) << "the note keeps sounding after its note-off";

    const auto released = h.render (0.3, events ({cc (64, 0)}));
    EXPECT_LT (tone::peakOf (released, 4800), 1.0e-3f);
}

TEST (Vst3Playing, UserControllerMappingChangesItsTarget)
{
    Hosted h;
    ASSERT_NE (h.instance, nullptr);
    h.set ("userCC1Num", 20.0f / 127.0f);
    h.set ("userCC1Target", 1.0f / 14.0f); // masterVolume
    h.render (0.05);
    h.render (0.05, events ({cc (20, 0)}));
    juce::Thread::sleep (300); // the plug-in drains its controller queue on its own message thread
    EXPECT_FLOAT_EQ (h.get ("masterVolume"), 0.0f);

    h.render (0.05, events ({cc (20, 127)}));
    juce::Thread::sleep (300); // the plug-in drains its controller queue on its own message thread
    EXPECT_FLOAT_EQ (h.get ("masterVolume"), 1.0f);
}

// The first echo of a short note comes one synced delay time after the note.
TEST (Vst3Playing, HostTempoChangeMovesTheSyncedDelay)
{
    Hosted h;
    ASSERT_NE (h.instance, nullptr);
    soloPulse (h);
    h.set ("dlEnabled", 1.0f);
    h.set ("dlSyncEnabled", 1.0f);
    h.set ("dlSyncDiv", 2.0f / 8.0f); // 1/4
    h.set ("dlFeedback", 0.0f);
    h.set ("dlMix", 1.0f);

    for (const double bpm : {120.0, 75.0})
    {
        h.head.bpm = bpm;
        h.render (2.5); // any echo of the previous round dies away
        auto out = h.render (0.02, events ({on (72)}));
        const auto rest = h.render (1.2, events ({off (72)}));
        out.insert (out.end(), rest.begin(), rest.end());

        size_t echo = 0;
        for (size_t i = (size_t)(0.2 * rate); i < out.size() && echo == 0; ++i)
            if (std::abs (out[i]) > 0.02f)
                echo = i;
        const double expectedMs = 60000.0 / bpm;
        EXPECT_NEAR (echo * 1000.0 / rate, expectedMs, 15.0) << bpm << " bpm";
    }
}
