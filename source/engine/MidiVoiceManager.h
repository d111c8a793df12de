#pragma once

#include "engine/Portamento.h"

#include <cstdint>

namespace juce
{
class MidiMessage;
}

namespace vesk
{

class Apu;

// The Classic routing modes, in the order of the `midiMode` choices.
enum class MidiMode : int
{
    Split = 0,
    Auto = 1,
    Mono = 2,
    Layer = 3
};

// Routes MIDI notes to the eight Classic chip channels (slots, in channel order): pitch through the
// tuning table, glides, bends, drum notes and the noise period from the note.
class MidiVoiceManager
{
public:
    static constexpr int numSlots = 8;
    static constexpr int numMidiChannels = 16;

    using CCCallback = void (*) (void* userData, int cc, float value);
    using NoteCallback = void (*) (void* userData, int slot, bool on);

    explicit MidiVoiceManager (Apu* chip = nullptr)
        : apu (chip)
    {
    }

    // Settings.
    void setMode (MidiMode m);
    void setSplitChannel (int slot, int channel);
    void setVrc6Available (bool available);
    void setPortamentoEnabled (bool on);
    void setPortamentoTime (float seconds);
    void setSampleRateForPorta (double sr);
    // The channel's volume parameter (0-15); a note plays it scaled by its velocity factor.
    void setChannelVolume (int slot, float volume);

    // MIDI and notes.
    void processMidiMessage (const juce::MidiMessage& m);
    void handleNoteOn (int channel, int note, float velocity);
    void handleNoteOff (int channel, int note);
    void handlePitchBend (int channel, int value);
    void noteOnChannel (int slot, int note, float velocity, float bendSemitones);
    void noteOffChannel (int slot);
    void handleAllNotesOff();

    // Pitch.
    float getAdjustedFrequency (int note, float bendSemitones, int slot) const;
    void recomputeFrequency (int slot);
    void applyPitchMultiplier (float ratio);
    void tickPortamento();
    void resetPitchBend();

    CCCallback ccCallback = nullptr;
    void* ccUserData = nullptr;
    NoteCallback noteCallback = nullptr;
    void* noteUserData = nullptr;
    Portamento porta[numSlots];
    Apu* apu = nullptr;
    // When set, the frequencies given to the pitched slots' channels are written here, one entry per slot, instead
    // of to the chip: the owner sets them on the chip when it renders.
    float* deferredFrequency = nullptr;
    MidiMode mode = MidiMode::Split;
    bool ntsc = true;
    bool vrc6Available = false;
    bool noisePitchTrack = true;
    float velocitySens = 0.0f;
    int pitchBendRange = 2;
    float masterTune = 0.0f;
    float transpose[numSlots] = {};
    float stepPitch[numSlots] = {};
    float slotBend[numSlots] = {};
    const float* tuningTable = nullptr;
    float channelBend[numMidiChannels] = {};
    int slotNote[numSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
    bool slotEnabled[numSlots] = {true, false, false, false, false, false, false, false};
    int splitChannel[numSlots] = {1, 2, 3, 10, 4, 5, 6, 7};
    uint32_t slotStamp[numSlots] = {};
    uint32_t stampCounter = 0;
    float channelVolume[numSlots] = {15.0f, 15.0f, 15.0f, 15.0f, 15.0f, 15.0f, 15.0f, 15.0f};

    static constexpr int allSlots[numSlots] = {0, 1, 2, 3, 4, 5, 6, 7};

private:
    static bool isPitched (int slot) { return slot <= 2 || slot >= 5; }
    static bool isValidSlot (int slot) { return slot >= 0 && slot < numSlots; }
    static bool isValidChannel (int channel) { return channel >= 1 && channel <= numMidiChannels; }
    bool isRoutable (int slot) const { return slot < 5 || vrc6Available; }
    bool glideMoving (int slot) const;
    float frequencyOf (float noteNumber) const;
    int noteVolume (int slot, float velocity) const;
    // Sets a pitched slot's channel frequency; the VRC6 slots only while VRC6 is available.
    void setSlotFrequency (int slot, float hz);
    void releaseChannel (int slot);
    void bendSlotDirectly (int slot, float semitones);
};

} // namespace vesk
