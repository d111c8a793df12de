/*
 * Gives an AudioProcessorValueTreeState built from createParameterLayout an owner that makes no
 * sound and keeps no state or programs of its own. Tests read and write its parameters in plain
 * units through plain and setPlain, which convert to and from the normalised range the tree
 * stores.
 */
#pragma once

#include "processor/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesk::testsupport
{
// A bare processor that owns a parameter tree with the plug-in's real layout.
class ParameterHost : public juce::AudioProcessor
{
public:
    ParameterHost()
        : apvts (*this, nullptr, "Parameters", createParameterLayout())
    {
    }

    const juce::String getName() const override { return "ParameterHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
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

    // An id no parameter has reads as -9999 instead of failing.
    float plain (const juce::String& id)
    {
        auto* p = apvts.getParameter (id);
        return p == nullptr ? -9999.0f : p->convertFrom0to1 (p->getValue());
    }

    // Goes through setValueNotifyingHost, so listeners hear it as a change from the host; an
    // unknown id is ignored.
    void setPlain (const juce::String& id, float value)
    {
        if (auto* p = apvts.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // No undo manager; the tree's state type is named Parameters.
    juce::AudioProcessorValueTreeState apvts;
};

} // namespace vesk::testsupport
