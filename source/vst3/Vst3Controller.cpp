#include "vst3/Vst3Controller.h"

#include "vst3/FrameworkListeners.h"
#include "vst3/Vst3SdkEditController.h"

namespace vesk
{
Vst3Controller::Vst3Controller (juce::AudioProcessor& p)
    : processor (p)
    , controller (FrameworkListeners::vst3Controller (p))
{
}

namespace
{
// The wrapper lists the processor's parameters first, in their order, then its own (bypass, program). Takes the
// processor's value of each one marked (all where marked is null) and the current program (none where negative).
void take (Steinberg::Vst::IEditController& controller, juce::AudioProcessor& processor, const std::uint8_t* marked,
           int count, int currentProgram) noexcept
{
    const auto& parameters = processor.getParameters();
    for (Steinberg::int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Steinberg::Vst::ParameterInfo info{};
        if (controller.getParameterInfo (i, info) != Steinberg::kResultOk)
            continue;
        if ((info.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange) != 0)
        {
            if (currentProgram >= 0)
                controller.setParamNormalized (info.id, controller.plainParamToNormalized (info.id, currentProgram));
        }
        else if (i < parameters.size() && (marked == nullptr || (i < count && marked[i] != 0)))
        {
            const double value = parameters.getUnchecked (i)->getValue();
            if (controller.getParamNormalized (info.id) != value)
                controller.setParamNormalized (info.id, value);
        }
    }
}
} // namespace

void Vst3Controller::takeEveryValue (int currentProgram)
{
    if (controller != nullptr)
        take (*controller, processor, nullptr, 0, currentProgram);
}

bool Vst3Controller::takeOnAudioThread (juce::AudioProcessor& processor, const std::uint8_t* marked, int count,
                                        int currentProgram) noexcept
{
    struct Taking
    {
        juce::AudioProcessor& processor;
        const std::uint8_t* marked;
        int count, currentProgram;
    } taking{processor, marked, count, currentProgram};
    return FrameworkListeners::tryWithVst3Controller (
        processor,
        [] (Steinberg::Vst::IEditController& controller, juce::AudioProcessorListener&, void* context)
        {
            const auto& t = *static_cast<const Taking*> (context);
            take (controller, t.processor, t.marked, t.count, t.currentProgram);
        },
        &taking);
}

Steinberg::Vst::IComponentHandler* Vst3Controller::handler() const
{
    // The wrapper's controller is the SDK's EditController, which holds the handler it was given last.
    return controller != nullptr ? static_cast<Steinberg::Vst::EditController*> (controller)->getComponentHandler()
                                 : nullptr;
}

void Vst3Controller::askHostToReadEveryValue()
{
    if (auto* host = handler())
        host->restartComponent (Steinberg::Vst::kParamValuesChanged);
}
} // namespace vesk
