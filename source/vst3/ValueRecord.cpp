/*
 * Keeps, for each of the processor's parameters, atomic times from one shared clock, plus the
 * host's last value and the processor's value as float bits, so any thread can tell who set a
 * value last without locks. The parameters' listeners feed changed; the controller calls
 * setByHost, handedBack, told and toldOtherThan; the audio thread marks block ends and drains the
 * due bits. Times are compared with after, which tolerates the clock wrapping.
 */
#include "vst3/ValueRecord.h"

#include "processor/ProgramChangeScope.h"

#include <cstring>

namespace vesk
{
namespace
{
std::uint32_t bitsOf (float value) noexcept
{
    std::uint32_t bits = 0;
    // Values are compared by their bits: 0.0f and -0.0f differ, and a NaN equals itself.
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

float valueOf (std::uint32_t bits) noexcept
{
    float value = 0.0f;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

// Whether time a comes after time b.
bool after (std::uint64_t a, std::uint64_t b) noexcept
{
    // Signed difference keeps the order across wraparound: a = 1, b = 2^64 - 1 gives a difference
    // of 2, so a comes after b.
    return (std::int64_t) (a - b) > 0;
}

// The low bit marks a told value, so a told 0.0f, whose bits are 0, still differs from the 0 that
// means none.
constexpr std::uint64_t toldMark = 1;
} // namespace

struct ValueRecord::Entry
{
    // The host's last value through the controller, and when it set it; the value as last changed, when anything
    // changed it, and when anything but a program or a state did; when a report of it last went out.
    std::atomic<std::uint32_t> hostsValue{0}, value{0};
    std::atomic<std::uint64_t> setByHost{0}, changed{0}, edited{0}, reported{0};
    // The value last told to the host as the controller's own edit, above a mark; 0 for none since the host's own.
    std::atomic<std::uint64_t> told{0};
    Echoes reports;
};

// One due bit per parameter, in 64-bit words rounded up: 65 parameters take two words.
ValueRecord::ValueRecord (juce::AudioProcessor& p, std::uint64_t clockStart)
    : processor (p)
    , count (p.getParameters().size())
    , clock (clockStart)
    , entries (new Entry[(size_t)count])
    , due ((size_t)((count + 63) / 64))
{
    // Every time starts as the clock does: nothing happened yet.
    for (int i = 0; i < count; ++i)
    {
        auto& entry = entries[(size_t)i];
        // All times equal clockStart, and after (x, x) is false: no host value on its way, nothing
        // edited, nothing set since a block.
        entry.setByHost = entry.changed = entry.edited = entry.reported = clockStart;
        entry.value = bitsOf (processor.getParameters().getUnchecked (i)->getValue());
    }
    lastBlockEnded = clockStart;
    // Listeners are added only once every entry holds its value and times.
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);
}

ValueRecord::~ValueRecord()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

std::uint64_t ValueRecord::tick() noexcept
{
    // fetch_add returns the old value, so each call yields a time one past it, later than every
    // earlier time.
    return clock.fetch_add (1) + 1;
}

std::uint64_t ValueRecord::now() noexcept
{
    return tick();
}

void ValueRecord::stateTookEveryValue() noexcept
{
    for (int i = 0; i < count; ++i)
        entries[(size_t)i].changed.store (tick());
}

bool ValueRecord::editedSince (int index, std::uint64_t time) const noexcept
{
    return juce::isPositiveAndBelow (index, count) && after (entries[(size_t)index].edited.load(), time);
}

void ValueRecord::parameterValueChanged (int index, float value)
{
    changed (index, value);
}

void ValueRecord::changed (int index, float value) noexcept
{
    if (!juce::isPositiveAndBelow (index, count))
        return;
    auto& entry = entries[(size_t)index];
    // A value equal in bits to the stored one returns here without taking a time.
    if (entry.value.exchange (bitsOf (value)) == bitsOf (value))
        return;
    const auto now = tick();
    entry.changed.store (now);
    // During a program change on this thread only changed moves, so editedSince does not count it.
    if (!ProgramChangeScope::activeOnThisThread())
        entry.edited.store (now);
}

bool ValueRecord::handedBack (int index, float value) noexcept
{
    return juce::isPositiveAndBelow (index, count) && entries[(size_t)index].reports.cameBack (bitsOf (value));
}

void ValueRecord::setByHost (int index, float value) noexcept
{
    if (!juce::isPositiveAndBelow (index, count))
        return;
    auto& entry = entries[(size_t)index];
    entry.hostsValue.store (bitsOf (value));
    // exchange hands back the host's previous time; a report sent after it may have overwritten
    // this value in the host's copy, so the parameter becomes due again.
    const auto before = entry.setByHost.exchange (tick());
    if (after (entry.reported.load(), before))
        reportWithNextBlock (index);
}

float ValueRecord::shown (int index, float processorsValue) const noexcept
{
    if (!hostsValueOnItsWay (index))
        return processorsValue;
    return valueOf (entries[(size_t)index].hostsValue.load());
}

bool ValueRecord::hostsValueOnItsWay (int index) const noexcept
{
    if (!juce::isPositiveAndBelow (index, count))
        return false;
    const auto& entry = entries[(size_t)index];
    // The host's value is pending exactly while its time is later than the last change of the
    // processor's value.
    return after (entry.setByHost.load(), entry.changed.load());
}

bool ValueRecord::setByHostSinceTheLastBlock (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, count) &&
           after (entries[(size_t)index].setByHost.load(), lastBlockEnded.load());
}

void ValueRecord::told (int index, float value) noexcept
{
    if (juce::isPositiveAndBelow (index, count))
        entries[(size_t)index].told.store ((std::uint64_t{bitsOf (value)} << 32) | toldMark);
}

bool ValueRecord::toldOtherThan (int index, float value) noexcept
{
    if (!juce::isPositiveAndBelow (index, count))
        return false;
    // Clearing it makes the answer one-shot; with nothing told since, the answer is false.
    const auto told = entries[(size_t)index].told.exchange (0);
    return told != 0 && (std::uint32_t) (told >> 32) != bitsOf (value);
}

void ValueRecord::reportWithNextBlock (int index) noexcept
{
    if (juce::isPositiveAndBelow (index, count))
        due[(size_t)index / 64].fetch_or (std::uint64_t{1} << (index % 64));
}

void ValueRecord::reportEveryValueWithNextBlock() noexcept
{
    for (int i = 0; i < count; ++i)
        reportWithNextBlock (i);
}

void ValueRecord::reporting (int index) noexcept
{
    // Stamped before the value is read, so a host value set after this is later than the report
    // and makes setByHost mark it due again.
    if (juce::isPositiveAndBelow (index, count))
        entries[(size_t)index].reported.store (tick());
}

void ValueRecord::reported (int index, float value) noexcept
{
    if (juce::isPositiveAndBelow (index, count))
        entries[(size_t)index].reports.sent (bitsOf (value));
}

void ValueRecord::blockEnded() noexcept
{
    lastBlockEnded.store (tick());
}
} // namespace vesk
