// Drives the arpeggiator with note events and settings from the input and checks what it
// reports and keeps.
#include "engine/Arpeggiator.h"

#include <cstdint>
#include <cstdlib>

namespace
{
// Stopping the process is how a failed check is reported, so any input that breaks one of the
// invariants below is kept as a crash.
void check (bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    vesk::Arpeggiator arp;
    arp.enabled = true;
    arp.sampleRate = 1000.0;

    // Input is read two bytes at a time, an operation and its argument; a trailing odd byte is
    // ignored.
    for (size_t i = 0; i + 1 < size; i += 2)
    {
        const uint8_t op = data[i], arg = data[i + 1];
        // Cases 0 and 1 both play a note, so note-ons are twice as likely as any other operation;
        // op 7 changes nothing but still runs the process calls below.
        switch (op % 8)
        {
            case 0:
            case 1:
                // OR-ing in 1 keeps the velocity odd and never zero: op 0 gives velocity 1, op 8
                // gives 9.
                arp.noteOn (arg & 0x7F, (uint8_t)(op | 1));
                break;
            case 2:
                arp.noteOff (arg & 0x7F);
                break;
            case 3:
                arp.pattern = arg % 5;
                break;
            case 4:
                arp.octaves = 1 + arg % 4;
                break;
            case 5:
                arp.rate = 1.0f + (float)arg;
                // The gate takes ten steps from 0.1 to 1.0: arg 0 gives 0.1, arg 9 gives 1.0, arg
                // 19 gives 1.0 again.
                arp.gate = 0.1f + 0.9f * (float)(arg % 10) / 9.0f;
                break;
            case 6:
                arp.reset();
                break;
            default:
                break;
        }
        // Between 1 and 16 process calls follow every operation.
        for (int s = 0; s < 1 + arg % 16; ++s)
        {
            int note = -1;
            const int result = arp.process (note);
            check (result >= 0 && result <= 2);
            // The note starts at -1, so a result of 1 that leaves the note unset fails this check.
            check (result != 1 || (note >= 0 && note <= 127));
        }
        check (arp.heldNotes.size() <= 128);
        check (arp.sequence.empty() || arp.position < (int)arp.sequence.size());
        // The sequence length must be a whole multiple of the held-note count: three held notes
        // allow 3, 6 or 9 entries.
        check (arp.sequence.empty() || arp.sequence.size() % arp.heldNotes.size() == 0);
    }
    return 0;
}
