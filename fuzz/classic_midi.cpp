// Drives the Classic voice manager and chip with arbitrary MIDI bytes and settings.
#include "engine/Apu.h"
#include "engine/DpcmSamples.h"
#include "engine/MidiVoiceManager.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The DPCM samples are prepared once per process, before the first input, through the static
    // initializer.
    static const bool drumsReady = []
    {
        vesk::prepareDpcmSamples();
        return true;
    }();
    (void)drumsReady;

    // The chip is shared across inputs and only reset; the voice manager is built fresh for each
    // input.
    static vesk::Apu apu;
    apu.reset();
    vesk::MidiVoiceManager vm (&apu);
    std::array<float, 128> table{};
    // The table rises by 100 Hz per note, from 8 Hz for note 0 to 12708 Hz for note 127.
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = 8.0f + static_cast<float> (i) * 100.0f;

    size_t pos = 0;
    auto next = [&]() -> uint8_t { return pos < size ? data[pos++] : 0; };

    // The first input byte decides whether VRC6 is on before any MIDI arrives.
    apu.vrc6Enabled = (next() & 1) != 0;
    while (pos < size)
    {
        const uint8_t op = next();
        switch (op % 8)
        {
            case 0:
            case 1:
            case 2:
            {
                // The status byte always has its high bit set (0x80 to 0xFF) and both data bytes
                // are masked to 7 bits; every message is three bytes long, whatever its status.
                const uint8_t bytes[3] = {static_cast<uint8_t> (0x80 | next()), static_cast<uint8_t> (next() & 0x7f),
                                          static_cast<uint8_t> (next() & 0x7f)};
                vm.processMidiMessage (juce::MidiMessage (bytes, 3));
                break;
            }
            case 3:
                vm.setMode (static_cast<vesk::MidiMode> (next() % 4));
                // Split channels come from signed bytes, so they span -128 to 127, negatives
                // included.
                vm.setSplitChannel (static_cast<int8_t> (next()), static_cast<int8_t> (next()));
                break;
            case 4:
                vm.setVrc6Available ((next() & 1) != 0);
                // The slot index is 0 to 7; the three calls each read their own byte.
                vm.slotEnabled[next() % 8] = (next() & 1) != 0;
                vm.setPortamentoEnabled ((next() & 1) != 0);
                vm.setPortamentoTime (static_cast<float> (next()) / 100.0f);
                break;
            case 5:
                // One bit decides between the ascending table and no table.
                vm.tuningTable = (next() & 1) != 0 ? table.data() : nullptr;
                vm.noisePitchTrack = (next() & 1) != 0;
                vm.velocitySens = static_cast<float> (next()) / 255.0f;
                vm.pitchBendRange = next() % 25;
                // The master tune spans -128 to 127 from a signed byte, and the bend range spans 0
                // to 24.
                vm.masterTune = static_cast<float> (static_cast<int8_t> (next()));
                vm.setChannelVolume (static_cast<int8_t> (next()), static_cast<float> (next() % 20));
                break;
            case 6:
                // These calls pass signed bytes straight to the handlers, skipping MIDI parsing,
                // so out-of-range channels and notes reach them.
                vm.handleNoteOn (static_cast<int8_t> (next()), static_cast<int8_t> (next()),
                                 static_cast<float> (next()) / 255.0f);
                vm.handleNoteOff (static_cast<int8_t> (next()), static_cast<int8_t> (next()));
                vm.recomputeFrequency (static_cast<int8_t> (next()));
                break;
            default:
            {
                float out[vesk::Apu::numOutputs];
                // Up to 255 samples are rendered; the output is not checked here, only that
                // running does not crash.
                const int samples = next();
                for (int i = 0; i < samples; ++i)
                {
                    vm.tickPortamento();
                    // The multiplier cycles through 1.00, 1.01 and 1.02 from sample to sample.
                    vm.applyPitchMultiplier (1.0f + static_cast<float> (i % 3) * 0.01f);
                    apu.processIndividual (out);
                }
                break;
            }
        }
    }
    // All notes are released so the shared chip ends the input with no voices held.
    vm.handleAllNotesOff();
    return 0;
}
