#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vesk
{

class DpcmChannel;

// Up to 16 user DPCM samples, numbered after the four factory drums (sample index 4 + slot).
// Writers (file loads, state restore and save) are serialised among themselves and keep their
// record in `slots`. The audio thread never reads that record: each change builds a new table
// of immutable sample copies aside and publishes it with one atomic pointer swap, and a table
// the audio thread may still be copying from is freed only once it has let go of it.
// `generation` still rises by one before and after every change.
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
    ~DpcmSampleManager();

    // The writers' record: a factory drum for 0-3, a user sample for 4 to 3 + count, else the
    // Kick. Not for the audio thread, which uses loadInto.
    const std::vector<uint8_t>& getSample (int index) const;

    // Audio thread: gives the channel the sample at index (factory drums by reference, user
    // samples copied from the published table; an index past the table gives the Kick). False
    // when a writer kept publishing while it tried, so that the caller tries again later.
    // Never allocates, locks or waits.
    bool loadInto (int index, DpcmChannel& channel) const noexcept;

    // Loads a ".dmc" or ".wav" file into the next free slot; returns its sample index or -1.
    int loadFromFile (const juce::File& file);
    void saveToXml (juce::XmlElement& parent) const;
    void loadFromXml (const juce::XmlElement& parent);

    static std::vector<uint8_t> wavToDpcm (const float* samples, int count);

    std::array<Slot, numSlots> slots;
    std::atomic<int> count{0};
    std::atomic<int> generation{0};

private:
    struct Table
    {
        int count = 0;
        std::array<std::shared_ptr<const std::vector<uint8_t>>, numSlots> samples;
    };

    static bool readRawFile (const juce::File& file, std::vector<uint8_t>& bytes);
    static bool readWavFile (const juce::File& file, std::vector<uint8_t>& bytes);

    // Swaps in the table and frees every earlier one the audio thread is not holding.
    void publish (std::unique_ptr<const Table> table);

    mutable std::mutex writerLock;
    std::unique_ptr<const Table> current;
    std::vector<std::unique_ptr<const Table>> retired;
    std::atomic<const Table*> published{nullptr};
    mutable std::atomic<const Table*> inUse{nullptr}; // the table the audio thread is copying from
};

} // namespace vesk
