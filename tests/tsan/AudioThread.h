#pragma once

#include "processor/BrennikProcessor.h"

#include <atomic>
#include <functional>
#include <thread>

namespace tsantest
{
// Runs the processor's audio loop on a thread of its own, in blocks of 64 samples, until
// stopped; addMidi fills each block's MIDI before it is processed.
class AudioThread
{
public:
    AudioThread (BrennikProcessor& processor, std::function<void (int block, juce::MidiBuffer&)> addMidi)
        : thread (
              [this, &processor, addMidi = std::move (addMidi)]
              {
                  juce::AudioBuffer<float> buffer (2, 64);
                  juce::MidiBuffer midi;
                  midi.ensureSize (1024);
                  for (int i = 0; !stopping.load(); ++i)
                  {
                      addMidi (i, midi);
                      processor.processBlock (buffer, midi);
                      midi.clear();
                      blocks.fetch_add (1);
                  }
              })
    {
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    int blocksDone() const { return blocks.load(); }

private:
    std::atomic<bool> stopping{false};
    std::atomic<int> blocks{0};
    std::thread thread;
};
// A note on channel 1 every 16 blocks, released 8 blocks later.
inline void notesOnChannelOne (int i, juce::MidiBuffer& midi)
{
    if (i % 16 == 0)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i % 24, (juce::uint8)100), 0);
    if (i % 16 == 8)
        midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (i - 8) % 24, (juce::uint8)0), 3);
}
} // namespace tsantest
