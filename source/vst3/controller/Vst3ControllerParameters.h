#pragma once

#include "vst3/ControllerLink.h"
#include "vst3/Vst3SdkEditController.h"
#include "vst3/controller/Vst3ProgramParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vesk
{
// ControllerLink in the VST3 deliverable: our parameters take the place of the wrapper's in its edit controller, the
// processor's values (one per parameter of the processor, in its order) and the program list.
class Vst3ControllerParameters : public ControllerLink, private juce::AudioProcessorParameter::Listener
{
public:
    Vst3ControllerParameters (juce::AudioProcessor& processor, const Options& options);
    ~Vst3ControllerParameters() override;

    bool install (int currentProgram, int numPrograms) override;
    bool fitProgramList (int numPrograms) override;
    Steinberg::Vst::IEditController* controller() const override;
    void tellWhenHandedBack (bool yes) noexcept override { tellOnHandBack.store (yes); }
    void answerTakenStates (bool yes) noexcept override { statesAnswered.store (yes); }
    void offerProgramForAutomation (bool yes) noexcept override { programAutomatable.store (yes); }
    void reportedByBlock (int index, float value) noexcept override;
    void programChangedByBlock (int program) noexcept override;
    void blockEnded() noexcept override;
    void forEachChangedSinceTheLastBlock (const std::function<void (int index, float value)>& use) const override;
    bool takeBlockChanges() override;
    void takeEveryValue (int program) override;
    void tellHostEach (const std::vector<std::uint8_t>& which) override;

private:
    class Value;
    struct Table;
    // Hears the wrapper's program parameter, which the wrapper sets from a block's input queue.
    struct QueuedProgram : juce::AudioProcessorParameter::Listener
    {
        explicit QueuedProgram (Vst3ControllerParameters& o)
            : owner (o)
        {
        }
        void parameterValueChanged (int, float value) override;
        void parameterGestureChanged (int, bool) override {}
        Vst3ControllerParameters& owner;
    };

    // Every parameter of the processor: the values set on the audio thread.
    void parameterValueChanged (int index, float) override;
    void parameterGestureChanged (int, bool) override {}

    // What a host setting one of our values comes to (Value::setNormalized).
    bool hostSets (int index, double value);
    // Whether the value is one a block reported for the parameter and the host had not handed back yet; the report's
    // time if so.
    bool handedBack (int index, float value, std::uint32_t& reportedAt) noexcept;
    // The host hears of the value as the plug-in's own edit, where it takes reports into no copy of its own.
    void tellHost (int index, double value);
    // Whether the host was told another value for the parameter as the controller's own edit since it last set it.
    bool toldOtherThan (int index, float value) noexcept;
    Steinberg::Vst::EditController* connected() const;
    bool onAudioThread() const noexcept
    {
        return options.onAudioThread != nullptr && options.onAudioThread (options.context);
    }

    juce::AudioProcessor& processor;
    const Options options;
    const int count;
    std::unique_ptr<Table> table;
    std::atomic<bool> tellOnHandBack{false}, programAutomatable{true}, statesAnswered{false};
    QueuedProgram queuedProgram{*this};

    // Set on a host thread by install.
    Steinberg::Vst::EditController* installedIn = nullptr;
    std::vector<Value*> values;
    Vst3ProgramParameter* programParameter = nullptr;
    // The wrapper's parameters ours took the place of: a call of the wrapper's may still be inside one.
    std::vector<Steinberg::IPtr<Steinberg::Vst::Parameter>> replaced;
};
} // namespace vesk
