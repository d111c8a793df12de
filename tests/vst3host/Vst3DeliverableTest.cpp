/*
 * Loads the built VST3 through the test host's helpers and checks what a host would see: the
 * description it reports, every parameter against the processor's own parameter tree, audio
 * rendered at several rates and block sizes, state carried from one instance into a fresh one, and
 * program names. Each test loads its own instance through load, which records the loader's error
 * text when loading fails.
 */
#include "Vst3TestHost.h"

#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

#include "support/ParameterTreeHost.h"

namespace
{

// Returns null on failure after a non-fatal expectation carrying the loader's message, so each
// caller still asserts non-null before using the instance.
std::unique_ptr<juce::AudioPluginInstance> load (double rate, int block)
{
    juce::String error;
    auto instance = vst3test::loadBrennik (rate, block, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

// Returns false at the first NaN or infinity on any channel; a buffer with no channels or samples
// counts as finite.
bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}
} // namespace

TEST (Vst3Deliverable, DescribesItselfAsBrennikByQuenlow)
{
    const auto d = vst3test::describeBrennik();
    EXPECT_EQ (d.name, "Brennik");
    EXPECT_EQ (d.manufacturerName, "Quenlow");
    EXPECT_EQ (d.version, "1.21.0");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);
    EXPECT_EQ (d.category, "Instrument|Synth");
}

TEST (Vst3Deliverable, ShowsEveryParameterWithItsNameDefaultAndHashedId)
{
    auto instance = load (44100.0, 512);
    ASSERT_NE (instance, nullptr);
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getTotalNumInputChannels(), 0);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);

    // Builds the processor's parameter tree locally, looks each parameter up by ID in the hosted
    // instance, and compares name, default, current value and displayed text; a missing ID is
    // reported and skipped, so found counts only matches.
    testsupport::ParameterTreeHost own;
    int found = 0;
    for (auto* ours : own.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (ours);
        const auto id = ranged->getParameterID();
        auto* hosted = vst3test::findParameter (*instance, id);
        if (hosted == nullptr)
        {
            ADD_FAILURE() << "missing " << id;
            continue;
        }
        ++found;
        EXPECT_EQ (hosted->getName (128), ranged->getName (128)) << id;
        EXPECT_NEAR (hosted->getDefaultValue(), ranged->getDefaultValue(), 1e-6f) << id;
        EXPECT_NEAR (hosted->getValue(), ranged->getValue(), 1e-6f) << id;
        // JUCE's VST3 wrapper gives a step count only to discrete parameters (choices and switches).
        if (ranged->isDiscrete())
            EXPECT_EQ (hosted->getNumSteps(), ranged->getNumSteps()) << id;
        EXPECT_EQ (hosted->getText (hosted->getValue(), 64), ranged->getText (ranged->getValue(), 64)) << id;
    }
    // All 156 parameters of the tree must be found in the hosted instance.
    EXPECT_EQ (found, 156);
    // The wrapper adds its own bypass, program and MIDI-controller parameters beside ours.
    EXPECT_GE (instance->getParameters().size(), 156);
}

TEST (Vst3Deliverable, RendersFiniteAudioAtSeveralRatesAndBlockSizes)
{
    struct Case
    {
        double rate;
        int block;
        int blocks;
    };
    // Each case is rate, block size and block count: 48000 Hz with one-sample blocks renders 2000
    // process calls, and a block of 17 is not a power of two.
    for (const auto& c :
         {Case{44100.0, 512, 40}, Case{48000.0, 1, 2000}, Case{48000.0, 4096, 6}, Case{96000.0, 17, 300}})
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.block));
        auto instance = load (c.rate, c.block);
        ASSERT_NE (instance, nullptr);
        instance->setPlayConfigDetails (0, 2, c.rate, c.block);
        instance->prepareToPlay (c.rate, c.block);
        juce::MidiBuffer midi;
        // A note-on at sample 0 makes the render produce sound rather than silence.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        const auto out = vst3test::render (*instance, c.block, c.blocks, midi);
        EXPECT_TRUE (allFinite (out));
        // This overload takes the peak across all channels, which must stay at or under full
        // scale.
        EXPECT_LE (out.getMagnitude (0, out.getNumSamples()), 1.0f);
        instance->releaseResources();
    }
}

TEST (Vst3Deliverable, StateRoundTripsThroughTheHost)
{
    auto first = load (48000.0, 256);
    ASSERT_NE (first, nullptr);
    // Normalised values from 0 to 1, set on the first instance only.
    const std::pair<const char*, float> changes[] = {
        {"masterVolume", 0.33f}, {"p1Duty", 1.0f}, {"triPan", 0.2f}, {"engineMode", 1.0f}, {"modUnison", 0.5f}};
    for (const auto& [id, value] : changes)
    {
        auto* p = vst3test::findParameter (*first, id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (value);
    }
    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = load (48000.0, 256);
    ASSERT_NE (second, nullptr);
    // Compared with what the first instance reads back rather than the literals, so a stepped
    // parameter rounded on setting still matches.
    second->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    for (const auto& [id, value] : changes)
    {
        auto* original = vst3test::findParameter (*first, id);
        auto* restored = vst3test::findParameter (*second, id);
        ASSERT_NE (restored, nullptr) << id;
        EXPECT_NEAR (restored->getValue(), original->getValue(), 1e-4f) << id;
    }
}

TEST (Vst3Deliverable, AnswersProgramQueries)
{
    auto instance = load (44100.0, 512);
    ASSERT_NE (instance, nullptr);
    // At least 126 programs, each with a non-empty name.
    ASSERT_GE (instance->getNumPrograms(), 126);
    for (int i = 0; i < instance->getNumPrograms(); ++i)
        EXPECT_FALSE (instance->getProgramName (i).isEmpty()) << i;
}
