#pragma once

#include "processor/BrennikProcessor.h"

#include <atomic>
#include <thread>

namespace tsantest
{
// The host's audio thread: blocks of 64 samples with notes and controller 20/74 moves, until
// stop is set; counts the blocks it rendered.
inline std::thread startAudioLoop (BrennikProcessor& processor, std::atomic<bool>& stop, std::atomic<int>& blocks)
{
    return std::thread (
        [&processor, &stop, &blocks]
        {
            juce::AudioBuffer<float> buffer (2, 64);
            juce::MidiBuffer midi;
            midi.ensureSize (1024);
            for (int i = 0; !stop.load(); ++i)
            {
                if (i % 16 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i % 24, (juce::uint8)100), 0);
                if (i % 16 == 8)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (i - 8) % 24, (juce::uint8)0), 3);
                midi.addEvent (juce::MidiMessage::controllerEvent (1, i % 2 == 0 ? 20 : 74, i % 128), 5);
                processor.processBlock (buffer, midi);
                midi.clear();
                blocks.fetch_add (1);
            }
        });
}
} // namespace tsantest
