/*
 * Splits the editor's bounds into stacked regions by cutting a shrinking rectangle: top bar, scope
 * (taller or shorter by the modern flag), keyboard at the bottom, bottom panel, tab row, and the
 * remainder for the engine panel. The order of cuts decides which region gives way first.
 */
#include "ui/EditorLayout.h"

namespace vesk::ui
{
int EditorLayout::keyboardHeight (int editorHeight)
{
    // Example: 499 gives 100, 800 gives 160, 1500 gives 220.
    return editorHeight <= 499 ? 100 : juce::jmin (editorHeight / 5, 220);
}

EditorLayout EditorLayout::compute (int width, int height, bool modern)
{
    EditorLayout l;
    juce::Rectangle<int> area (0, 0, width, height);

    l.topBar = area.removeFromTop (topBarHeight);

    const auto scope = area.removeFromTop (modern ? modernScopeHeight : classicScopeHeight);
    l.waveform = {scope.getX() + 4, scope.getY() + 2, juce::jmax (0, scope.getWidth() - 8),
                  juce::jmax (0, scope.getHeight() - 4)};

    l.keyboard = area.removeFromBottom (keyboardHeight (height));
    l.toast = {l.keyboard.getX() + 6, l.keyboard.getY() + 4, 92, 18};
    l.keyWidth = juce::jmax (14.0f, static_cast<float> (l.keyboard.getWidth()) / 36.0f);

    // The bottom panel gets only the height beyond 230, capped at 180; e.g. 300 left gives 70.
    l.bottomPanel = area.removeFromBottom (juce::jmin (180, juce::jmax (0, area.getHeight() - 230)));

    auto tabRow = area.removeFromBottom (tabRowHeight);
    tabRow = {tabRow.getX() + 6, tabRow.getY() + 3, juce::jmax (0, tabRow.getWidth() - 12),
              juce::jmax (0, tabRow.getHeight() - 6)};
    for (auto& tab : l.tabs)
        tab = tabRow.removeFromLeft (tabButtonWidth);

    l.enginePanel = area;
    return l;
}
} // namespace vesk::ui
