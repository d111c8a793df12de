/*
 * Writes counts with comma-grouped digits and a noun picked by whether the count is exactly one.
 */
#include "chipimport/CountText.h"

namespace vesk
{
juce::String CountText::grouped (juce::int64 n)
{
    const auto digits = juce::String (n < 0 ? -n : n);
    juce::String text;
    for (int i = 0; i < digits.length(); ++i)
    {
        // A comma goes before any digit that leaves a multiple of three digits after it, so 256010
        // gets one at i = 3.
        if (i > 0 && (digits.length() - i) % 3 == 0)
            text << ',';
        text << digits[i];
    }
    return n < 0 ? "-" + text : text;
}

juce::String CountText::of (juce::int64 n, const juce::String& singular, const juce::String& plural)
{
    return grouped (n) + " " + (n == 1 ? singular : plural);
}
} // namespace vesk
