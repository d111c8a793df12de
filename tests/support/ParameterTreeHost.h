/*
 * Owns a parameter tree inside a processor that does no audio and keeps no state, so code that
 * reads parameters through an AudioProcessorValueTreeState can be tested alone. The layout
 * defaults to the plug-in's own, and a test may pass any other; set writes plain values the way a
 * host does.
 */
#pragma once

#include "processor/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace testsupport
{
// The smallest processor that can own a parameter tree, for code that reads parameters
// through a juce::AudioProcessorValueTreeState.
class ParameterTreeHost : public juce::AudioProcessor
{
public:
    // The layout is moved into the tree, which takes its parameters over.
    explicit ParameterTreeHost (
        juce::AudioProcessorValueTreeState::ParameterLayout layout = vesk::createParameterLayout())
        : apvts (*this, nullptr, "Parameters", std::move (layout))
    {
    }

    // Sets a parameter from its plain value, as the host would.
    void set (const char* id, float plainValue)
    {
        auto* parameter = apvts.getParameter (id);
        // The id must name a parameter in the layout; the assertion checks this in debug builds.
        jassert (parameter != nullptr);
        // The parameter's own range maps the plain value to 0..1, and the host notification lets
        // attached listeners and the tree see the change.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    using juce::AudioProcessor::processBlock;

    const juce::String getName() const override { return "ParameterTreeHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // Made with no undo manager; its state type is named Parameters.
    juce::AudioProcessorValueTreeState apvts;
};
} // namespace testsupport
