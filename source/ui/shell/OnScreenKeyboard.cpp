#include "ui/shell/OnScreenKeyboard.h"

namespace vesk::ui
{
void OnScreenKeyboard::drawBlackNote (int, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                                      juce::Colour noteFillColour)
{
    auto c = noteFillColour;
    if (isDown)
        c = c.overlaidWith (findColour (keyDownOverlayColourId));
    if (isOver)
        c = c.overlaidWith (findColour (mouseOverKeyOverlayColourId));
    g.setColour (c);
    g.fillRect (area);
}
} // namespace vesk::ui
