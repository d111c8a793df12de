/*
 * Checks the processor's fixed host-facing properties and which bus layouts it accepts. It also
 * checks that creating and deleting its editor five times leaves the saved state byte for byte the
 * same.
 */
#include <gtest/gtest.h>

#include "processor/BrennikProcessor.h"

TEST (ProcessorFrame, ReportsItsFixedProperties)
{
    BrennikProcessor p;
    EXPECT_EQ (p.getName(), "Brennik");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 5.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p.getBus (false, 0)->isEnabled());
}

TEST (ProcessorFrame, AcceptsMonoOrStereoOutputWhateverTheInputSays)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        juce::Array<Set> inputs, outputs;
        bool supported;
    };
    // In these cases only the output bus decides the result. A 5.1 or mono input still passes with
    // a mono or stereo output, while an empty, disabled or 5.1 output fails whatever the input is.
    const Case cases[] = {
        {{}, {Set::stereo()}, true},
        {{}, {Set::mono()}, true},
        {{Set::create5point1()}, {Set::stereo()}, true},
        {{Set::mono()}, {Set::mono()}, true},
        {{}, {Set::create5point1()}, false},
        {{}, {Set::disabled()}, false},
        {{Set::stereo()}, {}, false},
        {{}, {}, false},
    };
    BrennikProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.supported) << layout.getMainOutputChannelSet().getDescription();
    }
}

TEST (ProcessorFrame, OpeningAndClosingTheEditorLeavesTheStateAlone)
{
    BrennikProcessor p;
    // A non-default value is set first (0.42 is normalised), so the before/after comparison covers
    // a changed parameter and not only the defaults.
    p.apvts.getParameter ("masterVolume")->setValueNotifyingHost (0.42f);
    juce::MemoryBlock before;
    p.getStateInformation (before);

    for (int i = 0; i < 5; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1280);
        EXPECT_EQ (editor->getHeight(), 980);
        // The processor is told about the deletion while the editor still exists; the unique_ptr
        // then deletes it at the end of each pass.
        p.editorBeingDeleted (editor.get());
    }

    juce::MemoryBlock after;
    p.getStateInformation (after);
    // MemoryBlock equality compares the bytes, so any state written by building or tearing down
    // the editor would make the two blocks differ.
    EXPECT_EQ (before, after);
}
