/*
 * The component wraps the framework's component and passes most calls through unchanged. It adds
 * three things. Each block first goes to the processor together with whether the transport plays.
 * Stopping and activation are reported to the processor. Connections to an edit controller are
 * delayed while the plug-in is active. connect and disconnect only record the wanted peer.
 * joinWhileNoBlockRuns moves the framework's connection to that peer, and it runs on the first
 * connection, while inactive, and at each setActive and terminate. All of this shares state under
 * the connecting mutex.
 */
#include "vst3/plugin/Vst3Component.h"

#include "processor/BrennikProcessor.h"

#include <cstring>

namespace vesk
{
using namespace Steinberg;

// Each interface is asked of the framework once. A null member means the framework lacks that
// interface, and queryInterface then declines it.
Vst3Component::Vst3Component (FUnknown& f, BrennikProcessor& p)
    : ForwardedUnitInfo (ask<Vst::IUnitInfo> (f))
    , framework (&f)
    , component (ask<Vst::IComponent> (f))
    , audio (ask<Vst::IAudioProcessor> (f))
    , point (ask<Vst::IConnectionPoint> (f))
    , requirements (ask<Vst::IProcessContextRequirements> (f))
    , processor (p)
{
}

Vst3Component::~Vst3Component() = default;

tresult PLUGIN_API Vst3Component::queryInterface (const TUID iid, void** obj)
{
    // All three base identities map to the IComponent face, so the host gets the same pointer back
    // whichever of them it asks for.
    if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, IPluginBase::iid) ||
        FUnknownPrivate::iidEqual (iid, Vst::IComponent::iid))
        return answerWith (static_cast<Vst::IComponent*> (this), component != nullptr, obj);
    if (FUnknownPrivate::iidEqual (iid, Vst::IAudioProcessor::iid))
        return answerWith (static_cast<Vst::IAudioProcessor*> (this), audio != nullptr, obj);
    if (FUnknownPrivate::iidEqual (iid, Vst::IUnitInfo::iid))
        return answerWith (static_cast<Vst::IUnitInfo*> (this), hasUnitInfo(), obj);
    if (FUnknownPrivate::iidEqual (iid, Vst::IConnectionPoint::iid))
        return answerWith (static_cast<Vst::IConnectionPoint*> (this), point != nullptr, obj);
    if (FUnknownPrivate::iidEqual (iid, Vst::IProcessContextRequirements::iid))
        return answerWith (static_cast<Vst::IProcessContextRequirements*> (this), requirements != nullptr, obj);
    // The framework's own interfaces, which its edit controller asks the component for as the two connect.
    return framework->queryInterface (iid, obj);
}

uint32 PLUGIN_API Vst3Component::addRef()
{
    // references starts at 1, so the creator's reference needs no extra addRef.
    return ++references;
}

uint32 PLUGIN_API Vst3Component::release()
{
    const auto left = --references;
    // Only the release that brings the count to zero deletes, and it returns 0 after the object is
    // gone.
    if (left == 0)
        delete this;
    return left;
}

tresult PLUGIN_API Vst3Component::initialize (FUnknown* context)
{
    return component->initialize (context);
}

tresult PLUGIN_API Vst3Component::terminate()
{
    {
        const std::lock_guard<std::mutex> guard (connecting);
        active = false;
        // active is cleared first, so a pending controller is taken up under the same lock before
        // the framework tears down.
        joinWhileNoBlockRuns();
    }
    return component->terminate();
}

tresult PLUGIN_API Vst3Component::getControllerClassId (TUID classId)
{
    return component->getControllerClassId (classId);
}

tresult PLUGIN_API Vst3Component::setIoMode (Vst::IoMode mode)
{
    return component->setIoMode (mode);
}

int32 PLUGIN_API Vst3Component::getBusCount (Vst::MediaType type, Vst::BusDirection dir)
{
    return component->getBusCount (type, dir);
}

tresult PLUGIN_API Vst3Component::getBusInfo (Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                              Vst::BusInfo& bus)
{
    return component->getBusInfo (type, dir, index, bus);
}

tresult PLUGIN_API Vst3Component::getRoutingInfo (Vst::RoutingInfo& inInfo, Vst::RoutingInfo& outInfo)
{
    return component->getRoutingInfo (inInfo, outInfo);
}

tresult PLUGIN_API Vst3Component::activateBus (Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool state)
{
    return component->activateBus (type, dir, index, state);
}

tresult PLUGIN_API Vst3Component::setActive (TBool state)
{
    const std::lock_guard<std::mutex> guard (connecting);
    // Any pending connection is joined before active changes. Only then are the processor and the
    // framework told, so both see the new controller from the first block after activation.
    joinWhileNoBlockRuns();
    active = state != 0;
    processor.vst3().activated (active);
    return component->setActive (state);
}

tresult PLUGIN_API Vst3Component::setState (IBStream* state)
{
    return component->setState (state);
}

tresult PLUGIN_API Vst3Component::getState (IBStream* state)
{
    return component->getState (state);
}

tresult PLUGIN_API Vst3Component::setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns,
                                                      Vst::SpeakerArrangement* outputs, int32 numOuts)
{
    return audio->setBusArrangements (inputs, numIns, outputs, numOuts);
}

tresult PLUGIN_API Vst3Component::getBusArrangement (Vst::BusDirection dir, int32 index,
                                                     Vst::SpeakerArrangement& arrangement)
{
    return audio->getBusArrangement (dir, index, arrangement);
}

tresult PLUGIN_API Vst3Component::canProcessSampleSize (int32 symbolicSampleSize)
{
    return audio->canProcessSampleSize (symbolicSampleSize);
}

uint32 PLUGIN_API Vst3Component::getLatencySamples()
{
    return audio->getLatencySamples();
}

tresult PLUGIN_API Vst3Component::setupProcessing (Vst::ProcessSetup& setup)
{
    return audio->setupProcessing (setup);
}

tresult PLUGIN_API Vst3Component::setProcessing (TBool state)
{
    // The processor hears of the stop before the framework's setProcessing runs. Starting is
    // passed through with no notice.
    if (state == 0)
        processor.vst3().blocksStop();
    return audio->setProcessing (state);
}

tresult PLUGIN_API Vst3Component::process (Vst::ProcessData& data)
{
    // A block without a process context counts as not playing.
    const bool playing =
        data.processContext != nullptr && (data.processContext->state & Vst::ProcessContext::kPlaying) != 0;
    // This must come before the framework's process: a program picked in the block's input queue
    // is applied before that block's own parameter values.
    processor.blockArrives (data.inputParameterChanges, playing);
    return audio->process (data);
}

uint32 PLUGIN_API Vst3Component::getTailSamples()
{
    return audio->getTailSamples();
}

tresult PLUGIN_API Vst3Component::connect (Vst::IConnectionPoint* other)
{
    const std::lock_guard<std::mutex> guard (connecting);
    if (other != nullptr && other != wanted.get())
    {
        wanted = other;
        // A held introduction belongs to the controller that was wanted before, so it is dropped.
        // A repeat connect of the same peer keeps it.
        introduction = nullptr;
    }
    // The first connection sets what no block has read yet, as the framework's own would.
    if (!active || joined == nullptr)
        joinWhileNoBlockRuns();
    // This returns true even when the join is put off or the framework refuses it. For example,
    // while active and joined to A, a connect to B only records B; B is connected at the next
    // setActive or terminate.
    return kResultTrue;
}

tresult PLUGIN_API Vst3Component::disconnect (Vst::IConnectionPoint* other)
{
    const std::lock_guard<std::mutex> guard (connecting);
    // A disconnect naming some peer other than the wanted one changes nothing. A null peer clears
    // whatever is wanted.
    if (other == nullptr || other == wanted.get())
    {
        wanted = nullptr;
        introduction = nullptr;
    }
    if (!active)
        joinWhileNoBlockRuns();
    return kResultTrue;
}

void Vst3Component::joinWhileNoBlockRuns()
{
    // When joined already equals wanted there is nothing to do, and a held introduction is kept
    // for a later join.
    if (joined == wanted)
        return;
    if (joined != nullptr)
        point->disconnect (joined);
    joined = nullptr;
    // joined is set only when the framework accepts the connection. After a refusal joined stays
    // null, and the next connect tries again even while active.
    if (wanted != nullptr && point->connect (wanted) == kResultTrue)
    {
        joined = wanted;
        // The introduction goes only to the peer it came with, after the framework connects it,
        // and it is dropped on every path past the early return.
        if (introduction != nullptr)
            point->notify (introduction);
    }
    introduction = nullptr;
}

// A controller connected through the host's proxies introduces itself by a message, which the framework's component
// takes only while it holds no controller: one that comes while blocks run waits with its connection (and goes with
// it: the message names the controller by address).
tresult PLUGIN_API Vst3Component::notify (Vst::IMessage* message)
{
    {
        const std::lock_guard<std::mutex> guard (connecting);
        // The message is held only while it waits for a pending peer during activity. Any other
        // message, or one received when nothing waits, goes straight to the framework.
        if (message != nullptr && active && joined != wanted && wanted != nullptr &&
            std::strcmp (message->getMessageID(), "JuceVST3EditController") == 0)
        {
            introduction = message;
            return kResultTrue;
        }
    }
    // The lock is released before forwarding, so the framework's notify never runs under
    // connecting.
    return point->notify (message);
}

uint32 PLUGIN_API Vst3Component::getProcessContextRequirements()
{
    return requirements->getProcessContextRequirements();
}
} // namespace vesk
