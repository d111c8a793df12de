/*
 * Keeps the held keys in press order, without duplicates, and expands them across octaves into a
 * step sequence, sorted unless the pattern is asPlayed. process advances a phase by rate /
 * sampleRate each sample. Each time the phase passes 1, the pattern picks the next entry and a
 * note-on is reported; once gate's fraction of a step has passed, one note-off follows. Releasing
 * the last key queues a note-off for the next call.
 */
#include "engine/Arpeggiator.h"

#include <algorithm>

namespace vesk
{
namespace
{
constexpr int maxHeldNotes = 128;
constexpr int maxOctaves = 4;
} // namespace

Arpeggiator::Arpeggiator()
{
    // These capacities cover 128 keys over 4 octaves, so no push below allocates.
    heldNotes.reserve (maxHeldNotes);
    sequence.reserve (maxHeldNotes * maxOctaves);
    sortedNotes.reserve (maxHeldNotes);
}

void Arpeggiator::reset()
{
    heldNotes.clear();
    sequence.clear();
    position = 0;
    ascending = true;
    phase = 0.0;
    gateElapsed = 0.0;
    noteOffSent = false;
    lastNote = -1;
    pendingNoteOff = false;
}

void Arpeggiator::noteOn (int note, std::uint8_t newVelocity)
{
    velocity = newVelocity;
    // A key that is already held only updates the velocity.
    if (std::find (heldNotes.begin(), heldNotes.end(), note) != heldNotes.end())
        return;
    // Note numbers are 0-127, so the reserved capacity is never exceeded; refuse anything
    // else rather than grow the vector on the audio thread.
    if (heldNotes.size() >= heldNotes.capacity())
        return;
    heldNotes.push_back (note);
    buildSequence();
}

void Arpeggiator::noteOff (int note)
{
    heldNotes.erase (std::remove (heldNotes.begin(), heldNotes.end(), note), heldNotes.end());
    if (!heldNotes.empty())
    {
        buildSequence();
        return;
    }
    sequence.clear();
    position = 0;
    // Only a note that is still sounding gets the queued note-off.
    if (lastNote >= 0 && !noteOffSent)
        pendingNoteOff = true;
    lastNote = -1;
    noteOffSent = false;
}

void Arpeggiator::buildSequence()
{
    sequence.clear();
    if (heldNotes.empty())
        return;

    // Octaves are clamped to 4 to stay within capacity; below 1, the sequence stays empty.
    const int octaveCount = std::min (octaves, maxOctaves);
    const std::vector<int>* source = &heldNotes;
    if (pattern != asPlayed)
    {
        sortedNotes.assign (heldNotes.begin(), heldNotes.end());
        std::sort (sortedNotes.begin(), sortedNotes.end());
        source = &sortedNotes;
    }
    // Holding 64 then 60, over two octaves with pattern up, gives 60, 64, 72, 76.
    for (int k = 0; k < octaveCount; ++k)
        for (int n : *source)
            sequence.push_back (n + 12 * k);

    if (position >= (int)sequence.size())
        position = 0;
}

int Arpeggiator::getNextNote()
{
    if (sequence.empty())
        return -1;

    // position counts steps: up and asPlayed play it directly, down mirrors it, and upDown over 3
    // entries plays 0, 1, 2, 1, 0, 1, never repeating an end.
    const int n = (int)sequence.size();
    const int p = position;
    int entry = p;
    switch (pattern)
    {
        case down:
            entry = n - 1 - p;
            position = (p + 1) % n;
            break;
        case upDown:
            if (n > 1)
            {
                if (ascending)
                {
                    if (p + 1 < n)
                        position = p + 1;
                    else
                    {
                        ascending = false;
                        position = n - 2;
                    }
                }
                else
                {
                    if (p > 0)
                        position = p - 1;
                    else
                    {
                        position = 1;
                        ascending = true;
                    }
                }
            }
            break;
        case random:
            entry = std::uniform_int_distribution<int> (0, n - 1) (rng);
            break;
        default:
            position = (p + 1) % n;
            break;
    }
    // Octave shifts can pass 127, so 120 one octave up plays as 127.
    return std::clamp (sequence[(size_t)entry], 0, 127);
}

int Arpeggiator::process (int& note)
{
    // A queued note-off is reported on its own, and this call does not advance the clock.
    if (pendingNoteOff)
    {
        pendingNoteOff = false;
        return noteOffDue;
    }
    if (!enabled || sequence.empty() || sampleRate <= 0.0)
        return none;

    const double inc = (double)rate / sampleRate;
    phase += inc;
    gateElapsed += inc;

    if (phase >= 1.0)
    {
        phase -= 1.0;
        gateElapsed = 0.0;
        noteOffSent = false;
        lastNote = getNextNote();
        note = lastNote;
        return noteOnDue;
    }
    if (noteOffSent)
        return none;
    // gate is a fraction of a step; at 1 or more, no note-off comes before the next note-on.
    if (gate < 1.0f && gateElapsed >= gate)
    {
        noteOffSent = true;
        return noteOffDue;
    }
    return none;
}
} // namespace vesk
