#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
// Counts as the import's messages write them.
struct CountText
{
    CountText() = delete;

    // The number with its thousands separated by commas: 256010 reads "256,010".
    static juce::String grouped (juce::int64 n);

    // The number and the noun in the form it takes after it: "1 instrument", "2 instruments".
    static juce::String of (juce::int64 n, const juce::String& singular, const juce::String& plural);
};
} // namespace vesk
