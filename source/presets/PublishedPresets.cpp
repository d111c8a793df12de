#include "presets/PublishedPresets.h"

namespace vesk
{
PublishedPresets::PublishedPresets (const PublishedPresets& other)
{
    *this = other;
}

PublishedPresets& PublishedPresets::operator= (const PublishedPresets& other)
{
    if (this != &other && !other.kept.empty())
        publish (other.kept.back());
    return *this;
}

void PublishedPresets::publish (std::shared_ptr<const PresetList> list)
{
    kept.push_back (std::move (list));
    current.store (kept.back().get());
    count.store (kept.back() != nullptr ? (int)kept.back()->size() : 0);
    // A reader that began before the store may still hold an older list; one that begins after it reads this one.
    if (!reading.load())
        kept.erase (kept.begin(), kept.end() - 1);
}

const PresetList* PublishedPresets::beginRead() noexcept
{
    reading.store (true);
    return current.load();
}

void PublishedPresets::endRead() noexcept
{
    reading.store (false);
}
} // namespace vesk
