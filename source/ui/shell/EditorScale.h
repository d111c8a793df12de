#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace vesk::ui
{
// The editor's UI scale: the stored preference, the display cap and the resize limits.
struct EditorScale
{
    static constexpr int designWidth = 1280;
    static constexpr int designHeight = 980;

    // Window limits in the editor's own units. The editor's transform scale multiplies them
    // on screen, so they stay the same at every scale.
    static constexpr int minWidth = 1280;
    static constexpr int minHeight = 756;
    static constexpr int maxWidth = 2560;
    static constexpr int maxHeight = 1960;

    // The scale menu's entries, by item id - 1.
    static constexpr float menuScales[] = {1.0f, 1.25f, 1.5f, 2.0f};

    struct Choice
    {
        float scale = 1.0f;
        int menuId = 1; // 0: leave the menu as it is
    };

    // The scale a stored "uiScale" text gives and the menu entry that goes with it. Values
    // below 1 read as 1; a text that is not a finite number reads as 1.
    static Choice fromStoredText (const juce::String& text);

    // The stored text of a scale.
    static juce::String toStoredText (float scale);

    // The largest scale that fits the display's user area with a margin, not below 0.5;
    // the scale itself when it is smaller or no display is known.
    static float capped (float scale, std::optional<juce::Rectangle<int>> userArea);
};
} // namespace vesk::ui
