#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vesk
{

class ModernEngine;

// MIDI front of the Modern engine: notes with tuning and velocity sensitivity, pitch bend,
// and MPE (lower zone: member channels 2 and up with their own bend, slide and pressure).
class ModernVoiceManager
{
public:
    ModernVoiceManager() = default;
    explicit ModernVoiceManager (ModernEngine& e) noexcept
        : engine (&e)
    {
    }

    void (*ccCallback) (void* userData, int cc, float value) = nullptr;
    void* ccUserData = nullptr;
    void (*noteCallback) (void* userData, bool on) = nullptr;
    void* noteUserData = nullptr;
    ModernEngine* engine = nullptr;
    float velocitySens = 0.0f;
    int pitchBendRange = 2;
    float masterTune = 0.0f;
    const float* tuningTable = nullptr;
    float lastVelocity = 0.8f;
    bool mpeEnabled = false;
    int mpeMemberChannels = 0;
    int rpnMsb = -1;
    int rpnLsb = -1;

    void processMidiMessage (const juce::MidiMessage& m) noexcept;
    void resetPitchBend() noexcept;
    void applyPitchMultiplier (float ratio) noexcept;
    void handleAllNotesOff() noexcept;

    bool isMemberChannel (int channel) const noexcept;

private:
    float getFrequencyForNote (int note) const noexcept;
    void handleNoteOn (int note, float velocity, int channel) noexcept;
    void handleNoteOff (int note, int channel) noexcept;
    void handlePitchBend (int value, int channel) noexcept;
    void handleMpeSlide (int channel, float value) noexcept;
    void handleMpePressure (int channel, float value) noexcept;
    void clearChannelBends() noexcept;

    // Last bend in semitones of each MIDI channel (index 1-16), kept also while no voice
    // sounds there, so a note that follows its bend starts at the bent pitch.
    float channelBend[17] = {};
};

} // namespace vesk
