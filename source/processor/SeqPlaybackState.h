/*
 * Plain per-channel playback state that the sequencer reads and updates. data points at step lists
 * that are never freed here.
 */
#pragma once

namespace vesk
{
struct StepSequenceData;

// One Classic channel's step-sequencer playback position.
struct SeqPlaybackState
{
    bool enabled = false;
    double sampleRate = 44100.0;
    float rate = 8.0f;
    double phase = 0.0;
    int volPos = 0;
    int pitchPos = 0;
    int dutyPos = 0;
    bool volDone = false;
    bool pitchDone = false;
    bool dutyDone = false;
    bool gate = false;
    bool restart = true;
    const StepSequenceData* data = nullptr;

    // Rewinds all three lists to step 0 and clears their done flags, but leaves enabled, gate,
    // rate and data as they are.
    void restartSequence() noexcept
    {
        phase = 0.0;
        volPos = pitchPos = dutyPos = 0;
        volDone = pitchDone = dutyDone = false;
        restart = true;
    }
};
} // namespace vesk
