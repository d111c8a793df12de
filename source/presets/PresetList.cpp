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
    return index < count ? (*shared)[index] : (*tail)[index - count];
}

Preset& PresetList::operator[] (std::size_t index)
{
    if (index < sharedCount())
        makePrivate();
    return writableTail()[index - sharedCount()];
}

void PresetList::insert (iterator position, std::initializer_list<Preset> list)
{
    if (position.position() < sharedCount())
        makePrivate();
    auto& own = writableTail();
    own.insert (own.begin() + (std::ptrdiff_t) (position.position() - sharedCount()), list);
}

void PresetList::append (const Shared& more)
{
    if (more == nullptr || more->empty())
        return;
    if (tailCount() == 0)
        tail = more;
    else
        append (more->begin(), more->end());
}

void PresetList::truncate (std::size_t count)
{
    if (count < sharedCount())
        makePrivate();
    const std::size_t keep = count - sharedCount();
    if (keep == 0)
        tail.reset();
    else if (keep < tailCount())
    {
        auto& own = writableTail();
        own.erase (own.begin() + (std::ptrdiff_t)keep, own.end());
    }
}

void PresetList::reserve (std::size_t count)
{
    if (count > sharedCount())
        writableTail().reserve (count - sharedCount());
}

void PresetList::makePrivate()
{
    auto all = std::make_shared<std::vector<Preset>>();
    all->reserve (size());
    all->insert (all->end(), shared->begin(), shared->end());
    if (tail != nullptr)
        all->insert (all->end(), tail->begin(), tail->end());
    tail = std::move (all);
    shared.reset();
}

std::vector<Preset>& PresetList::writableTail()
{
    // Only the owner writes, and a run it holds alone can be held by nobody else before it lets go of it.
    if (tail == nullptr || tail.use_count() > 1)
        tail = std::make_shared<std::vector<Preset>> (tail != nullptr ? *tail : std::vector<Preset>());
    // Every tail held alone was made here or handed over as a vector nobody else writes.
    return const_cast<std::vector<Preset>&> (*tail);
}
} // namespace vesk
