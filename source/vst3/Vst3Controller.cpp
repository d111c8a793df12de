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
// processor's value of each one and the current program (none where negative).
void take (Steinberg::Vst::IEditController& controller, juce::AudioProcessor& processor, int currentProgram) noexcept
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
        else if (i < parameters.size())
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
        take (*controller, processor, currentProgram);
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
