/*
 * Declares the polyphonic engine that owns the voice bank, the voice-to-MIDI-channel map and the
 * pitch multipliers. Every synthesis setting is also stored here so that voices brought into use
 * later can match those already in use. Callers set parameters and send notes, then call process
 * once per sample, which reads the multipliers and voice states and returns the mono mix.
 */
#pragma once

#include "engine/ModernVoiceBank.h"

namespace vesk
{

// The polyphonic Modern engine: 16 voices, of which the first maxVoices are in use,
// with voice allocation, global pitch multipliers and a mono mix.
class ModernEngine
{
public:
    static constexpr int numVoices = 16;

    ModernVoiceBank voices;
    // The MIDI channel each voice's note came from. noteOn sets it, reset clears it to 0, and the
    // channel lookups match against it.
    int voiceMidiChannel[numVoices] = {};
    // Loops over voices stop at this count, except reset, allNotesOff, noteOffByIndex and the
    // per-voice setters, which reach all 16. setMaxVoices keeps it within 1-16.
    int maxVoices = 8;
    float masterVolume = 0.8f;
    // The bend ratio stays in effect until it is replaced. The pending ratio is multiplied in by
    // applyPitchMultiplier and reset to 1 by every process call. The applied ratio is the last
    // product pushed to the voices.
    float pitchBendMultiplier = 1.0f;
    float pendingPitchMultiplier = 1.0f;
    float appliedPitchMultiplier = 1.0f;

    // Settings kept for voices brought into use later.
    ChipWaveform waveformA = Pulse50;
    ChipWaveform waveformB = Pulse50;
    bool oscAEnabled = true;
    bool oscBEnabled = false;
    float oscBLevel = 0.8f;
    float oscBDetune = 0.0f;
    int crossMode = 0;
    float crossAmount = 0.0f;
    int unisonCount = 1;
    float unisonDetune = 0.0f;
    float attack = 0.005f;
    float decay = 0.1f;
    float sustain = 1.0f;
    float release = 0.1f;
    bool portamentoEnabled = false;
    float portamentoTime = 0.1f;
    float cutoff = 12000.0f;
    float resonance = 0.1f;
    VoiceFilter::Type filterType = VoiceFilter::LP;
    float filterEnvAmount = 0.0f;
    float keyTracking = 0.0f;
    float velocityToFilter = 0.0f;
    float filterAttack = 0.005f;
    float filterDecay = 0.2f;
    float filterSustain = 1.0f;
    float filterRelease = 0.2f;
    // Stored unclamped; the voices receive it clamped to 0-1.
    float filterDrive = 0.0f;

    void setSampleRate (double sr) noexcept;
    void reset() noexcept;
    void setMaxVoices (int n) noexcept;

    void setWaveform (ChipWaveform w) noexcept;
    void setWaveformB (ChipWaveform w) noexcept;
    void setOscAEnabled (bool on) noexcept;
    void setOscBEnabled (bool on) noexcept;
    void setOscBLevel (float level) noexcept;
    void setOscBDetune (float semitones) noexcept;
    void setCrossMod (int mode, float amount) noexcept;
    void setUnisonCount (int n) noexcept;
    void setUnisonDetune (float cents) noexcept;
    void setAdsr (float a, float d, float s, float r) noexcept;
    void setFilter (float cutoffHz, float resonance, VoiceFilter::Type type, float envAmount, float keyTrack,
                    float velAmount) noexcept;
    void setFilterDrive (float drive) noexcept;
    void setFilterAdsr (float a, float d, float s, float r) noexcept;
    void setPortamento (bool on, float seconds) noexcept;
    void setMasterVolume (float volume) noexcept { masterVolume = volume; }

    // Returns the voice index, or -1 when no voice could be used.
    int noteOn (int note, float velocity, float frequencyHz, int channel) noexcept;
    void noteOff (int note) noexcept;
    void noteOffByIndex (int index) noexcept;
    void allNotesOff() noexcept;
    int getHeldVoiceCount() const noexcept;
    int findVoiceForChannel (int channel) const noexcept;
    int findVoiceForNoteAndChannel (int note, int channel) const noexcept;
    void setVoiceMidiChannel (int index, int channel) noexcept;

    void setPitchBendMultiplier (float ratio) noexcept { pitchBendMultiplier = ratio; }
    // Multiplies into the pending factor, so several calls before one process call compound.
    void applyPitchMultiplier (float ratio) noexcept { pendingPitchMultiplier *= ratio; }
    void setPerVoicePitchBend (int index, float semitones) noexcept;
    void setPerVoiceSlide (int index, float value) noexcept;
    void setPerVoicePressure (int index, float value) noexcept;

    float process() noexcept;

private:
    int findVoiceForNote (int note) const noexcept;
    int findFreeVoice() const noexcept;
    int findOldestReleasingVoice() const noexcept;
    int findOldestActiveVoice() const noexcept;
    void applyStoredSettings (ModernVoice& voice) const noexcept;
    // Visits only the first maxVoices voices, so voices beyond them keep stale settings until
    // setMaxVoices brings them into use.
    template <typename Fn> void forEachVoiceInUse (Fn&& fn) noexcept
    {
        for (int i = 0; i < maxVoices; ++i)
            fn (voices[i]);
    }
};

} // namespace vesk
