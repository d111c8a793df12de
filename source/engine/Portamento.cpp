#include "engine/Portamento.h"

#include <cmath>

namespace vesk
{

void Portamento::updateCoeff()
{
    const auto sr = static_cast<float> (sampleRate);
    coeff = (sr > 0.0f && time > 0.0f) ? 1.0f - std::exp (-1.0f / (sr * time)) : 1.0f;
}

bool Portamento::step()
{
    if (!(std::abs (target - current) >= 0.001f))
        return false;
    const float previous = current;
    current += (target - current) * coeff;
    // In single precision a small step can round away to nothing and the glide would stall short of
    // its target for good (far short at high sample rates with long glides); arrive instead.
    if (std::abs (target - current) < 0.01f || current == previous)
        current = target;
    return true;
}

} // namespace vesk
