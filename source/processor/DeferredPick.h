#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

namespace vesk
{
// A program picked on a thread that runs blocks (before a block, in its input queue, or inside one), kept until the
// start of the next block there, lock-free; and the values the host has set that the program leaves alone when it is
// applied, so that the host's order holds: the program comes first, then every value set after the pick and, for a
// program that came in a block's input queue, every value of that queue.
class DeferredPick : public juce::AudioProcessorParameter::Listener
{
public:
    static constexpr int none = std::numeric_limits<int>::min();

    explicit DeferredPick (int numParameters);

    // Lock-free. A later pick replaces an earlier one; asking again for the program already waiting changes nothing.
    // inQueue: the program came in the input queue of the block about to start, beside that block's values, which the
    // wrapper sets on this thread, before the program or after it.
    void ask (int index, bool inQueue) noexcept;
    // The index asked for and not taken yet, or none.
    int pending() const noexcept { return requested.load(); }
    // The index asked for, or none; the request is gone afterwards.
    int take() noexcept { return requested.exchange (none); }
    // A block applied this pick, which stayed asked for while it did: a host thread that asks for the current program
    // meanwhile is told the program it is becoming. A pick asked for since stays.
    void applied (int index) noexcept { requested.compare_exchange_strong (index, none); }
    // Whether the program leaves the parameter's value as the host set it.
    bool keepsHostValue (int parameterIndex) const noexcept;
    // Audio thread, at the end of every block: what the host sets from here on belongs to the next block.
    void blockEnded() noexcept;

    // Audio thread, around telling the listeners again of values set before (those a pick off the blocks changed, or
    // a tell that could not be made at once): those are no edits of the host's, and the program leaves none of them.
    void retellingOnThisThread (bool yes) noexcept;

    // Registered on every parameter: when the host (or the editor) set it, outside a program change.
    void parameterValueChanged (int parameterIndex, float) override;
    void parameterGestureChanged (int, bool) override {}

private:
    std::atomic<std::uint32_t> clock{0};
    // When the host (or the editor) last set each value, and on which thread.
    std::vector<std::atomic<std::uint32_t>> setAt;
    std::vector<std::atomic<juce::Thread::ThreadID>> setBy;
    std::atomic<std::uint32_t> lastBlockEnded{0};
    std::atomic<std::uint32_t> keepFrom{0};
    // The thread whose values since the last block are those of the block's input queue, for a program in it.
    std::atomic<juce::Thread::ThreadID> queueThread{nullptr};
    std::atomic<juce::Thread::ThreadID> retellingThread{nullptr};
    std::atomic<int> requested{none};
};
} // namespace vesk
