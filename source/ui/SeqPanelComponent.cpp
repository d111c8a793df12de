/*
 * Paints the sequencer bar as a plain fill of the palette's background colour.
 */
#include "ui/SeqPanelComponent.h"

#include "ui/BrennikUi.h"

namespace vesk
{
SeqPanelComponent::SeqPanelComponent (juce::AudioProcessorValueTreeState& parameters, BrennikProcessor& processor)
{
    juce::ignoreUnused (parameters, processor);
}

void SeqPanelComponent::paint (juce::Graphics& g)
{
    g.fillAll (ui::Palette::background);
}
} // namespace vesk
