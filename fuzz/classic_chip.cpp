// Drives the Classic chip's voices, units and mixer directly with arbitrary settings, notes and sample rates,
// including rates the chip must ignore; every output must stay finite.
#include "engine/Apu.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The object is static but is assigned from a default-constructed one on each input, so no
    // state from an earlier input carries over.
    static vesk::Apu apu;
    apu = vesk::Apu();
    apu.setSampleRate (44100.0);
    apu.reset();

    size_t pos = 0;
    // Reads past the end yield 0, so an operation may ask for more bytes than remain; the loop
    // stops once pos reaches size.
    auto next = [&]() -> uint8_t { return pos < size ? data[pos++] : 0; };
    auto hz = [&]() { return static_cast<float> ((next() << 8) | next()) * 0.5f; }; // 0 - 32767.5 Hz

    // Only the first four are usable rates; 0, negative, NaN and infinity are the ones the chip
    // has to ignore.
    const double rates[] = {8000.0,
                            44100.0,
                            48000.0,
                            384000.0,
                            0.0,
                            -48000.0,
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()};

    float out[vesk::Apu::numOutputs] = {};
    while (pos < size)
    {
        const uint8_t op = next();
        const uint8_t arg = next();
        // Ops 13, 14 and 15 all fall to the render case, so three of sixteen operations produce
        // audio.
        switch (op % 16)
        {
            case 0:
                apu.setSampleRate (rates[arg % 8]);
                break;
            case 1:
                apu.setRegion ((arg & 1) != 0);
                break;
            case 2:
                apu.pulse1.setEnabled ((arg & 1) != 0);
                apu.pulse2.setEnabled ((arg & 2) != 0);
                apu.triangle.setEnabled ((arg & 4) != 0);
                apu.noise.setEnabled ((arg & 8) != 0);
                apu.vrc6Enabled = (arg & 16) != 0;
                break;
            case 3:
            {
                // The top bit of the argument picks the pulse; the low bits set its envelope: arg
                // 0x35 gives pulse 1, volume 5, constant volume and looping.
                auto& p = (arg & 128) != 0 ? apu.pulse2 : apu.pulse1;
                p.setFrequency (hz());
                p.envelope.volume = arg & 15;
                p.envelope.constantVolume = (arg & 16) != 0;
                p.envelope.loop = (arg & 32) != 0;
                p.noteOn();
                break;
            }
            case 4:
            {
                auto& p = (arg & 128) != 0 ? apu.pulse2 : apu.pulse1;
                p.sweep.enabled = (arg & 1) != 0;
                p.sweep.negate = (arg & 2) != 0;
                // The shift comes from bits 2 to 4 and the period from bits 5 and 6, so one byte
                // sets the whole sweep.
                p.sweep.shift = (arg >> 2) & 7;
                p.sweep.period = (arg >> 5) & 3;
                // The duty runs from -3 to 7, reaching past both ends of the valid duties.
                p.setDuty (static_cast<int> (arg % 11) - 3);
                break;
            }
            case 5:
                apu.triangle.linear.reloadValue = arg & 127;
                apu.triangle.linear.control = (arg & 128) != 0;
                apu.triangle.setFrequency (hz());
                apu.triangle.noteOn();
                break;
            case 6:
                apu.noise.shortMode = (arg & 1) != 0;
                // arg >> 1 spans 0 to 127, so the index runs from -20 to 107, including negative
                // and oversized periods.
                apu.noise.setPeriodIndex (static_cast<int> (arg >> 1) - 20, apu.ntsc);
                // The noise volume takes an extra byte, not the argument.
                apu.noise.envelope.volume = next() & 15;
                apu.noise.noteOn();
                break;
            case 7:
                // The VRC6 duty runs from -2 to 9.
                apu.vrc6Pulse1.setDuty (static_cast<int> (arg % 12) - 2);
                apu.vrc6Pulse1.volume = next() & 15;
                apu.vrc6Pulse1.noteOn (hz());
                break;
            case 8:
                apu.vrc6Pulse2.noteOn (hz());
                break;
            case 9:
                apu.vrc6Saw.rate = arg & 63;
                apu.vrc6Saw.noteOn (hz());
                break;
            case 10:
                // Each gain runs from 0 to about 3.98 (255 / 64), well beyond unity.
                apu.mixer.pulse1Gain = static_cast<float> (arg) / 64.0f;
                apu.mixer.triangleGain = static_cast<float> (next()) / 64.0f;
                apu.mixer.noiseGain = static_cast<float> (next()) / 64.0f;
                apu.mixer.dpcmGain = static_cast<float> (next()) / 64.0f;
                break;
            case 11:
                apu.pulse1.noteOff();
                apu.pulse2.noteOff();
                apu.triangle.noteOff();
                apu.noise.noteOff();
                apu.vrc6Pulse1.noteOff();
                apu.vrc6Pulse2.noteOff();
                apu.vrc6Saw.noteOff();
                break;
            case 12:
                apu.reset();
                break;
            default:
                // Each render runs from 64 samples (arg 0) up to 64 + 255 * 8 = 2104 samples.
                for (int i = 0; i < 64 + arg * 8; ++i)
                {
                    apu.processIndividual (out);
                    // Every output must be finite and within plus or minus 2.
                    for (float v : out)
                        if (!std::isfinite (v) || std::abs (v) > 2.0f)
                            std::abort();
                }
                break;
        }
    }
    return 0;
}
