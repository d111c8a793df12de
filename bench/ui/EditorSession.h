#pragma once

#include "processor/BrennikProcessor.h"

#include "FreshHome.h"

#include <juce_events/juce_events.h>

namespace benchsupport
{
// The framework and one processor for a bench of the editor, built once in the process with its
// settings below a fresh HOME, so the user's own settings stay out of the figures.
struct EditorSession
{
    EditorSession() { useFreshHome(); }

    juce::ScopedJuceInitialiser_GUI juce;
    BrennikProcessor processor;
};

inline EditorSession& editorSession()
{
    static EditorSession s;
    return s;
}
} // namespace benchsupport
