#pragma once

#include "vst3/Vst3SdkEditController.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace vesk
{
// The edit controller's program parameter, in place of the wrapper's own: one step per program the processor lists
// now. The wrapper fixes the number of steps when it makes the controller, so a preset saved, imported or duplicated
// since lies beyond its last step, and the wrapper clamps a pick of it back to the last program it knew.
//
// The host picks a program by setting this parameter; the pick goes to the processor's setCurrentProgram on the
// host's thread, as the wrapper's own would, and only when it names another program than the current one.
class Vst3ProgramParameter : public Steinberg::Vst::Parameter
{
public:
    // Takes the id, title, flags and unit of the wrapper's program parameter.
    Vst3ProgramParameter (juce::AudioProcessor& processor, const Steinberg::Vst::ParameterInfo& wrappersInfo);

    // Off the audio thread: one step per program of a list this long. Whether the number of steps changed.
    bool fitTo (int numPrograms);
    int numSteps() const noexcept { return steps.load(); }

    // The controller holds this program as the processor's current one; nothing is picked.
    void hold (int program);

    bool setNormalized (Steinberg::Vst::ParamValue value) override;
    // Lock-free, as a block starts: whether a program that came in its input queue is the echo of one the host set here
    // before a newer one (a host that passes each pick in a block's input queue as well may deliver it there after the
    // newer one took effect). Each such echo is recognised once.
    bool isStaleEcho (int program) noexcept;
    void toString (Steinberg::Vst::ParamValue value, Steinberg::Vst::String128 text) const override;
    bool fromString (const Steinberg::Vst::TChar* text, Steinberg::Vst::ParamValue& value) const override;
    Steinberg::Vst::ParamValue toPlain (Steinberg::Vst::ParamValue value) const override;
    Steinberg::Vst::ParamValue toNormalized (Steinberg::Vst::ParamValue program) const override;

private:
    int programAt (Steinberg::Vst::ParamValue value) const noexcept;

    juce::AudioProcessor& processor;
    // info.stepCount, for the threads that pick while another fits the list.
    std::atomic<int> steps{1};
    // The programs the host set here, each with its place in their order above and the program below; 0 for none.
    static constexpr std::size_t picksKept = 4;
    std::array<std::atomic<std::uint64_t>, picksKept> picks{};
    std::atomic<std::uint32_t> pickCount{0};
};
} // namespace vesk
