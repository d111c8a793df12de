// Drives the Modern voice manager and engine with arbitrary MIDI bytes and in-range settings.
#include "engine/ModernEngine.h"
#include "engine/ModernVoiceManager.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The engine is shared by all inputs; its rate is set and it is reset at the start of each
    // one.
    static vesk::ModernEngine engine;
    size_t pos = 0;
    auto next = [&]() -> uint8_t { return pos < size ? data[pos++] : 0; };
    // A setting from one byte, spread over [lo, hi].
    auto range = [&] (float lo, float hi) { return lo + (hi - lo) * static_cast<float> (next()) / 255.0f; };

    static const double rates[] = {44100.0, 48000.0, 96000.0, 8000.0, 0.0, -1.0};
    // The first byte picks the rate; 0 and -1 are the unusable choices.
    engine.setSampleRate (rates[next() % 6]);
    engine.reset();
    // The voice manager is bound to the shared engine and rebuilt for each input.
    vesk::ModernVoiceManager vm (engine);
    std::array<float, 128> table{};
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = 8.18f * std::pow (2.0f, static_cast<float> (i) / 12.0f);

    // Denormals are flushed for the whole run.
    juce::ScopedNoDenormals noDenormals;
    while (pos < size)
    {
        const uint8_t op = next();
        // Ops 0 to 2 send MIDI, three of eight; op 7 renders.
        switch (op % 8)
        {
            case 0:
            case 1:
            case 2:
            {
                const uint8_t bytes[3] = {static_cast<uint8_t> (0x80 | next()), static_cast<uint8_t> (next() & 0x7f),
                                          static_cast<uint8_t> (next() & 0x7f)};
                vm.processMidiMessage (juce::MidiMessage (bytes, 3));
                break;
            }
            case 3:
                // Both oscillators pick from waveform values 0 to 6.
                engine.setWaveform (static_cast<vesk::ChipWaveform> (next() % 7));
                engine.setWaveformB (static_cast<vesk::ChipWaveform> (next() % 7));
                engine.setOscAEnabled ((next() & 1) != 0);
                engine.setOscBEnabled ((next() & 1) != 0);
                engine.setOscBLevel (range (0.0f, 1.0f));
                engine.setOscBDetune (range (-24.0f, 24.0f));
                // The cross-mod mode is 0 to 3, with its amount from its own byte.
                engine.setCrossMod (next() % 4, range (0.0f, 1.0f));
                break;
            case 4:
                // The engine allows 1 to 16 voices and 1 to 7 unison copies.
                engine.setMaxVoices (1 + next() % 16);
                engine.setUnisonCount (1 + next() % 7);
                engine.setUnisonDetune (range (0.0f, 50.0f));
                engine.setPortamento ((next() & 1) != 0, range (0.01f, 2.0f));
                engine.setMasterVolume (range (0.0f, 1.0f));
                break;
            case 5:
                // Attack, decay and release run from 1 ms to 4 s, and sustain from 0 to 1, for
                // both envelopes.
                engine.setAdsr (range (0.001f, 4.0f), range (0.001f, 4.0f), range (0.0f, 1.0f), range (0.001f, 4.0f));
                engine.setFilterAdsr (range (0.001f, 4.0f), range (0.001f, 4.0f), range (0.0f, 1.0f),
                                      range (0.001f, 4.0f));
                // The filter type is 0 to 2; the remaining arguments each come from one byte
                // spread over their range.
                engine.setFilter (range (20.0f, 20000.0f), range (0.0f, 1.0f),
                                  static_cast<VoiceFilter::Type> (next() % 3), range (-8.0f, 8.0f), range (0.0f, 1.0f),
                                  range (0.0f, 1.0f));
                engine.setFilterDrive (range (0.0f, 1.0f));
                break;
            case 6:
                vm.tuningTable = (next() & 1) != 0 ? table.data() : nullptr;
                vm.velocitySens = range (0.0f, 1.0f);
                // The bend range here is never 0: it runs from 1 to 24.
                vm.pitchBendRange = 1 + next() % 24;
                vm.masterTune = range (-100.0f, 100.0f);
                // One time in eight, the pitch bend is also reset.
                if ((next() & 7) == 0)
                    vm.resetPitchBend();
                break;
            default:
            {
                // Up to 1020 samples are rendered (255 * 4).
                const int samples = next() * 4;
                const float vibrato = range (0.9f, 1.1f);
                for (int i = 0; i < samples; ++i)
                {
                    // The multiplier alternates every sample between 1 and the vibrato value, so
                    // the pitch jumps back and forth at each sample.
                    vm.applyPitchMultiplier ((i & 1) != 0 ? vibrato : 1.0f);
                    const float s = engine.process();
                    // Each sample must be finite and within plus or minus 1000.
                    if (!std::isfinite (s) || std::abs (s) > 1000.0f)
                        std::abort();
                }
                break;
            }
        }
    }
    // All notes are released so the shared engine ends the input with no voices held.
    vm.handleAllNotesOff();
    return 0;
}
