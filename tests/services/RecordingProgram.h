#pragma once

#include <juce_core/juce_core.h>

// A stand-in program (a python3 script) that records each run as one JSON line: its argv, pid, session id,
// open file descriptors and whether its standard input is /dev/null.
struct RecordingProgram
{
    RecordingProgram (const juce::File& folder, const juce::String& name);

    // The script's text, for serving it as an installer.
    static juce::String scriptText (const juce::File& recordFile);

    juce::Array<juce::var> runs() const;
    bool waitForRuns (int count, int timeoutMs) const;

    juce::File program, record;
};
