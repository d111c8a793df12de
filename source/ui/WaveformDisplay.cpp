/*
 * Paints the oscilloscope area as a plain fill of the palette's background colour.
 */
#include "ui/WaveformDisplay.h"

#include "processor/WaveformBuffer.h"
#include "ui/BrennikUi.h"

namespace vesk
{
WaveformDisplay::WaveformDisplay (WaveformBuffer& buffer)
{
    juce::ignoreUnused (buffer);
}

void WaveformDisplay::paint (juce::Graphics& g)
{
    g.fillAll (ui::Palette::background);
}
} // namespace vesk
