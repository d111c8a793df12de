#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace vesk
{
// The threads that have run a host's blocks of one processor: its audio threads. A host picks programs on such a
// thread before a block (from the MIDI it is about to hand over, with the block's input queue), and nothing there may
// wait or allocate. A thread that rendered blocks of another instance (a bounce of the editor's, another plug-in's
// audio) is no audio thread of this one.
class BlockThreads
{
public:
    BlockThreads() noexcept;

    // Audio thread, at the start of a host's block.
    void add() noexcept;
    bool containThisThread() const noexcept;

private:
    static constexpr std::size_t capacity = 64;
    const std::uint64_t serial;
    std::array<std::atomic<juce::Thread::ThreadID>, capacity> threads{};
    std::atomic<std::uint32_t> next{0};
};
} // namespace vesk
