#pragma once

#include "Vst3TestHost.h"

#include "support/ParameterTreeHost.h"
#include "support/PlayingScenarios.h"

#include <gtest/gtest.h>

namespace vst3test
{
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

// Plays the built Brennik.vst3 through JUCE's VST3 hosting, as the playing scenarios expect.
class Vst3Player
{
public:
    explicit Vst3Player (int blockSize = scenarios::blockSize)
        : block (blockSize)
    {
        instance = vst3test::loadBrennik (scenarios::rate, block, error);
        if (instance == nullptr)
            return;
        instance->setPlayHead (&head);
        instance->setPlayConfigDetails (0, 2, scenarios::rate, block);
        instance->prepareToPlay (scenarios::rate, block);
    }

    ~Vst3Player()
    {
        if (instance != nullptr)
        {
            instance->releaseResources();
            instance->setPlayHead (nullptr);
        }
    }

    bool ready() const { return instance != nullptr; }

    void set (const char* id, float plainValue)
    {
        auto* own = ranges().apvts.getParameter (id);
        auto* hosted = vst3test::findParameter (*instance, id);
        ASSERT_TRUE (own != nullptr && hosted != nullptr) << id;
        hosted->setValueNotifyingHost (own->convertTo0to1 (plainValue));
    }

    // The value as the plug-in saves it. One the plug-in changes itself (a mapped controller) reaches the host as an
    // output change of the block, which this version of the framework's hosting hands only to the edit controller.
    double get (const char* id) { return vst3test::savedValue (*instance, id); }

    void noteOn (int key) { pending.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8)110), 0); }
    void noteOff (int key) { pending.addEvent (juce::MidiMessage::noteOff (1, key, (juce::uint8)0), 0); }
    void controller (int number, int value)
    {
        pending.addEvent (juce::MidiMessage::controllerEvent (1, number, value), 0);
    }

    void reactivate()
    {
        instance->releaseResources();
        instance->prepareToPlay (scenarios::rate, block);
    }

    // The plug-in's bypass parameter, set as a host sets it: the value goes with the next block.
    void bypass (bool on)
    {
        auto* parameter = instance->getBypassParameter();
        ASSERT_NE (parameter, nullptr);
        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }

    // Processing switched off and on, as a VST3 host does at a transport stop; JUCE's own reset()
    // would also deactivate the component, which hides what the switch alone does.
    void hostReset() { EXPECT_TRUE (vst3test::switchProcessingOffAndOn (*instance)); }

    // The plug-in applies mapped controllers in the block that brings them.
    void idle() {}

    std::vector<float> render (double seconds)
    {
        head.bpm = tempo;
        const int blocks = (int)std::ceil (seconds * scenarios::rate / block);
        const auto out = vst3test::render (*instance, block, blocks, pending);
        pending.clear();
        lastRight.assign (out.getReadPointer (1), out.getReadPointer (1) + out.getNumSamples());
        return {out.getReadPointer (0), out.getReadPointer (0) + out.getNumSamples()};
    }

    double tempo = 120.0;
    std::vector<float> lastRight;
    juce::String error;

private:
    static testsupport::ParameterTreeHost& ranges()
    {
        static testsupport::ParameterTreeHost host;
        return host;
    }

    int block;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    TempoHead head;
    juce::MidiBuffer pending;
};

} // namespace vst3test
