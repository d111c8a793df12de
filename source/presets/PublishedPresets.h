#pragma once

#include "presets/PresetList.h"

#include <atomic>
#include <memory>
#include <vector>

namespace vesk
{
// The preset list as its owner last published it, for the one reader that may take no lock and free nothing: the
// audio thread. A list stays alive while that reader may still hold it; the owner lets go of older lists at a later
// publication, once the reader is not reading.
class PublishedPresets
{
public:
    PublishedPresets() = default;
    PublishedPresets (const PublishedPresets& other);
    PublishedPresets& operator= (const PublishedPresets& other);

    // The owner's thread, one at a time.
    void publish (std::shared_ptr<const PresetList> list);

    // The audio thread: the list last published (null before the first), valid until endRead.
    const PresetList* beginRead() noexcept;
    void endRead() noexcept;

    // Any thread: how many presets the list last published holds.
    int size() const noexcept { return count.load(); }

private:
    std::atomic<const PresetList*> current{nullptr};
    std::atomic<bool> reading{false};
    std::atomic<int> count{0};
    std::vector<std::shared_ptr<const PresetList>> kept;
};
} // namespace vesk
