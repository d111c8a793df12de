#pragma once

#include "vst3/Echoes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vesk
{
// Who set each of the processor's values last, and when, as a VST3 host and its edit controller need it: the host
// through the controller, or anything else (a block, the host's input queue, a program, a state, the editor); what
// the plug-in told the host of it, as a block's report or as the controller's own edit; and which values are due to
// the host with the next block. One clock orders all of it: 64 bits, compared by difference, so it never runs out.
// Lock-free on every thread.
class ValueRecord : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ValueRecord (juce::AudioProcessor& processor, std::uint64_t clockStart = 1);
    ~ValueRecord() override;

    int size() const noexcept { return count; }

    // The processor's value changed. Every change is heard as the parameter's listeners are told of it (being told a
    // value again is no change); one made before they are told is noted here.
    void changed (int index, float value) noexcept;
    // A state replaced every value: a value of the host's still on its way to the processor is none now.
    void stateTookEveryValue() noexcept;
    // The time now, and whether anything but a program or a state set the value since a time (the host, the editor, a
    // block of its own).
    std::uint64_t now() noexcept;
    bool editedSince (int index, std::uint64_t time) const noexcept;

    // A value the host sets through the controller. Whether it is one a block reported, which the host hands back now:
    // it is no value of the host's and goes no further.
    bool handedBack (int index, float value) noexcept;
    // The host's own value, other than the processor's. Where a report of the parameter went out since the host's last
    // value, that report may have reached the host's copy after this value: the value is due to the host again once
    // the processor holds it.
    void setByHost (int index, float value) noexcept;
    // What the controller shows: the host's own value while it is on its way to the processor, else the processor's.
    float shown (int index, float processorsValue) const noexcept;
    bool hostsValueOnItsWay (int index) const noexcept;
    bool setByHostSinceTheLastBlock (int index) const noexcept;

    // The host was told this value as the controller's own edit.
    void told (int index, float value) noexcept;
    // Whether it was told another value than this one since its own last value (once).
    bool toldOtherThan (int index, float value) noexcept;

    // Values due to the host with the next block.
    void reportWithNextBlock (int index) noexcept;
    void reportEveryValueWithNextBlock() noexcept;
    // On the thread about to tell a value to the framework's listeners, which report it to the host with the block:
    // before the value is read, and once it was told.
    void reporting (int index) noexcept;
    void reported (int index, float value) noexcept;
    // Audio thread, at the end of a block: each value due that may go out now, one whose host's own value is not still
    // on its way to the processor; the others stay due. report(index) tells it and returns the value told.
    template <typename Report> void forEachDue (Report&& report) noexcept
    {
        for (size_t word = 0; word < due.size(); ++word)
            for (auto bits = due[word].exchange (0); bits != 0; bits &= bits - 1)
            {
                const int index = (int)(word * 64) + __builtin_ctzll (bits);
                if (index >= count)
                    continue;
                reporting (index);
                if (hostsValueOnItsWay (index))
                    reportWithNextBlock (index);
                else
                    reported (index, report (index));
            }
    }

    // Audio thread: a block ended.
    void blockEnded() noexcept;

private:
    struct Entry;

    std::uint64_t tick() noexcept;
    void parameterValueChanged (int index, float) override;
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessor& processor;
    const int count;
    std::atomic<std::uint64_t> clock;
    std::unique_ptr<Entry[]> entries;
    std::vector<std::atomic<std::uint64_t>> due;
    std::atomic<std::uint64_t> lastBlockEnded{0};
};
} // namespace vesk
