#include "presets/PresetList.h"

#include <iterator>

namespace vesk
{
PresetList::PresetList (Shared leading) noexcept
    : shared (std::move (leading))
{
}

const Preset& PresetList::operator[] (std::size_t index) const noexcept
{
    const std::size_t count = sharedCount();
    return index < count ? (*shared)[index] : own[index - count];
}

Preset& PresetList::operator[] (std::size_t index)
{
    if (index < sharedCount())
        makePrivate();
    return own[index - sharedCount()];
}

void PresetList::insert (iterator position, std::initializer_list<Preset> list)
{
    if (position.position() < sharedCount())
        makePrivate();
    own.insert (own.begin() + (std::ptrdiff_t) (position.position() - sharedCount()), list);
}

void PresetList::truncate (std::size_t count)
{
    if (count < sharedCount())
        makePrivate();
    const std::size_t keep = count - sharedCount();
    if (keep < own.size())
        own.erase (own.begin() + (std::ptrdiff_t)keep, own.end());
}

void PresetList::reserve (std::size_t count)
{
    if (count > sharedCount())
        own.reserve (count - sharedCount());
}

void PresetList::makePrivate()
{
    std::vector<Preset> all;
    all.reserve (size());
    all.insert (all.end(), shared->begin(), shared->end());
    all.insert (all.end(), std::make_move_iterator (own.begin()), std::make_move_iterator (own.end()));
    own = std::move (all);
    shared.reset();
}
} // namespace vesk
