#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk::ui
{
// The look shared by the editor's dialog cards: the whole area darkened, then a shadowed card
// in the elevated surface colour with a thin outline.
void paintOverlayCard (juce::Graphics& g, juce::Rectangle<int> area, juce::Rectangle<int> card);

// A button of a prompt card: primary buttons in the accent colour, the others quiet. It never
// takes the keyboard focus, so a stray Return or Space cannot press it.
void stylePromptButton (juce::TextButton& button, bool primary);
} // namespace vesk::ui
