#include "vst3/Vst3Host.h"

#include "vst3/Vst3Controller.h"
#include "vst3/Vst3SdkEditController.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant",
                                     "-Wold-style-cast", "-Wunused-parameter", "-Wextra-semi", "-Wsign-conversion",
                                     "-Wcast-align", "-Wconversion", "-Wfloat-equal", "-Wpedantic")
#include <pluginterfaces/vst/ivstunits.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace vesk
{
namespace
{
// The wrapper's program list, which it names after its program parameter ('prst').
constexpr Steinberg::Vst::ProgramListID programListId = 0x70727374;

ControllerLink::Options withUiThread (ControllerLink::Options options,
                                      const std::atomic<juce::Thread::ThreadID>& uiThread) noexcept
{
    options.uiThread = &uiThread;
    return options;
}
} // namespace

Vst3Host::Vst3Host (juce::AudioProcessor& p, const ControllerLink::Options& linkOptions)
    : processor (p)
    , count (p.getParameters().size())
    , controllerLink (p.wrapperType == juce::AudioProcessor::wrapperType_VST3
                          ? ControllerLink::make (p, withUiThread (linkOptions, uiThread))
                          : nullptr)
    , reportDue ((size_t)((count + 63) / 64))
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
    const auto family = HostFamily::of (context);
    neverAskToReadEveryValue.store (family.neverAskToReadEveryValue());
    sendsWhatItSet.store (family.keepsNoReports());
    if (controllerLink != nullptr)
    {
        controllerLink->tellWhenHandedBack (family.keepsNoReports());
        controllerLink->answerTakenStates (family.neverAskToReadEveryValue());
        controllerLink->offerProgramForAutomation (!family.automatesNoPrograms());
    }
}

void Vst3Host::hostCalls (int currentProgram, int numPrograms)
{
    if (controllerLink == nullptr || !controllerLink->install (currentProgram, numPrograms))
        return;
    if (controllerLink->fitProgramList (numPrograms))
        programListChanged.store (true);
    controllerLink->takeBlockChanges();
}

void Vst3Host::guardHandler()
{
    if (!neverAskToReadEveryValue.load() || !onUiThread())
        return;
    auto* controller = static_cast<Steinberg::Vst::EditController*> (Vst3Controller (processor).get());
    if (controller == nullptr)
        return;
    auto* handler = controller->getComponentHandler();
    if (handler == nullptr || handler == handlerLink->inPlace.load())
        return;

    // The controller becomes its only owner.
    auto* standIn = new ReReadsAsReports (*handler, handlerLink);
    handlerLink->inPlace.store (static_cast<Steinberg::Vst::IComponentHandler*> (standIn));
    controller->setComponentHandler (standIn);
    standIn->release();
}

void Vst3Host::controllerTakesEveryValue (int program)
{
    if (controllerLink != nullptr && controllerLink->controller() != nullptr)
        controllerLink->takeEveryValue (program);
    else
        Vst3Controller (processor).takeEveryValue (program);
}

void Vst3Host::tellProgramPicked (const std::vector<std::uint8_t>& changed)
{
    if (tellsEditsRightThere())
    {
        controllerLink->tellHostEach (changed);
        return;
    }
    if (!onUiThread() || neverAskToReadEveryValue.load())
    {
        reportWithNextBlock (changed);
        return;
    }
    guardHandler();
    if (!ControllerLink::hostPicksOnThisThread())
        announceProgramList();
    // JUCE's hosting is told value by value a program it picked itself (HostFamily::keepsNoReports); one picked
    // elsewhere, in the editor, it reads with every value.
    if (sendsWhatItSet.load() && ControllerLink::hostPicksOnThisThread() && controllerLink != nullptr &&
        controllerLink->controller() != nullptr)
    {
        controllerLink->tellHostEach (changed);
        return;
    }
    Vst3Controller (processor).askHostToReadEveryValue();
}

bool Vst3Host::tellsEditsRightThere() const noexcept
{
    return neverAskToReadEveryValue.load() && !active.load() && onUiThread() && controllerLink != nullptr &&
           controllerLink->controller() != nullptr;
}

void Vst3Host::tellProgramListChanged()
{
    if (onUiThread() && !ControllerLink::hostPicksOnThisThread())
        announceProgramList();
}

void Vst3Host::announceProgramList()
{
    if (!programListChanged.exchange (false))
        return;
    auto* controller = static_cast<Steinberg::Vst::EditController*> (Vst3Controller (processor).get());
    auto* handler = controller != nullptr ? controller->getComponentHandler() : nullptr;
    Steinberg::Vst::IUnitHandler* units = nullptr;
    if (handler == nullptr ||
        handler->queryInterface (Steinberg::Vst::IUnitHandler_iid, reinterpret_cast<void**> (&units)) !=
            Steinberg::kResultOk ||
        units == nullptr)
        return;
    units->notifyProgramListChange (programListId, -1);
    units->release();
}

void Vst3Host::reportWithNextBlock (const std::vector<std::uint8_t>& changed) noexcept
{
    for (size_t i = 0; i < changed.size() && i < (size_t)count; ++i)
        if (changed[i] != 0)
            reportDue[i / 64].fetch_or (std::uint64_t{1} << (i % 64));
}
} // namespace vesk
