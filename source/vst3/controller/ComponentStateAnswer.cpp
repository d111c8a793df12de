#include "vst3/controller/ComponentStateAnswer.h"

#include "vst3/Vst3SdkEditController.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

// The answer is given in the controller's table of virtual functions, as the Itanium C++ ABI (the one of every Linux
// compiler) lays it out: the object's first word points to the table's first function, after two words: the offset
// from this part of the object to its start, and its type's information. The wrapper's controller class is its own,
// so the one object gets a copy of the table with the one function replaced; the wrapper's table is never written.

namespace vesk
{
namespace
{
using Steinberg::Vst::IEditController;
using SetComponentState = Steinberg::tresult (*) (IEditController*, Steinberg::IBStream*);

constexpr std::size_t header = 2;
constexpr std::ptrdiff_t mostSlots = 64;

// The slot of a virtual function in its class's table, from the ABI's pointer to it: one more than its offset there.
template <typename Member> std::ptrdiff_t slotOf (Member member) noexcept
{
    struct Representation
    {
        std::uintptr_t function;
        std::ptrdiff_t adjustment;
    };
    static_assert (sizeof (Member) == sizeof (Representation));
    Representation representation{};
    std::memcpy (&representation, &member, sizeof representation);
    if ((representation.function & 1) == 0 || representation.adjustment != 0)
        return -1;
    return static_cast<std::ptrdiff_t> ((representation.function - 1) / sizeof (void*));
}

struct Answered
{
    std::mutex lock;
    // The wrapper's table, as its controllers point to it, and the copy they point to instead.
    const void* const* wrappers = nullptr;
    std::array<const void*, header + mostSlots> copy{};
    std::atomic<SetComponentState> wrappersSetComponentState{nullptr};
};

Answered& answered()
{
    static Answered instance;
    return instance;
}

Steinberg::tresult PLUGIN_API setComponentStateAnswered (IEditController* controller, Steinberg::IBStream* state)
{
    const auto result = answered().wrappersSetComponentState.load() (controller, state);
    return result == Steinberg::kNotImplemented ? Steinberg::kResultOk : result;
}
} // namespace

bool ComponentStateAnswer::giveTo (IEditController& controller)
{
    const auto setSlot = slotOf (&IEditController::setComponentState);
    const auto slots = slotOf (&IEditController::createView) + 1;
    if (setSlot < 0 || slots <= setSlot || slots > mostSlots)
        return false;

    const void* const* table = nullptr;
    std::memcpy (&table, static_cast<const void*> (&controller), sizeof table);
    auto& a = answered();
    const std::lock_guard<std::mutex> guard (a.lock);
    const void* const* copy = a.copy.data() + header;
    if (table == copy)
        return true;
    if (a.wrappers == nullptr)
    {
        std::copy (table - header, table + slots, a.copy.begin());
        SetComponentState wrappers = nullptr;
        std::memcpy (&wrappers, &table[setSlot], sizeof wrappers);
        a.wrappersSetComponentState.store (wrappers);
        const SetComponentState replacement = &setComponentStateAnswered;
        std::memcpy (&a.copy[header + (std::size_t)setSlot], &replacement, sizeof replacement);
        a.wrappers = table;
    }
    else if (table != a.wrappers)
        return false;
    std::memcpy (static_cast<void*> (&controller), &copy, sizeof copy);
    return true;
}
} // namespace vesk
