// Compiled for AVX2 (see cmake/BrennikSources.cmake); run only where the processor has it.
#include "engine/ModernVoiceLanes.h"

#include "engine/Avx2Lanes.h"
#include "engine/ModernLaneKernel.h"

namespace vesk
{

template <> bool ModernVoiceLanes<8>::process (ModernVoiceLanes<8>* const* sets, int count, float* out) noexcept
{
    return ModernLaneKernel<Avx2Lanes>::process (sets, count, out);
}

template <> void ModernVoiceLanes<8>::setPitchMultiplier (double m) noexcept
{
    ModernLaneKernel<Avx2Lanes>::setPitchMultiplier (*this, m);
}

} // namespace vesk
