// Restores the plug-in state from arbitrary XML (and arbitrary raw bytes), saves it again, restores
// that, and renders a block so that whatever was restored reaches the engines.
#include "processor/BrennikProcessor.h"

#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
struct Host
{
    juce::ScopedJuceInitialiser_GUI juce;
    BrennikProcessor processor;
    juce::AudioBuffer<float> buffer{2, 64};
    juce::MidiBuffer midi;

    Host()
    {
        processor.setRateAndBufferSizeDetails (44100.0, 64);
        processor.prepareToPlay (44100.0, 64);
    }
};

// The framework's binary form of an XML text: magic number, length, text and terminator.
juce::MemoryBlock wrapAsState (const uint8_t* text, size_t size)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int)size + 1);
    out.write (text, size);
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Host host;
    auto& p = host.processor;

    // Some program first (also indices outside the list), so restoring replaces a real sound.
    p.setCurrentProgram ((int)(size % 131) - 2);

    if (size > 0 && data[0] == 0xFF)
        p.setStateInformation (data + 1, (int)(size - 1));
    else
    {
        const auto state = wrapAsState (data, size);
        p.setStateInformation (state.getData(), (int)state.getSize());
    }

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    p.setStateInformation (saved.getData(), (int)saved.getSize());

    host.midi.clear();
    host.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
    p.processBlock (host.buffer, host.midi);
    for (int ch = 0; ch < host.buffer.getNumChannels(); ++ch)
        for (int i = 0; i < host.buffer.getNumSamples(); ++i)
            if (!std::isfinite (host.buffer.getSample (ch, i)))
                __builtin_trap();

    if (p.getCurrentProgram() < 0 || p.getCurrentProgram() >= p.getNumPrograms())
        __builtin_trap();
    return 0;
}
