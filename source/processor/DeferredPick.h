#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <limits>
#include <memory>

namespace vesk
{
// A program the host picked on its audio thread, kept until the start of the next block, and the parameters the host
// (or anyone but a program change) set since: the host's order holds, so those keep the host's values when the
// program is applied.
class DeferredPick : public juce::AudioProcessorParameter::Listener
{
public:
    static constexpr int none = std::numeric_limits<int>::min();

    explicit DeferredPick (int numParameters);

    // The audio thread; lock-free. A later pick replaces an earlier one.
    void ask (int index) noexcept;
    // The index asked for and not taken yet, or none.
    int pending() const noexcept { return requested.load(); }
    // The index asked for, or none; the request is gone afterwards.
    int take() noexcept { return requested.exchange (none); }
    // Whether the parameter was set outside a program change since the pick was asked for.
    bool setSinceAsked (int parameterIndex) const noexcept;

    // Registered on every parameter.
    void parameterValueChanged (int parameterIndex, float) override;
    void parameterGestureChanged (int, bool) override {}

private:
    const int count;
    std::unique_ptr<std::atomic<bool>[]> setSince;
    std::atomic<int> requested{none};
};
} // namespace vesk
