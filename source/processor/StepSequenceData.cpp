#include "processor/StepSequenceData.h"

#include <cstddef>

namespace vesk
{
namespace
{
template <typename T> T loadRelaxed (const T& v) noexcept
{
    return __atomic_load_n (&v, __ATOMIC_RELAXED);
}

template <typename T> void storeRelaxed (T& target, T v) noexcept
{
    __atomic_store_n (&target, v, __ATOMIC_RELAXED);
}
} // namespace

StepSequenceData::StepSequenceData() noexcept
{
    vol.fill (15);
    pitch.fill (0);
    duty.fill (0);
}

bool StepSequenceData::operator== (const StepSequenceData& other) const noexcept
{
    return vol == other.vol && pitch == other.pitch && duty == other.duty && numVol == other.numVol &&
           numPitch == other.numPitch && numDuty == other.numDuty && volLoop == other.volLoop &&
           pitchLoop == other.pitchLoop && dutyLoop == other.dutyLoop;
}

void StepSequenceData::loadSharedFrom (const StepSequenceData& shared) noexcept
{
    for (int i = 0; i < maxSteps; ++i)
    {
        vol[(size_t)i] = loadRelaxed (shared.vol[(size_t)i]);
        pitch[(size_t)i] = loadRelaxed (shared.pitch[(size_t)i]);
        duty[(size_t)i] = loadRelaxed (shared.duty[(size_t)i]);
    }
    numVol = loadRelaxed (shared.numVol);
    numPitch = loadRelaxed (shared.numPitch);
    numDuty = loadRelaxed (shared.numDuty);
    volLoop = loadRelaxed (shared.volLoop);
    pitchLoop = loadRelaxed (shared.pitchLoop);
    dutyLoop = loadRelaxed (shared.dutyLoop);
}

void StepSequenceData::storeSharedFrom (const StepSequenceData& source) noexcept
{
    for (int i = 0; i < maxSteps; ++i)
    {
        storeRelaxed (vol[(size_t)i], source.vol[(size_t)i]);
        storeRelaxed (pitch[(size_t)i], source.pitch[(size_t)i]);
        storeRelaxed (duty[(size_t)i], source.duty[(size_t)i]);
    }
    storeRelaxed (numVol, source.numVol);
    storeRelaxed (numPitch, source.numPitch);
    storeRelaxed (numDuty, source.numDuty);
    storeRelaxed (volLoop, source.volLoop);
    storeRelaxed (pitchLoop, source.pitchLoop);
    storeRelaxed (dutyLoop, source.dutyLoop);
}
} // namespace vesk
