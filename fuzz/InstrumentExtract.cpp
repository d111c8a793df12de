// Any register log given to the instrument extractor yields well-formed instruments within the frame limit.
// Input: one byte of rate, one byte choosing the clock, then five-byte records (kind and gap size, register,
// value, 16-bit gap to the previous record).
#include "chipimport/VgmInstrumentExtractor.h"

#include <cmath>
#include <cstdlib>

namespace
{
bool inRange (const std::array<int, 64>& lane, int length, int low, int high)
{
    for (int k = 0; k < length; ++k)
        if (lane[(size_t)k] < low || lane[(size_t)k] > high)
            return false;
    return true;
}

bool validLength (int length)
{
    return length >= 0 && length <= vesk::StepSequenceData::maxSteps;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;

    const uint32_t rate = (uint32_t)data[0] * 5u;
    const uint32_t clocks[] = {0, 1789773, 1662607, 1000000, 4000000, 1, 4294967295u, 3579545};
    const uint32_t clock = clocks[data[1] & 7];

    std::vector<vesk::VgmCommand> commands;
    uint64_t time = 0;
    for (size_t i = 2; i + 5 <= size; i += 5)
    {
        const uint8_t kind = data[i];
        const uint64_t gap = (uint64_t)data[i + 3] | ((uint64_t)data[i + 4] << 8);
        time += gap << ((kind >> 4) & 0x0F) * 4; // wraps around now and then: times may run backwards
        const vesk::VgmCommand::Type types[] = {vesk::VgmCommand::ApuWrite, vesk::VgmCommand::ApuWrite,
                                                vesk::VgmCommand::End, vesk::VgmCommand::Unset};
        commands.push_back ({types[kind & 3], data[i + 1], data[i + 2], time});
    }

    // A smaller frame limit keeps each input quick; the limit's logic is the same.
    vesk::VgmInstrumentExtractor extractor;
    extractor.frameLimit = 20000;
    extractor.extract (commands, clock, rate);

    int created = 0;
    for (int c = 0; c < 4; ++c)
        created += extractor.instrumentCount[(size_t)c];
    if ((size_t)created != extractor.instruments.size() || extractor.mergedCount < 0)
        std::abort();

    for (const auto& instrument : extractor.instruments)
    {
        const auto& seq = instrument.seq;
        if (instrument.name.isEmpty() || instrument.channel < 0 || instrument.channel > 3)
            std::abort();
        if (instrument.duty < 0 || instrument.duty > 3 || instrument.volume < 1 || instrument.volume > 15)
            std::abort();
        if (!validLength (seq.numVol) || !validLength (seq.numPitch) || !validLength (seq.numDuty))
            std::abort();
        if (!inRange (seq.vol, seq.numVol, 0, 15) || !inRange (seq.pitch, seq.numPitch, -12, 12) ||
            !inRange (seq.duty, seq.numDuty, 0, 7))
            std::abort();
        if (!std::isfinite (instrument.basePitch))
            std::abort();
    }
    return 0;
}
