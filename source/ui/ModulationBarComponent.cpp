/*
 * Paints the modulation bar as a plain fill of the palette's background colour.
 */
#include "ui/ModulationBarComponent.h"

#include "ui/BrennikUi.h"

namespace vesk
{
ModulationBarComponent::ModulationBarComponent (juce::AudioProcessorValueTreeState& parameters)
{
    juce::ignoreUnused (parameters);
}

void ModulationBarComponent::paint (juce::Graphics& g)
{
    g.fillAll (ui::Palette::background);
}
} // namespace vesk
