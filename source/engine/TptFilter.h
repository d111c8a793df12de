#pragma once

#include <juce_dsp/juce_dsp.h>

namespace vesk
{
// The framework's state-variable filter in the topology-preserving form, for two channels,
// computing its results bit for bit (except for the snap to zero, below). Unlike the framework's, it tells how loud it
// can still ring from what it holds, so that a tail is judged by the filter's state and not by a sample that happens to
// cross zero.
class TptFilter
{
public:
    using Type = juce::dsp::StateVariableTPTFilterType;

    static constexpr int numChannels = 2;

    // The settings the recursion stays stable at. A cutoff is taken no lower than lowestCutoff
    // and runs at most at highestCutoffRatio times the sample rate (tan turns negative past half
    // the rate); a resonance is taken between lowestResonance and highestResonance (at zero or
    // below the filter has no damping left). A value that is not finite leaves the last good one.
    static constexpr float lowestCutoff = 1.0f;
    static constexpr double highestCutoffRatio = 0.49;
    static constexpr float lowestResonance = 0.01f;
    static constexpr float highestResonance = 100.0f;

    TptFilter() noexcept { update(); }

    void setType (Type newType) noexcept { filterType = newType; }
    Type getType() const noexcept { return filterType; }
    void setCutoffFrequency (float newFrequencyHz) noexcept;
    float getCutoffFrequency() const noexcept { return cutoffFrequency; }
    void setResonance (float newResonance) noexcept;
    float getResonance() const noexcept { return resonance; }

    // Takes the sample rate from the process settings; the state always covers two channels.
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;
    void reset() noexcept;
    // Sets a channel's state to zero once both its variables are too small to matter. The
    // framework's filter snaps each variable alone, which stalls the recursion whenever one
    // crosses zero while the other still rings: snapped after every block of a few samples,
    // a 20 Hz low-pass then holds a faint constant for seconds.
    void snapToZero() noexcept;

    float processSample (int channel, float inputValue) noexcept;
    void processStereo (float* left, float* right, int numSamples) noexcept;
    // Channel 0 alone.
    void processMono (float* samples, int numSamples) noexcept;

    // The largest magnitude the output can reach from the state held now if only silence
    // follows (NaN when the state is not finite).
    float heldLevel() const noexcept;

private:
    void update() noexcept;

    float g = 0.0f, h = 0.0f, R2 = 0.0f;
    float s1[numChannels] = {};
    float s2[numChannels] = {};
    double sampleRate = 44100.0;
    Type filterType = Type::lowpass;
    float cutoffFrequency = 1000.0f;
    float resonance = static_cast<float> (1.0 / std::sqrt (2.0));
};
} // namespace vesk
