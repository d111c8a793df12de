#include "engine/Portamento.h"

namespace vesk
{

void Portamento::updateCoeff() noexcept
{
    const float sr = (float)sampleRate;
    coeff = (sr > 0.0f && time > 0.0f) ? 1.0f - std::exp (-1.0f / (sr * time)) : 1.0f;
}

} // namespace vesk
