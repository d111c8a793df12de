/*
 * Keeps user DPCM samples in two forms: the writers' slot record, changed under writerLock, and
 * immutable tables the audio thread reads through an atomic pointer. Each writer builds a new
 * table from the current one or from the slots. publish then swaps it in and frees older tables,
 * except one the audio thread is announcing in inUse. loadInto announces a table, checks that it
 * is still published, and copies from it. After a few failed checks it gives up instead of
 * waiting. Files arrive raw (.dmc) or as WAV data encoded to deltas.
 */
#include "engine/DpcmSampleManager.h"

#include "engine/DpcmChannel.h"
#include "engine/DpcmSamples.h"
#include "engine/RegularFile.h"
#include "engine/WavSampleReader.h"

#include <algorithm>
#include <memory>

namespace vesk
{

namespace
{
const juce::String sampleTag ("UserDpcmSample");
} // namespace

DpcmSampleManager::DpcmSampleManager()
{
    // Reserving every slot at the size cap lets later assigns reuse its storage.
    for (auto& slot : slots)
        slot.data.reserve (maxSampleBytes);
}

DpcmSampleManager::~DpcmSampleManager() = default;

const std::vector<uint8_t>& DpcmSampleManager::getSample (int index) const
{
    // Negative indices also land here, and getDpcmSample turns them into the Kick.
    if (index <= 3)
        return getDpcmSample (index);
    const int slot = index - firstUserIndex;
    // An index past the filled slots falls back to the Kick.
    if (slot < count.load() && slot < numSlots)
        return slots[static_cast<std::size_t> (slot)].data;
    return getDpcmSample (0);
}

bool DpcmSampleManager::loadInto (int index, DpcmChannel& channel) const noexcept
{
    if (index <= 3)
    {
        channel.loadSampleRef (getDpcmSample (index));
        return true;
    }

    // Announce the table before using it, then check that it is still the published one: a
    // writer that swapped it in between may already have freed it.
    const Table* table = published.load();
    // Each pass stores the candidate in inUse, then reloads published. A match means a later
    // publish will see the announcement. After four mismatches in a row it returns false.
    for (int attempt = 0;; ++attempt)
    {
        inUse.store (table);
        const auto* now = published.load();
        if (now == table)
            break;
        if (attempt == 3)
        {
            inUse.store (nullptr, std::memory_order_release);
            return false;
        }
        table = now;
    }

    const int slot = index - firstUserIndex;
    // A null table means nothing has been published yet, so every user index gives the Kick; a
    // user sample is copied into the channel's own buffer.
    if (table != nullptr && slot < table->count && slot < numSlots)
        channel.loadSample (*table->samples[static_cast<std::size_t> (slot)]);
    else
        channel.loadSampleRef (getDpcmSample (0));
    // The release store keeps the copy ahead of clearing the announcement, so a writer that reads
    // null may free the table.
    inUse.store (nullptr, std::memory_order_release);
    return true;
}

void DpcmSampleManager::publish (std::unique_ptr<const Table> table)
{
    // The new pointer is stored before inUse is read. Any announcement made after this store is
    // checked by loadInto against the new table.
    published.store (table.get());
    if (current != nullptr)
        retired.push_back (std::move (current));
    current = std::move (table);

    // Whatever the audio thread announces from here on is the new table, so only the one it
    // holds now (if any) must wait for a later change.
    const auto* holding = inUse.load();
    // Drops every retired table except the one held now; current is never in retired, so it
    // survives.
    retired.erase (std::remove_if (retired.begin(), retired.end(),
                                   [holding] (const std::unique_ptr<const Table>& t) { return t.get() != holding; }),
                   retired.end());
}

std::vector<uint8_t> DpcmSampleManager::wavToDpcm (const float* samples, int count)
{
    // A null or non-positive count gives an empty vector, which loadFromFile rejects.
    if (samples == nullptr || count <= 0)
        return {};
    return encodeDpcmDeltas (samples, static_cast<std::size_t> (count));
}

bool DpcmSampleManager::readRawFile (const juce::File& file, std::vector<uint8_t>& bytes)
{
    const auto data = regularfile::readPrefix (file, maxSampleBytes);
    if (!data.has_value())
        return false;
    const auto* begin = static_cast<const uint8_t*> (data->getData());
    bytes.assign (begin, begin + data->getSize());
    return true;
}

bool DpcmSampleManager::readWavFile (const juce::File& file, std::vector<uint8_t>& bytes)
{
    // Only the first channel is read, capped at maxWavSamples. At one bit per sample that is
    // 524288 / 8 = 65536 bytes, exactly maxSampleBytes.
    const auto samples = WavSampleReader::readFirstChannel (file, maxWavSamples);
    if (!samples.has_value())
        return false;
    bytes = wavToDpcm (samples->data(), static_cast<int> (samples->size()));
    return true;
}

int DpcmSampleManager::loadFromFile (const juce::File& file)
{
    const std::lock_guard<std::mutex> lock (writerLock);

    // Slots fill in order and none is freed singly, so the next free slot is count; with all 16
    // used, loads return -1.
    const int slot = count.load();
    if (slot >= numSlots)
        return -1;

    const auto extension = file.getFileExtension().toLowerCase();
    std::vector<uint8_t> bytes;
    bool ok = false;
    // Any other extension leaves ok false, and the load fails.
    if (extension == ".dmc")
        ok = readRawFile (file, bytes);
    else if (extension == ".wav")
        ok = readWavFile (file, bytes);

    if (!ok || bytes.empty())
        return -1;

    bytes.resize (std::min (bytes.size(), maxSampleBytes));
    // The new table shares earlier samples through shared_ptr and adds only the new one.
    auto table = current != nullptr ? std::make_unique<Table> (*current) : std::make_unique<Table>();
    table->samples[static_cast<std::size_t> (slot)] = std::make_shared<const std::vector<uint8_t>> (bytes);
    table->count = slot + 1;

    auto& target = slots[static_cast<std::size_t> (slot)];
    target.name = file.getFileNameWithoutExtension();
    // generation rises once before the slot changes and once after publish, bracketing the change.
    generation.fetch_add (1);
    target.data.assign (bytes.begin(), bytes.end());
    count.fetch_add (1);
    publish (std::move (table));
    generation.fetch_add (1);
    return firstUserIndex + slot;
}

void DpcmSampleManager::saveToXml (juce::XmlElement& parent) const
{
    const std::lock_guard<std::mutex> lock (writerLock);

    // Saving works from the slots, not the table; each sample becomes a child element holding its
    // name and Base64 bytes.
    const int used = std::min (count.load(), numSlots);
    for (int k = 0; k < used; ++k)
    {
        const auto& slot = slots[static_cast<std::size_t> (k)];
        auto* element = parent.createNewChildElement (sampleTag);
        element->setAttribute ("name", slot.name);
        element->setAttribute ("data", juce::Base64::toBase64 (slot.data.data(), slot.data.size()));
    }
}

void DpcmSampleManager::loadFromXml (const juce::XmlElement& parent)
{
    const std::lock_guard<std::mutex> lock (writerLock);

    generation.fetch_add (1);
    // A restore replaces every user sample: count returns to zero and the slots refill from the
    // first.
    count.exchange (0);
    for (auto* child : parent.getChildIterator())
    {
        if (child->getTagName() != sampleTag)
            continue;
        const int slot = count.load();
        if (slot >= numSlots)
            break;

        juce::MemoryOutputStream decoded;
        // A child whose data fails to decode takes no slot, and neither does a child with another
        // tag.
        if (!juce::Base64::convertFromBase64 (decoded, child->getStringAttribute ("data")))
            continue;

        auto& target = slots[static_cast<std::size_t> (slot)];
        target.name = child->getStringAttribute ("name");
        const auto* begin = static_cast<const uint8_t*> (decoded.getData());
        const auto size = std::min (decoded.getDataSize(), maxSampleBytes);
        target.data.assign (begin, begin + size);
        count.fetch_add (1);
    }

    // A fresh table is built from the slots rather than from current, since any sample may have
    // changed. With no valid children it is empty, and every user index gives the Kick.
    auto table = std::make_unique<Table>();
    table->count = count.load();
    for (int k = 0; k < table->count; ++k)
        table->samples[static_cast<std::size_t> (k)] =
            std::make_shared<const std::vector<uint8_t>> (slots[static_cast<std::size_t> (k)].data);
    publish (std::move (table));
    generation.fetch_add (1);
}

} // namespace vesk
