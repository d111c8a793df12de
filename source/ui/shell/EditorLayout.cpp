/*
 * Cuts the editor's area into its children: the top bar and oscilloscope from the top, then the
 * keyboard, bottom panel and tab row from the bottom, leaving the rest to the engine panel. All
 * heights are settled before the oscilloscope is cut.
 */
#include "ui/shell/EditorLayout.h"

namespace vesk::ui
{
int EditorLayout::keyboardHeight (int editorHeight)
{
    // A height of 499 gets 100, 900 gets 180, and 1960 gets 220, the cap.
    return editorHeight <= 499 ? 100 : juce::jmin (editorHeight / 5, 220);
}

EditorLayout EditorLayout::compute (int width, int height, bool modern)
{
    EditorLayout l;
    juce::Rectangle<int> area (0, 0, width, height);

    l.topBar = area.removeFromTop (topBarHeight);

    int scopeHeight = modern ? modernScopeHeight : classicScopeHeight;
    int kbHeight = keyboardHeight (height);
    // The bottom panel shrinks only once the rest is under 230 plus its full height; a rest of 350
    // gives 120.
    const auto bottomFor = [] (int rest) { return juce::jmin (bottomPanelHeight, juce::jmax (0, rest - 230)); };
    const auto restFor = [&] { return juce::jmax (0, area.getHeight() - scopeHeight - kbHeight); };
    const auto engineFor = [&]
    {
        const auto rest = restFor();
        return rest - bottomFor (rest) - juce::jmin (tabRowHeight, rest - bottomFor (rest));
    };
    // This runs only with a whole bottom panel. The keyboard gives first, down to
    // minKeyboardHeight, and engineFor is read again so the scope gives only what is still
    // missing. At 756 high in Classic, the keyboard gives 63 (151 to 88) and the scope 34 (60 to
    // 26), and the engine panel grows from 203 to 300.
    if (bottomFor (restFor()) == bottomPanelHeight && engineFor() < minEnginePanelHeight)
    {
        const auto fromKeyboard =
            juce::jlimit (0, juce::jmax (0, kbHeight - minKeyboardHeight), minEnginePanelHeight - engineFor());
        kbHeight -= fromKeyboard;
        const auto fromScope =
            juce::jlimit (0, juce::jmax (0, scopeHeight - modernScopeHeight), minEnginePanelHeight - engineFor());
        scopeHeight -= fromScope;
    }

    const auto scope = area.removeFromTop (scopeHeight);
    l.waveform = {scope.getX() + 4, scope.getY() + 2, juce::jmax (0, scope.getWidth() - 8),
                  juce::jmax (0, scope.getHeight() - 4)};

    l.keyboard = area.removeFromBottom (kbHeight);
    l.keyboard.removeFromRight (resizerSize);
    l.toast = {l.keyboard.getX() + 6, l.keyboard.getY() + 4, 92, 18};
    l.keyWidth = juce::jmax (14.0f, static_cast<float> (l.keyboard.getWidth()) / 36.0f);

    l.bottomPanel = area.removeFromBottom (bottomFor (area.getHeight()));

    auto tabRow = area.removeFromBottom (tabRowHeight);
    tabRow = {tabRow.getX() + 6, tabRow.getY() + 3, juce::jmax (0, tabRow.getWidth() - 12),
              juce::jmax (0, tabRow.getHeight() - 6)};
    for (auto& tab : l.tabs)
        tab = tabRow.removeFromLeft (tabButtonWidth);

    l.enginePanel = area;
    return l;
}
} // namespace vesk::ui
