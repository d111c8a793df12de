/*
 * Paints the Modern engine panel as a plain fill of the palette's alternate surface colour.
 */
#include "ui/ModernPanelComponent.h"

#include "ui/BrennikUi.h"

namespace vesk
{
ModernPanelComponent::ModernPanelComponent (juce::AudioProcessorValueTreeState& parameters)
{
    juce::ignoreUnused (parameters);
}

void ModernPanelComponent::paint (juce::Graphics& g)
{
    g.fillAll (ui::Palette::surfaceAlt);
}
} // namespace vesk
