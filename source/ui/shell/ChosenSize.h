#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk::ui
{
// The editor's size as the user chose it. At a scale that maps the editor to no whole number of
// pixels, the host and the plug-in's wrapper round its size up on each exchange of sizes, a pixel
// or two at a time; such a size is not the user's, and a new scale starts from the chosen one.
class ChosenSize
{
public:
    explicit ChosenSize (juce::Point<int> initial);

    // The editor was given `size` (in its own units) while drawn at `scale`.
    void note (juce::Point<int> size, float scale);

    juce::Point<int> get() const { return chosen; }

    // How far the host's rounding can carry the size at a scale, in the editor's units: up to a
    // pixel of the host's and one of the editor's on each of a few exchanges.
    static int roundingReach (float scale);

private:
    juce::Point<int> chosen;
};
} // namespace vesk::ui
