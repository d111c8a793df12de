#pragma once

#include <string>
#include <vector>

namespace vst3test
{
// Who took the locks support/LockCounter.h counted. A block of a JUCE 7 plug-in takes the framework's own locks as
// any block does (the wrapper's callback lock around it, the message manager's and the parameter tree's for every
// value that changes on the audio thread); what matters is whether code of the plug-in's own took one.
struct LockTaker
{
    // The function that took the lock, past the lock's own plumbing (juce::CriticalSection, std::mutex), demangled.
    std::string function;
    // Whether that function is the framework's (JUCE's or the VST3 SDK's), inside whichever object.
    bool framework = false;
};

// The takers of the locks of these call chains (LockCounter::callChains), in the same order, named by the symbol
// tables of the shared objects the code lies in.
std::vector<LockTaker> lockTakers (const std::vector<std::vector<void*>>& chains);
} // namespace vst3test
