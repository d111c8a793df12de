#include "ui/shell/ChosenSize.h"

#include <cmath>

namespace vesk::ui
{
namespace
{
bool wholePixels (int units, float scale)
{
    const auto pixels = static_cast<double> (units) * static_cast<double> (scale);
    return std::abs (pixels - std::round (pixels)) < 1e-3;
}
} // namespace

ChosenSize::ChosenSize (juce::Point<int> initial)
    : chosen (initial)
{
}

void ChosenSize::note (juce::Point<int> size, float scale)
{
    // At a scale that maps the size to whole pixels nothing is rounded: any size is the user's.
    const bool exact = wholePixels (size.x, scale) && wholePixels (size.y, scale);
    const int reach = roundingReach (scale);
    if (exact || std::abs (size.x - chosen.x) > reach || std::abs (size.y - chosen.y) > reach)
        chosen = size;
}

int ChosenSize::roundingReach (float scale)
{
    constexpr int exchanges = 3;
    const int hostPixel = scale > 0.0f ? static_cast<int> (std::ceil (1.0f / scale)) : 1;
    return exchanges * (1 + hostPixel);
}
} // namespace vesk::ui
