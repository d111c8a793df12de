#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vesk
{

// Up to 16 user DPCM samples, numbered after the four factory drums (sample index 4 + slot).
// Writers (file loads, state restore and save) are serialised among themselves; the audio thread
// reads without a lock and uses `generation` to discard bytes copied during a change.
class DpcmSampleManager
{
public:
    static constexpr int numSlots = 16;
    static constexpr int firstUserIndex = 4;
    static constexpr size_t maxSampleBytes = 65536;
    static constexpr int maxWavSamples = 524288;

    struct Slot
    {
        juce::String name;
        std::vector<uint8_t> data;
    };

    DpcmSampleManager();

    // Audio thread: a factory drum for 0-3, a user sample for 4 to 3 + count, else the Kick.
    const std::vector<uint8_t>& getSample (int index) const;

    // Loads a ".dmc" or ".wav" file into the next free slot; returns its sample index or -1.
    int loadFromFile (const juce::File& file);
    void saveToXml (juce::XmlElement& parent) const;
    void loadFromXml (const juce::XmlElement& parent);

    static std::vector<uint8_t> wavToDpcm (const float* samples, int count);

    std::array<Slot, numSlots> slots;
    std::atomic<int> count{0};
    std::atomic<int> generation{0};

private:
    static bool readRawFile (const juce::File& file, std::vector<uint8_t>& bytes);
    static bool readWavFile (const juce::File& file, std::vector<uint8_t>& bytes);

    mutable std::mutex writerLock;
};

} // namespace vesk
