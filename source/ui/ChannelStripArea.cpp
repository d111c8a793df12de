/*
 * Keeps the VRC6 visibility flag and fills the strip area with the alternate surface colour;
 * setVrc6Visible lays out and repaints only when that flag actually changes.
 */
#include "ui/ChannelStripArea.h"

#include "ui/BrennikUi.h"

namespace vesk
{
ChannelStripArea::ChannelStripArea (juce::AudioProcessorValueTreeState& parameters)
{
    juce::ignoreUnused (parameters);
}

void ChannelStripArea::setActivityFlags (std::atomic<bool>* activityFlags)
{
    juce::ignoreUnused (activityFlags);
}

void ChannelStripArea::setVrc6Visible (bool visible)
{
    // A call that repeats the current state, such as the editor's re-sync on engine switches, does
    // nothing.
    if (visible == vrc6Visible)
        return;
    vrc6Visible = visible;
    resized();
    repaint();
}

void ChannelStripArea::paint (juce::Graphics& g)
{
    g.fillAll (ui::Palette::surfaceAlt);
}

void ChannelStripArea::resized() {}
} // namespace vesk
