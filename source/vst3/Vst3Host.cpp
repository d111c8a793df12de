#include "vst3/Vst3Host.h"

#include "vst3/Vst3Controller.h"
#include "vst3/Vst3SdkEditController.h"

namespace vesk
{
Vst3Host::Vst3Host (juce::AudioProcessor& p)
    : processor (p)
{
    connectedOnThisThread();
}

void Vst3Host::connectedOnThisThread() noexcept
{
    uiThread.store (juce::Thread::getCurrentThreadId());
}

bool Vst3Host::onUiThread() const noexcept
{
    return uiThread.load() == juce::Thread::getCurrentThreadId();
}

void Vst3Host::hostIs (Steinberg::FUnknown* context)
{
    neverAskToReadEveryValue.store (HostFamily::of (context).neverAskToReadEveryValue());
}

void Vst3Host::guardHandler()
{
    if (!neverAskToReadEveryValue.load() || !onUiThread())
        return;
    auto* controller = static_cast<Steinberg::Vst::EditController*> (Vst3Controller (processor).get());
    if (controller == nullptr)
        return;
    auto* handler = controller->getComponentHandler();
    if (handler == nullptr || handler == link->inPlace.load())
        return;

    // The controller becomes its only owner.
    auto* standIn = new ReReadsAsReports (*handler, link);
    link->inPlace.store (static_cast<Steinberg::Vst::IComponentHandler*> (standIn));
    controller->setComponentHandler (standIn);
    standIn->release();
}

void Vst3Host::controllerTakesProgram (int program)
{
    Vst3Controller (processor).takeEveryValue (program);
}

void Vst3Host::tellProgramPicked()
{
    if (!onUiThread())
    {
        reportWithNextBlock();
        return;
    }
    guardHandler();
    Vst3Controller (processor).askHostToReadEveryValue();
}
} // namespace vesk
