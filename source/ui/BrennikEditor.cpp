#include "ui/BrennikEditor.h"

#include "processor/BrennikProcessor.h"

BrennikEditor::BrennikEditor (BrennikProcessor& p)
    : juce::AudioProcessorEditor (p)
{
    setSize (designWidth, designHeight);
}

BrennikEditor::~BrennikEditor() = default;

void BrennikEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1b1d23));
    g.setColour (juce::Colours::white);
    g.setFont (28.0f);
    g.drawText ("Brennik", getLocalBounds(), juce::Justification::centred);
}
