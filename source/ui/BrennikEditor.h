#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class BrennikProcessor;

class BrennikEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int designWidth = 1280;
    static constexpr int designHeight = 980;

    explicit BrennikEditor (BrennikProcessor&);
    ~BrennikEditor() override;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrennikEditor)
};
