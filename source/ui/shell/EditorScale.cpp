/*
 * Turns the stored scale text into a scale and a menu id, turns a scale back into text, and caps a
 * scale to fit the display.
 */
#include "ui/shell/EditorScale.h"

#include <cmath>

namespace vesk::ui
{
EditorScale::Choice EditorScale::fromStoredText (const juce::String& text)
{
    auto v = static_cast<float> (text.getDoubleValue());
    if (!std::isfinite (v))
        v = 1.0f;

    if (v < 1.0f)
        return {1.0f, 1};
    // Each threshold sits just above a menu entry, so 1.3 picks id 3 and 1.8 picks id 4, while the
    // scale itself stays 1.3 or 1.8.
    const int id = v <= 1.01f ? 1 : v <= 1.26f ? 2 : v <= 1.51f ? 3 : 4;
    return {v, id};
}

juce::String EditorScale::toStoredText (float scale)
{
    return juce::String (static_cast<double> (scale));
}

float EditorScale::capped (float scale, std::optional<juce::Rectangle<int>> userArea)
{
    if (!userArea)
        return scale;
    const auto cap = juce::jmin (static_cast<float> (userArea->getHeight()) / static_cast<float> (designHeight),
                                 static_cast<float> (userArea->getWidth()) / static_cast<float> (designWidth)) *
                     0.9f;
    if (scale <= cap)
        return scale;
    return cap > 0.5f ? cap : 0.5f;
}
} // namespace vesk::ui
