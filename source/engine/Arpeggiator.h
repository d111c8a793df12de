#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace vesk
{
// Turns the held keys into a timed stream of single notes. Audio thread only: the owner
// feeds it note events and calls process() once per output sample.
class Arpeggiator
{
public:
    enum Pattern
    {
        up = 0,
        down = 1,
        upDown = 2,
        random = 3,
        asPlayed = 4
    };

    // process() results
    enum Event
    {
        none = 0,
        noteOnDue = 1,
        noteOffDue = 2
    };

    Arpeggiator();

    void reset();
    void noteOn (int note, std::uint8_t velocity);
    void noteOff (int note);

    // Advances the clock by one sample; writes `note` only when a step starts.
    int process (int& note);

    bool enabled = false;
    int pattern = up;
    float rate = 8.0f;
    int octaves = 1;
    double sampleRate = 44100.0;
    float gate = 0.8f;

    std::vector<int> heldNotes;
    std::vector<int> sequence;
    std::vector<int> sortedNotes;
    int position = 0;
    bool ascending = true;
    double phase = 0.0;
    double gateElapsed = 0.0;
    bool noteOffSent = false;
    int lastNote = -1;
    std::uint8_t velocity = 127;
    bool pendingNoteOff = false;
    std::mt19937 rng{10755u};

private:
    void buildSequence();
    int getNextNote();
};
} // namespace vesk
