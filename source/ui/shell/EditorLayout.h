#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace vesk::ui
{
// Where the editor's children go at a given size, in the editor's own (unscaled) units.
struct EditorLayout
{
    static constexpr int topBarHeight = 132;
    static constexpr int classicScopeHeight = 60;
    static constexpr int modernScopeHeight = 26;
    static constexpr int tabRowHeight = 30;
    static constexpr int tabButtonWidth = 84;

    // The strips and the Modern panel need this much height to show every control whole. When a
    // window with whole bottom panels leaves them less, the keyboard gives up height down to
    // minKeyboardHeight, then the oscilloscope down to the Modern engine's strip.
    static constexpr int minEnginePanelHeight = 300;
    static constexpr int minKeyboardHeight = 88;
    static constexpr int bottomPanelHeight = 180;
    // The framework's resize grip takes this square in the window's bottom-right corner; the
    // keyboard stops short of it, so the grip never covers the last key's note name.
    static constexpr int resizerSize = 18;

    juce::Rectangle<int> topBar;
    juce::Rectangle<int> waveform;
    juce::Rectangle<int> enginePanel; // the Classic strips or the Modern panel
    std::array<juce::Rectangle<int>, 3> tabs;
    juce::Rectangle<int> bottomPanel;
    juce::Rectangle<int> keyboard;
    juce::Rectangle<int> toast;
    float keyWidth = 0.0f;

    static int keyboardHeight (int editorHeight);
    static EditorLayout compute (int width, int height, bool modern);
};
} // namespace vesk::ui
