/*
 * Keeps a list of the notes the editor started, each tied to a source and index, and turns starts
 * and ends into noteOn and noteOff on the shared keyboard state. end sends a noteOff only when no
 * other held entry has the same channel and note; endAll sends one for each entry, and the
 * destructor calls endAll.
 */
#include "ui/shell/EditorNotes.h"

#include <algorithm>

namespace vesk::ui
{
EditorNotes::EditorNotes (juce::MidiKeyboardState& keyboardState)
    : state (keyboardState)
{
}

EditorNotes::~EditorNotes()
{
    endAll();
}

template <typename Notes> auto EditorNotes::find (Notes& notes, Source source, int index)
{
    return std::find_if (notes.begin(), notes.end(),
                         [source, index] (const Held& h) { return h.source == source && h.index == index; });
}

void EditorNotes::start (Source source, int index, int channel, int note, float velocity)
{
    // Ending first keeps at most one entry per source and index.
    end (source, index);
    held.push_back ({source, index, channel, note});
    state.noteOn (channel, note, velocity);
}

void EditorNotes::end (Source source, int index)
{
    const auto at = find (held, source, index);
    if (at == held.end())
        return;
    const auto note = *at;
    held.erase (at);
    release (note);
}

void EditorNotes::release (const Held& note)
{
    // A key and the mouse on the same note: it sounds until the last of them lets go.
    const bool stillHeld = std::any_of (
        held.begin(), held.end(), [&note] (const Held& h) { return h.channel == note.channel && h.note == note.note; });
    if (!stillHeld)
        state.noteOff (note.channel, note.note, 0.0f);
}

void EditorNotes::endAll()
{
    // The list is empty before any noteOff goes out.
    auto ending = std::move (held);
    held.clear();
    for (const auto& note : ending)
        state.noteOff (note.channel, note.note, 0.0f);
}

int EditorNotes::noteOf (Source source, int index) const
{
    const auto at = find (held, source, index);
    return at == held.end() ? -1 : at->note;
}
} // namespace vesk::ui
