/*
 * Paints the effects bar as a plain fill of the palette's background colour.
 */
#include "ui/EffectsBarComponent.h"

#include "ui/BrennikUi.h"

namespace vesk
{
EffectsBarComponent::EffectsBarComponent (juce::AudioProcessorValueTreeState& parameters)
{
    juce::ignoreUnused (parameters);
}

void EffectsBarComponent::paint (juce::Graphics& g)
{
    g.fillAll (ui::Palette::background);
}
} // namespace vesk
