#pragma once

#include "presets/Preset.h"

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

namespace vesk
{
// The preset list of one preset manager: a leading run of presets that several lists may
// share (the factory library, read-only), then the rest (the user library). Both runs are
// immutable vectors held by shared pointers, so a copy of the list is two pointers: a
// snapshot that another thread reads while the owner goes on changing its list. Writing to
// a run that anything else holds first gives this list a private copy of it, so no other
// list or snapshot ever sees the change.
class PresetList
{
public:
    using Shared = std::shared_ptr<const std::vector<Preset>>;

    // Walks a list by index; writing through the iterator of a list that is not const
    // writes as operator[] does.
    template <typename List, typename Value> class Iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Preset;
        using difference_type = std::ptrdiff_t;
        using pointer = Value*;
        using reference = Value&;

        Iterator (List& l, std::size_t i) noexcept
            : list (&l)
            , index (i)
        {
        }
        reference operator*() const { return (*list)[index]; }
        pointer operator->() const { return &(*list)[index]; }
        reference operator[] (difference_type n) const { return (*list)[(std::size_t) ((difference_type)index + n)]; }
        Iterator& operator++() noexcept { return ++index, *this; }
        Iterator operator++ (int) noexcept { return Iterator (*list, index++); }
        Iterator& operator--() noexcept { return --index, *this; }
        Iterator operator-- (int) noexcept { return Iterator (*list, index--); }
        Iterator& operator+= (difference_type n) noexcept
        {
            return index = (std::size_t) ((difference_type)index + n), *this;
        }
        Iterator& operator-= (difference_type n) noexcept { return *this += -n; }
        Iterator operator+ (difference_type n) const noexcept { return Iterator (*this) += n; }
        Iterator operator- (difference_type n) const noexcept { return Iterator (*this) -= n; }
        difference_type operator- (const Iterator& other) const noexcept
        {
            return (difference_type)index - (difference_type)other.index;
        }
        bool operator== (const Iterator& other) const noexcept { return index == other.index; }
        bool operator!= (const Iterator& other) const noexcept { return index != other.index; }
        bool operator<(const Iterator& other) const noexcept { return index < other.index; }
        std::size_t position() const noexcept { return index; }

    private:
        List* list;
        std::size_t index;
    };
    using iterator = Iterator<PresetList, Preset>;
    using const_iterator = Iterator<const PresetList, const Preset>;

    PresetList() = default;
    explicit PresetList (Shared leading) noexcept;

    std::size_t size() const noexcept { return sharedCount() + tailCount(); }
    bool empty() const noexcept { return size() == 0; }

    const Preset& operator[] (std::size_t index) const noexcept;
    Preset& operator[] (std::size_t index);
    const Preset& back() const noexcept { return (*this)[size() - 1]; }
    Preset& back() { return (*this)[size() - 1]; }

    iterator begin() noexcept { return iterator (*this, 0); }
    iterator end() noexcept { return iterator (*this, size()); }
    const_iterator begin() const noexcept { return const_iterator (*this, 0); }
    const_iterator end() const noexcept { return const_iterator (*this, size()); }

    void push_back (Preset preset) { writableTail().push_back (std::move (preset)); }
    void insert (iterator position, std::initializer_list<Preset> list);
    template <typename Iterator> void append (Iterator first, Iterator last)
    {
        auto& own = writableTail();
        own.insert (own.end(), first, last);
    }
    // Appends a shared run without copying it when nothing follows the leading run.
    void append (const Shared& more);
    // Keeps the first `count` presets.
    void truncate (std::size_t count);
    void reserve (std::size_t count);

    // Whether preset `index` is one that other lists may share.
    bool isShared (std::size_t index) const noexcept { return index < sharedCount(); }

private:
    std::size_t sharedCount() const noexcept { return shared != nullptr ? shared->size() : 0; }
    std::size_t tailCount() const noexcept { return tail != nullptr ? tail->size() : 0; }
    void makePrivate();
    // The tail, held by this list alone from here on.
    std::vector<Preset>& writableTail();

    Shared shared;
    Shared tail;
};
} // namespace vesk
