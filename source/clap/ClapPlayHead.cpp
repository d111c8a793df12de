/*
 * Turns the host's per-block transport event into the position information that the processor
 * reads through the play-head interface. update rebuilds the stored position from scratch on every
 * call. It fills only the fields whose flag is set and whose values pass their checks. getPosition
 * then returns that position, or nothing when the last update carried no transport.
 */
#include "clap/ClapPlayHead.h"

namespace vesk
{
namespace
{
// Beat and second values arrive as fixed-point integers, and dividing by the shared factor gives
// plain beats or seconds: a value of exactly two factors gives 2.0.
double fromFixedPoint (std::int64_t value) noexcept
{
    return (double)value / (double)clap::fixedPointFactor;
}
} // namespace

void ClapPlayHead::update (const clap::EventTransport* transport) noexcept
{
    hasPosition = transport != nullptr;

    if (!hasPosition)
        return;

    const auto flags = transport->flags;
    // Cleared first, so a field set by the previous block does not linger when this block's flags
    // leave it out.
    position = {};

    // A non-finite or non-positive tempo leaves the tempo unset rather than passing it on.
    if ((flags & clap::transportHasTempo) != 0 && std::isfinite (transport->tempo) && transport->tempo > 0.0)
        position.setBpm (transport->tempo);

    if ((flags & clap::transportHasBeatsTimeline) != 0)
    {
        position.setPpqPosition (fromFixedPoint (transport->songPosBeats));
        position.setPpqPositionOfLastBarStart (fromFixedPoint (transport->barStart));
        position.setBarCount (transport->barNumber);

        if ((flags & clap::transportIsLoopActive) != 0)
            position.setLoopPoints (juce::AudioPlayHead::LoopPoints{fromFixedPoint (transport->loopStartBeats),
                                                                    fromFixedPoint (transport->loopEndBeats)});
    }

    if ((flags & clap::transportHasSecondsTimeline) != 0)
        position.setTimeInSeconds (fromFixedPoint (transport->songPosSeconds));

    if ((flags & clap::transportHasTimeSignature) != 0 && transport->tsigNum > 0 && transport->tsigDenom > 0)
        position.setTimeSignature (juce::AudioPlayHead::TimeSignature{transport->tsigNum, transport->tsigDenom});

    // These three are written on every update, false whenever their flag is clear, unlike the
    // optional fields above.
    position.setIsPlaying ((flags & clap::transportIsPlaying) != 0);
    position.setIsRecording ((flags & clap::transportIsRecording) != 0);
    position.setIsLooping ((flags & clap::transportIsLoopActive) != 0);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> ClapPlayHead::getPosition() const
{
    if (!hasPosition)
        return {};

    return position;
}
} // namespace vesk
