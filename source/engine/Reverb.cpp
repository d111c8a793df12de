/*
 * Wraps ReverbNetwork as an effect stage. prepare sets the rate and clears the tail. process
 * copies the settings into the network on every block, then runs it in stereo on the first two
 * channels, or in mono when there is only one.
 */
#include "engine/Reverb.h"

#include "engine/SampleRate.h"

namespace vesk
{
void Reverb::prepare (double sampleRate, int)
{
    // An unusable rate leaves the network at its old rate, but the tail is still cleared.
    if (isUsableSampleRate (sampleRate))
        network.setSampleRate (sampleRate);
    network.reset();
}

void Reverb::reset()
{
    network.reset();
}

void Reverb::process (juce::AudioBuffer<float>& buffer)
{
    const int numChannels = buffer.getNumChannels();
    if (!enabled || numChannels < 1)
        return;

    juce::Reverb::Parameters params;
    params.roomSize = size;
    params.damping = damping;
    params.wetLevel = mix;
    // Mix trades dry against wet: 0.2 gives wet 0.2 and dry 0.8 before the network's own scaling.
    params.dryLevel = 1.0f - mix;
    params.width = width;
    params.freezeMode = 0.0f;
    network.setParameters (params);

    if (numChannels >= 2)
        network.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples());
    else
        network.processMono (buffer.getWritePointer (0), buffer.getNumSamples());
}
} // namespace vesk
