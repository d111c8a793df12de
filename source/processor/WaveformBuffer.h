#pragma once

#include <array>
#include <atomic>

namespace vesk
{
// The last 2048 samples of the left output, written by the audio thread and drawn by the waveform display.
// Every element and the index are loaded and stored whole, so a reader never needs a lock.
struct WaveformBuffer
{
    static constexpr int size = 2048;

    std::array<std::atomic<float>, size> samples{};
    std::atomic<int> writeIndex{0};
};
} // namespace vesk
