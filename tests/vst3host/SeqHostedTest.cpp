// A pattern drawn with the mouse in Brennik.vst3's hosted editor reaches the sound: an XTEST
// click in the SEQ tab's grid writes a step, and the plug-in plays it.
#include "HostedEditor.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

namespace juce
{
// Declared here so the test can pump JUCE's message queue itself; with true it returns false once
// nothing is pending, which ends the loop below.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

void runMessages()
{
    // Caps one call at 50 messages, so a queue that keeps refilling cannot hold a wait loop here
    // forever.
    for (int i = 0; i < 50 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

// Where the SEQ tab and the grid's first column sit in the editor at the design size.
constexpr int seqTabX = 216, seqTabY = 589;
constexpr int gridColumn0X = 40;
constexpr int gridBottomRowY = 650 + 24 + 101; // the lowest row: volume 0

float rms (const juce::AudioBuffer<float>& buffer)
{
    // Measures channel 0 only, over the whole buffer.
    return buffer.getRMSLevel (0, 0, buffer.getNumSamples());
}

// Pulse 1's step data in the plug-in's own state inside the host's, or null.
std::unique_ptr<juce::XmlElement> pulse1Steps (juce::AudioPluginInstance& instance)
{
    // The host's state is XML whose IComponent child holds the plug-in's own binary state as
    // base64, so it is unwrapped twice.
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    const auto outer = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int)state.getSize());
    if (outer == nullptr || outer->getChildByName ("IComponent") == nullptr)
        return {};
    juce::MemoryBlock component;
    component.fromBase64Encoding (outer->getChildByName ("IComponent")->getAllSubText());
    const auto own = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int)component.getSize());
    if (own == nullptr)
        return {};
    // Only the sequence with ch 0 counts; an element without ch reads as -1 and never matches. The
    // match is copied because own is freed on return.
    for (auto* e : own->getChildWithTagNameIterator ("StepSeq"))
        if (e->getIntAttribute ("ch", -1) == 0)
            return std::make_unique<juce::XmlElement> (*e);
    return {};
}
} // namespace

TEST (HostedEditor, Vst3GridClickWritesAStepThatPlays)
{
    hosted::Screen screen;
    if (!screen.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    hosted::seedSettings ({});

    juce::String error;
    auto instance = vst3test::loadBrennik (rate, blockSize, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->setPlayConfigDetails (0, 2, rate, blockSize);
    instance->prepareToPlay (rate, blockSize);
    // The sequencer is on before the first play, so the reference sound is pulse 1 with an empty
    // pattern.
    vst3test::findParameter (*instance, "seqEnabled")->setValueNotifyingHost (1.0f);
    vst3test::findParameter (*instance, "midiMode")->setValueNotifyingHost (0.0f); // Split: channel 1 is pulse 1

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)110), 0);
    juce::MidiBuffer release;
    release.addEvent (juce::MidiMessage::noteOff (1, 60, (juce::uint8)0), 0);
    // The note-on render is returned; the note-off render after it releases the voice, so the next
    // play starts fresh.
    const auto play = [&]
    {
        const auto out = vst3test::render (*instance, blockSize, 20, note);
        vst3test::render (*instance, blockSize, 20, release);
        return out;
    };
    const auto before = play();
    ASSERT_GT (rms (before), 0.01f) << "pulse 1 sounds with an empty pattern";

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    // The predicate is never true, so this just runs messages until the limit, letting the window
    // appear before any click.
    hosted::waitFor ([] { return false; }, runMessages, 1500);
    const auto window = (unsigned long)(juce::pointer_sized_uint)editor->getPeer()->getNativeHandle();

    // The grid sits in the SEQ tab, so the tab is clicked and given time to show first.
    screen.click (window, seqTabX, seqTabY, runMessages);
    hosted::waitFor ([] { return false; }, runMessages, 300);
    screen.click (window, gridColumn0X, gridBottomRowY, runMessages);
    // Waits until channel 0 has step data in the saved state.
    EXPECT_TRUE (hosted::waitFor ([&] { return pulse1Steps (*instance) != nullptr; }, runMessages, 3000))
        << "the click wrote a step";
    if (const auto steps = pulse1Steps (*instance))
    {
        // One volume step of value 0 and no pitch steps.
        EXPECT_EQ (steps->getIntAttribute ("numVol"), 1);
        EXPECT_EQ (steps->getStringAttribute ("vol"), "0");
        EXPECT_EQ (steps->getIntAttribute ("numPitch"), 0);
    }

    const auto after = play();
    // For example, a first play at RMS 0.2 must fall below 0.01 here.
    EXPECT_LT (rms (after), rms (before) * 0.05f) << "the step at volume 0 silences the note";

    // The editor goes and its messages run before resources are released.
    editor.reset();
    runMessages();
    instance->releaseResources();
}
