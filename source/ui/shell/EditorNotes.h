#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace vesk::ui
{
// The notes the editor plays into the processor's keyboard state, each with what started it: a
// computer key or a mouse (or touch) source on the on-screen keyboard. The editor ends only these,
// so the notes a host plays through the same state sound on through clicks, focus changes,
// overlays and dialogs. None outlives this object.
class EditorNotes
{
public:
    enum class Source
    {
        computerKey,
        mouse
    };

    explicit EditorNotes (juce::MidiKeyboardState& state);
    ~EditorNotes();

    // Starts a note for the key or mouse source, ending the one it held before.
    void start (Source, int index, int channel, int note, float velocity);

    // Ends the source's note; nothing when it holds none.
    void end (Source, int index);

    // Ends every note the editor started, and only those.
    void endAll();

    // The note the source holds, -1 for none.
    int noteOf (Source, int index) const;

    bool isEmpty() const { return held.empty(); }

    juce::MidiKeyboardState& state;

private:
    struct Held
    {
        Source source;
        int index;
        int channel;
        int note;
    };

    template <typename Notes> static auto find (Notes& notes, Source, int index);
    void release (const Held&);

    std::vector<Held> held;

    JUCE_DECLARE_NON_COPYABLE (EditorNotes)
};
} // namespace vesk::ui
