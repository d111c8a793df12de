#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk
{

// The four factory drums (0 Kick, 1 Snare, 2 Hi-Hat, 3 Tom), synthesized once per process and
// shared read-only by every instance. Any other index gives the Kick.
const std::vector<uint8_t>& getDpcmSample (int index);

// Builds the shared drums if they do not exist yet; call it before audio starts.
void prepareDpcmSamples();

// The 1-bit delta encoder: one bit per sample, least significant bit first, level model starting
// at 64. Inputs are clamped to -1..1 and NaN counts as 0.
std::vector<uint8_t> encodeDpcmDeltas (const float* samples, size_t count);

} // namespace vesk
