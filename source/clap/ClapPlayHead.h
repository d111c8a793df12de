#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "clap/ClapAbi.h"

namespace vesk
{
// Gives the processor the host's transport of the current block.
class ClapPlayHead : public juce::AudioPlayHead
{
public:
    // Called on the audio thread at the start of each block; null means the host sent none.
    void update (const clap::EventTransport* transport) noexcept;

    juce::Optional<PositionInfo> getPosition() const override;

private:
    PositionInfo position;
    bool hasPosition = false;
};
} // namespace vesk
