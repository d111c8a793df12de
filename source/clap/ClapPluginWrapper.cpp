/*
 * Adapts a JUCE AudioProcessor to the CLAP plug-in ABI: the constructor fills the plugin struct
 * with static entry points, and each one recovers the instance from pluginData and forwards to a
 * member. Init creates the processor, builds a table of stable parameter ids and picks how the
 * framework's message loop gets turns: host timer ticks, host descriptor watching, or a watcher of
 * its own that requests main-thread callbacks. Process cuts the host's block into slices no longer
 * than promised, turns host events into parameter changes or MIDI, and renders into a stereo
 * buffer. Parameter changes coming from the processor are flagged in per-parameter atomic bits and
 * reach the host as output events of the next process or flush call. Main-thread turns dispatch
 * framework messages, then report state, parameter-text and latency changes and pending values to
 * the host.
 */
#include "clap/ClapPluginWrapper.h"

#include "clap/ClapNoteTranslator.h"
#include "clap/ClapPresetLoad.h"
#include "processor/BrennikProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace juce
{
// The Linux message loop's own dispatcher (juce_events); a plug-in without a run loop of its own
// calls it from the host's timer.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vesk
{
namespace
{
// Period asked of the host timer; each tick runs one main-thread turn, so with timer turns a
// framework message waits about this long at most.
constexpr std::uint32_t messageTimerPeriodMs = 20;
// Upper bound for dispatchFrameworkMessages; messages left over wait for the next turn.
constexpr int maxMessagesPerTimerTick = 256;
// Reserved in midiBuffer at activation, so a block's MIDI up to this many bytes fits without
// growing the buffer on the audio thread.
constexpr int midiBufferBytes = 16384;

void copyString (char* destination, std::size_t capacity, const juce::String& text) noexcept
{
    if (destination == nullptr || capacity == 0)
        return;

    // copyToUTF8 counts the terminator within capacity, so longer text is cut short and the result
    // stays terminated.
    text.copyToUTF8 (destination, capacity);
}

// The VST3 deliverable's id for the same parameter (the framework's hash of the string id, with
// the sign bit cleared), so automation keeps its target when a project moves between formats.
clap::Id hashParameterId (const juce::String& id) noexcept
{
    // The mask keeps every id within the 31-bit range that the clash resolution in
    // buildParameterTable also wraps within.
    return (clap::Id)id.hashCode() & 0x7fffffffu;
}

bool isStepped (juce::AudioProcessorParameter& parameter)
{
    // Parameters matched here are exchanged with the host in plain integer units with integer
    // bounds, not as 0..1 values.
    return parameter.isBoolean() || parameter.isDiscrete() ||
           dynamic_cast<juce::AudioParameterInt*> (&parameter) != nullptr;
}

// A host call's body: an exception never goes back into the host, it reads as a failed call.
template <typename Body> bool failedOnThrow (Body&& body) noexcept
{
    try
    {
        // Only a bool result passes through; any exception, of any type, becomes false.
        return body();
    }
    catch (...)
    {
        return false;
    }
}

} // namespace

//==============================================================================
const clap::PluginAudioPorts ClapPluginWrapper::audioPortsExtension{&audioPortsCount, &audioPortsGet};
const clap::PluginNotePorts ClapPluginWrapper::notePortsExtension{&notePortsCount, &notePortsGet};
const clap::PluginParams ClapPluginWrapper::paramsExtension{&paramsCount,       &paramsGetInfo,     &paramsGetValue,
                                                            &paramsValueToText, &paramsTextToValue, &paramsFlush};
const clap::PluginState ClapPluginWrapper::stateExtension{&stateSave, &stateLoad};
const clap::PluginLatency ClapPluginWrapper::latencyExtension{&latencyGet};
const clap::PluginTail ClapPluginWrapper::tailExtension{&tailGet};
const clap::PluginGui ClapPluginWrapper::guiExtension{
    &guiIsApiSupported, &guiGetPreferredApi, &guiCreate,         &guiDestroy,    &guiSetScale,
    &guiGetSize,        &guiCanResize,       &guiGetResizeHints, &guiAdjustSize, &guiSetSize,
    &guiSetParent,      &guiSetTransient,    &guiSuggestTitle,   &guiShow,       &guiHide,
};
const clap::PluginTimerSupport ClapPluginWrapper::timerSupportExtension{&timerOnTimer};
const clap::PluginPosixFdSupport ClapPluginWrapper::posixFdSupportExtension{&posixFdOnFd};
const clap::PluginPresetLoad ClapPluginWrapper::presetLoadExtension{&presetLoadFromLocation};

ClapPluginWrapper::ClapPluginWrapper (const clap::Host& h, const clap::PluginDescriptor& descriptor)
    : host (h)
{
    // pluginData points back to this object, which is how from() finds the instance for every
    // static entry point.
    plugin.desc = &descriptor;
    plugin.pluginData = this;
    plugin.init = &clapInit;
    plugin.destroy = &clapDestroy;
    plugin.activate = &clapActivate;
    plugin.deactivate = &clapDeactivate;
    plugin.startProcessing = &clapStartProcessing;
    plugin.stopProcessing = &clapStopProcessing;
    plugin.reset = &clapReset;
    plugin.process = &clapProcess;
    plugin.getExtension = &clapGetExtension;
    plugin.onMainThread = &clapOnMainThread;
}

ClapPluginWrapper::~ClapPluginWrapper()
{
    // The watcher asks for this instance's turns: it stops first.
    messageLoopWatcher.reset();

    // timerId stays invalid when the host lacks timer support or refused registration, so only a
    // timer actually registered is released.
    if (hostTimerSupport != nullptr && timerId != clap::invalidId && hostTimerSupport->unregisterTimer != nullptr)
        hostTimerSupport->unregisterTimer (&host, timerId);

    if (listeningToEventLoop)
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);

    // hostFds holds exactly the descriptors syncHostFds registered, so this releases them all and
    // nothing else.
    if (listeningToFds)
        for (const auto fd : hostFds)
            hostPosixFdSupport->unregisterFd (&host, fd);

    if (editor != nullptr)
    {
        // Detached first, so no component callback reaches this wrapper while the editor is torn
        // down.
        editor->removeComponentListener (this);
        editor.reset();
    }

    if (processor != nullptr)
    {
        // releaseResources pairs with the prepareToPlay of an activation still in effect; an
        // inactive processor was already released by deactivate.
        if (active.load())
            processor->releaseResources();

        processor->removeListener (this);
        // The play head is a member of this object and would dangle once it is destroyed.
        processor->setPlayHead (nullptr);
        processor.reset();
    }
}

ClapPluginWrapper* ClapPluginWrapper::from (const clap::Plugin* p) noexcept
{
    return p != nullptr ? static_cast<ClapPluginWrapper*> (p->pluginData) : nullptr;
}

//============================================================================== lifecycle
bool ClapPluginWrapper::clapInit (const clap::Plugin* p)
{
    auto* self = from (p);

    // A second init is refused, and so is an instance that from() cannot recover.
    if (self == nullptr || self->initialised)
        return false;

    try
    {
        return self->initialise();
    }
    catch (...)
    {
        // A throw can leave the processor half set up; dropping it turns every later entry point
        // that checks processor into a no-op or a failure.
        self->processor.reset();
        return false;
    }
}

bool ClapPluginWrapper::initialise()
{
    // The host's main thread calls init; the framework's message thread is the host's main thread.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    // Kept so later calls can tell whether they arrive on this thread.
    mainThread = juce::Thread::getCurrentThreadId();

    auto hostExtension = [this] (const char* id) -> const void*
    { return host.getExtension != nullptr ? host.getExtension (&host, id) : nullptr; };

    hostParams = static_cast<const clap::HostParams*> (hostExtension (clap::extParams));
    hostState = static_cast<const clap::HostState*> (hostExtension (clap::extState));
    hostGui = static_cast<const clap::HostGui*> (hostExtension (clap::extGui));
    hostTimerSupport = static_cast<const clap::HostTimerSupport*> (hostExtension (clap::extTimerSupport));
    hostPosixFdSupport = static_cast<const clap::HostPosixFdSupport*> (hostExtension (clap::extPosixFdSupport));
    hostPresetLoad = static_cast<const clap::HostPresetLoad*> (hostExtension (clap::extPresetLoad));
    // The compatibility id is tried only when the host does not offer the preset-load extension
    // under its main id.
    if (hostPresetLoad == nullptr)
        hostPresetLoad = static_cast<const clap::HostPresetLoad*> (hostExtension (clap::extPresetLoadCompat));

    processor.reset (createPluginFilter());

    if (processor == nullptr)
        return false;

    processor->setPlayHead (&playHead);
    // Gives the processor a rate and a block size before activate supplies the host's own.
    processor->setRateAndBufferSizeDetails (sampleRate, 512);
    // The table and its pending bits must exist before addListener, since listener callbacks index
    // pendingParameters.
    buildParameterTable();
    processor->addListener (this);

    // A failed registration sets timerId back to invalid, so hostGivesTimerTurns becomes false and
    // the destructor skips unregistering.
    if (hostTimerSupport != nullptr && hostTimerSupport->registerTimer != nullptr)
        if (!hostTimerSupport->registerTimer (&host, messageTimerPeriodMs, &timerId))
            timerId = clap::invalidId;

    hostGivesTimerTurns = timerId != clap::invalidId;
    // Both functions must exist, because syncHostFds and the destructor call them without checking
    // again.
    listeningToFds = hostPosixFdSupport != nullptr && hostPosixFdSupport->registerFd != nullptr &&
                     hostPosixFdSupport->unregisterFd != nullptr;

    // Without either, the plug-in watches the framework's descriptors itself and asks for a callback on the
    // main thread whenever they have data: a message posted from any thread, a framework timer due, X11 input.
    if (!hostGivesTimerTurns && !listeningToFds)
    {
        // The watcher calls requestMainThreadTurn when it sees activity; the host's callback then
        // runs clapOnMainThread, which reports the turn back.
        messageLoopWatcher = std::make_unique<ClapMessageLoopWatcher> ([this] { requestMainThreadTurn(); });

        // A watcher that cannot watch is dropped; without it and without host descriptors no
        // event-loop listener is registered below.
        if (!messageLoopWatcher->isWatching())
            messageLoopWatcher.reset();
    }

    if (listeningToFds || messageLoopWatcher != nullptr)
    {
        // As a listener, this object hears through fdCallbacksChanged whenever the framework's
        // descriptor set changes; syncHostFds then registers the current set with the host.
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
        listeningToEventLoop = true;
        syncHostFds();
    }

    initialised = true;
    return true;
}

// Entries follow the processor's parameter order, so an entry's index equals the parameter index
// that listener callbacks pass to markPending.
void ClapPluginWrapper::buildParameterTable()
{
    const auto& all = processor->getParameters();
    parameters.clear();
    parameters.reserve ((std::size_t)all.size());
    parameterIndexById.clear();

    for (int i = 0; i < all.size(); ++i)
    {
        auto* param = all.getUnchecked (i);
        Parameter entry;
        entry.parameter = param;

        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param);
        // A parameter without a string id falls back to its index as its id.
        entry.id = withId != nullptr ? hashParameterId (withId->paramID) : (clap::Id)i;

        // Resolve the (unlikely) clash of two hashes deterministically, in parameter order.
        auto taken = [this] (clap::Id id) {
            return std::any_of (parameters.begin(), parameters.end(), [id] (const Parameter& e) { return e.id == id; });
        };

        // Linear probing in parameter order: if id 41 is taken, 42 is tried next, then 43,
        // wrapping within 31 bits. Each probe scans all earlier entries.
        while (taken (entry.id))
            entry.id = (entry.id + 1) & 0x7fffffffu;

        // Only ranged, stepped parameters get bounds in plain units, for example an int parameter
        // from 1 to 16 gets 1 and 16. Every other parameter keeps the entry's default bounds and
        // is exchanged as its normalised value.
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param); ranged != nullptr && isStepped (*param))
        {
            const auto& range = ranged->getNormalisableRange();
            entry.stepped = true;
            entry.minValue = std::round ((double)range.start);
            entry.maxValue = std::round ((double)range.end);
        }

        parameters.push_back (entry);
        parameterIndexById.emplace_back (entry.id, i);
    }

    // Pairs sort by id and then by index, which is the order findParameter's binary search needs.
    std::sort (parameterIndexById.begin(), parameterIndexById.end());
    // One atomic byte of pending bits per parameter, all zeroed here before any listener can mark
    // one.
    pendingParameters = std::make_unique<std::atomic<std::uint8_t>[]> (parameters.size());

    for (std::size_t i = 0; i < parameters.size(); ++i)
        pendingParameters[i].store (0);
}

void ClapPluginWrapper::clapDestroy (const clap::Plugin* p)
{
    // The host ends the instance here; the destructor releases host registrations, the editor and
    // the processor.
    delete from (p);
}

bool ClapPluginWrapper::clapActivate (const clap::Plugin* p, double rate, std::uint32_t, std::uint32_t maxFrames)
{
    auto* self = from (p);

    // Rejects a second activation, a non-finite or non-positive rate, and a maximum of zero or
    // more than 2^24 frames. The host's minimum frame count is not used.
    if (self == nullptr || self->processor == nullptr || self->active.load() || !std::isfinite (rate) || rate <= 0.0 ||
        maxFrames == 0 || maxFrames > (1u << 24))
        return false;

    try
    {
        self->sampleRate = rate;
        self->maxFramesCount = maxFrames;
        // Two channels sized for the largest promised block; process never renders a slice longer
        // than maxFramesCount.
        self->renderBuffer.setSize (2, (int)maxFrames);
        self->midiBuffer.ensureSize (midiBufferBytes);
        self->processor->setRateAndBufferSizeDetails (rate, (int)maxFrames);
        self->processor->prepareToPlay (rate, (int)maxFrames);
    }
    catch (...)
    {
        return false;
    }

    // active is set only once prepareToPlay has returned, so process and the destructor only ever
    // see a prepared processor.
    self->active.store (true);
    return true;
}

void ClapPluginWrapper::clapDeactivate (const clap::Plugin* p)
{
    auto* self = from (p);

    if (self == nullptr || self->processor == nullptr || !self->active.load())
        return;

    // Processing is cleared before active, so no state is left that says processing while
    // inactive.
    self->processing.store (false);
    self->active.store (false);
    self->processor->releaseResources();
    // The host's events while deactivated are lost, note-offs and pedal included: nothing may go on
    // sounding or stay held once it activates the plug-in again.
    self->processor->reset();
}

bool ClapPluginWrapper::clapStartProcessing (const clap::Plugin* p)
{
    auto* self = from (p);

    // Processing can only start on an active instance; clapDeactivate clears it again.
    if (self == nullptr || !self->active.load())
        return false;

    self->processing.store (true);
    return true;
}

// As a VST3 host switching processing off: the notes that end while the plug-in does not process never reach
// it, so it starts again from silence with the pedal up.
void ClapPluginWrapper::clapStopProcessing (const clap::Plugin* p)
{
    auto* self = from (p);
    if (self == nullptr)
        return;
    self->processing.store (false);
    if (self->processor != nullptr)
        self->processor->reset();
}

void ClapPluginWrapper::clapReset (const clap::Plugin* p)
{
    // Clears the processor's sounding state without deactivating it.
    if (auto* self = from (p); self != nullptr && self->processor != nullptr)
        self->processor->reset();
}

const void* ClapPluginWrapper::clapGetExtension (const clap::Plugin* p, const char* id)
{
    if (from (p) == nullptr || id == nullptr)
        return nullptr;

    // Returns pointers to static members, which stay valid for as long as the library is loaded;
    // both preset-load ids map to the same struct.
    const std::pair<const char*, const void*> extensions[] = {
        {clap::extAudioPorts, &audioPortsExtension},
        {clap::extNotePorts, &notePortsExtension},
        {clap::extParams, &paramsExtension},
        {clap::extState, &stateExtension},
        {clap::extLatency, &latencyExtension},
        {clap::extTail, &tailExtension},
        {clap::extGui, &guiExtension},
        {clap::extTimerSupport, &timerSupportExtension},
        {clap::extPosixFdSupport, &posixFdSupportExtension},
        {clap::extPresetLoad, &presetLoadExtension},
        {clap::extPresetLoadCompat, &presetLoadExtension},
    };

    for (const auto& [name, extension] : extensions)
        if (std::strcmp (name, id) == 0)
            return extension;

    return nullptr;
}

bool ClapPluginWrapper::presetLoadFromLocation (const clap::Plugin* p, std::uint32_t locationKind, const char* location,
                                                const char* loadKey)
{
    auto* self = from (p);
    // Preset loading works only with a BrennikProcessor; with any other processor the call fails
    // and the host is not told.
    auto* brennik = self != nullptr ? dynamic_cast<BrennikProcessor*> (self->processor.get()) : nullptr;
    if (brennik == nullptr)
        return false;

    juce::String failure;
    bool loaded = false;
    try
    {
        loaded = ClapPresetLoad::fromLocation (*brennik, locationKind, location, loadKey, failure);
    }
    catch (...)
    {
        // A throw counts as a failed load with a general message, which the host receives through
        // onError.
        failure = "Brennik could not load the preset.";
    }

    if (const auto* hostLoad = self->hostPresetLoad)
    {
        // The host hears either loaded or onError, each with the same location and key it passed
        // in; the error code passed is always 0.
        if (loaded && hostLoad->loaded != nullptr)
            hostLoad->loaded (&self->host, locationKind, location, loadKey);
        else if (!loaded && hostLoad->onError != nullptr)
            hostLoad->onError (&self->host, locationKind, location, loadKey, 0, failure.toRawUTF8());
    }
    return loaded;
}

void ClapPluginWrapper::clapOnMainThread (const clap::Plugin* p)
{
    auto* self = from (p);

    if (self == nullptr || self->processor == nullptr)
        return;

    // Cleared before the turn, so a turn requested while this one runs asks the host again rather
    // than being lost.
    self->mainThreadTurnRequested.store (false);
    self->runMainThreadTurn();

    if (self->messageLoopWatcher != nullptr)
        self->messageLoopWatcher->turnTaken();
}

//============================================================================== audio
clap::ProcessStatus ClapPluginWrapper::clapProcess (const clap::Plugin* p, const clap::Process* data)
{
    auto* self = from (p);

    // Outside an activation nothing is prepared to render, so the block is reported as an error.
    if (self == nullptr || data == nullptr || self->processor == nullptr || !self->active.load())
        return clap::processError;

    return self->process (*data);
}

clap::ProcessStatus ClapPluginWrapper::process (const clap::Process& data) noexcept
{
    // Recorded so markPending can tell when a change comes from inside processing, whose output
    // events carry it anyway.
    audioThread.store (juce::Thread::getCurrentThreadId());
    playHead.update (data.transport);

    const auto* in = data.inEvents;
    // A missing event list, or one without size or get, counts as zero events.
    const std::uint32_t numEvents = in != nullptr && in->size != nullptr && in->get != nullptr ? in->size (in) : 0;
    std::uint32_t nextEvent = 0;

    const auto totalFrames = data.framesCount;
    // Only the first output port is written.
    auto* output = data.audioOutputsCount > 0 && data.audioOutputs != nullptr ? data.audioOutputs : nullptr;

    // A block longer than promised at activation is rendered in slices of the promised size.
    for (std::uint32_t offset = 0; offset < totalFrames;)
    {
        // With maxFramesCount 512 and a 1200-frame block, the slices are 0..512, 512..1024 and
        // 1024..1200.
        const auto frames = std::min (maxFramesCount, totalFrames - offset);
        const auto end = offset + frames;
        midiBuffer.clear();

        while (nextEvent < numEvents)
        {
            const auto* event = in->get (in, nextEvent);

            // Events are consumed in order until one falls at or after the slice end; in the last
            // slice every remaining event is taken, even one timed past the block.
            if (event != nullptr && event->time >= end && end < totalFrames)
                break;

            if (event != nullptr)
            {
                // Times are made relative to the slice and kept inside it: at offset 512 with 512
                // frames, time 600 gives 88, time 1100 gives 511, and a time before the offset
                // gives 0.
                const auto position = event->time > offset ? std::min (event->time - offset, frames - 1) : 0u;
                handleEvent (*event, (int)position);
            }

            ++nextEvent;
        }

        // Wraps renderBuffer's channel pointers without copying, limited to this slice's frames.
        juce::AudioBuffer<float> block (renderBuffer.getArrayOfWritePointers(), 2, (int)frames);

        // A suspended processor is not called, and the slice is rendered as silence.
        if (processor->isSuspended())
            block.clear();
        else
            processor->processBlock (block, midiBuffer);

        if (output != nullptr && output->data32 != nullptr)
        {
            for (std::uint32_t ch = 0; ch < output->channelCount; ++ch)
            {
                if (auto* dest = output->data32[ch])
                {
                    // The first two host channels get the rendered stereo; any further channels
                    // are zeroed, always at this slice's offset.
                    if (ch < 2)
                        std::memcpy (dest + offset, block.getReadPointer ((int)ch), frames * sizeof (float));
                    else
                        std::memset (dest + offset, 0, frames * sizeof (float));
                }
            }

            // Tells the host that no output channel holds a constant value.
            output->constantMask = 0;
        }

        offset = end;
    }

    // Events of an empty block still reach the parameters.
    for (; nextEvent < numEvents; ++nextEvent)
        if (const auto* event = in->get (in, nextEvent); event != nullptr && event->type == clap::eventParamValue)
            handleEvent (*event, 0);

    // Changes flagged during this block, including those from the events above, leave as this
    // block's output events.
    sendPendingParameterEvents (data.outEvents);
    return clap::processContinue;
}

void ClapPluginWrapper::handleEvent (const clap::EventHeader& event, int position) noexcept
{
    // Parameter events take effect at once, not at their sample position; the size check guards
    // the cast. Every other event goes to the note translator at the given position.
    if (event.spaceId == clap::coreEventSpaceId && event.type == clap::eventParamValue &&
        event.size >= sizeof (clap::EventParamValue))
        applyParameterEvent (reinterpret_cast<const clap::EventParamValue&> (event));
    else
        ClapNoteTranslator::addToMidi (event, position, midiBuffer);
}

//============================================================================== parameters
const ClapPluginWrapper::Parameter* ClapPluginWrapper::findParameter (clap::Id id) const noexcept
{
    // Pairing the id with index 0 finds the first pair with that id, since indices are never
    // negative.
    const auto it = std::lower_bound (parameterIndexById.begin(), parameterIndexById.end(), std::make_pair (id, 0));

    if (it == parameterIndexById.end() || it->first != id)
        return nullptr;

    // Entries are never added after the table is built, so the pointer stays valid.
    return &parameters[(std::size_t)it->second];
}

double ClapPluginWrapper::toClapValue (const Parameter& entry, float normalised) const noexcept
{
    if (!entry.stepped)
        return (double)normalised;

    auto& ranged = static_cast<juce::RangedAudioParameter&> (*entry.parameter);
    // For an int parameter from 0 to 10, normalised 0.5 converts to 5.0; rounding keeps the
    // reported value on a step.
    return std::round ((double)ranged.convertFrom0to1 (normalised));
}

float ClapPluginWrapper::toNormalised (const Parameter& entry, double value) const noexcept
{
    if (!entry.stepped)
        return (float)juce::jlimit (0.0, 1.0, value);

    auto& ranged = static_cast<juce::RangedAudioParameter&> (*entry.parameter);
    // For the same 0 to 10 parameter, 12.4 rounds to 12, is clamped to 10 and normalises to 1.0;
    // continuous values are only clamped to 0..1.
    return ranged.convertTo0to1 ((float)juce::jlimit (entry.minValue, entry.maxValue, std::round (value)));
}

void ClapPluginWrapper::applyParameterEvent (const clap::EventParamValue& event) noexcept
{
    // Infinite and NaN values are dropped, leaving the parameter as it was.
    if (!std::isfinite (event.value))
        return;

    const auto* entry = findParameter (event.paramId);

    if (entry == nullptr)
        return;

    const auto normalised = toNormalised (*entry, event.value);
    // Marks this thread as applying a host change, so the listener callbacks fired below do not
    // queue the same value back to the host.
    hostChangeThread.store (juce::Thread::getCurrentThreadId());
    entry->parameter->setValue (normalised);
    // setValue alone does not notify; this reaches the parameter's listeners and the processor's,
    // the editor and this wrapper included.
    entry->parameter->sendValueChangedMessageToListeners (normalised);
    hostChangeThread.store (nullptr);
}

// Used by flush: events run in list order, and anything that is not a core parameter-value event
// is skipped.
void ClapPluginWrapper::applyParameterEvents (const clap::InputEvents* in) noexcept
{
    if (in == nullptr || in->size == nullptr || in->get == nullptr)
        return;

    for (std::uint32_t i = 0, n = in->size (in); i < n; ++i)
        if (const auto* event = in->get (in, i); event != nullptr && event->spaceId == clap::coreEventSpaceId &&
                                                 event->type == clap::eventParamValue &&
                                                 event->size >= sizeof (clap::EventParamValue))
            applyParameterEvent (reinterpret_cast<const clap::EventParamValue&> (*event));
}

void ClapPluginWrapper::markPending (int index, std::uint8_t bits) noexcept
{
    // An index outside the table, for example from a parameter added later, is ignored.
    if (!juce::isPositiveAndBelow (index, (int)parameters.size()))
        return;

    // The host's own change is not echoed back; a program or a state, the host rescans as a whole when it is in.
    if (hostChangeThread.load() == juce::Thread::getCurrentThreadId() ||
        BrennikProcessor::changingProgramOnThisThread())
        return;

    // Bits accumulate between sends, so a gesture begin, a value and a gesture end marked in
    // between go out together.
    pendingParameters[(std::size_t)index].fetch_or (bits);

    // Only the first marking after a send arranges delivery; later ones rely on the request
    // already made.
    if (anyParameterPending.exchange (true))
        return;

    // While the host processes, the next block carries the change; otherwise ask for a flush, on the main
    // thread only (the main thread's turns ask again while changes wait).
    if (audioThread.load() == juce::Thread::getCurrentThreadId())
        return;

    // Another thread cannot call requestFlush, so it asks for a main-thread turn, whose
    // tellHostWhatChanged requests the flush.
    if (!onMainThread())
        requestMainThreadTurn();
    else if (hostParams != nullptr && hostParams->requestFlush != nullptr)
        hostParams->requestFlush (&host);
}

void ClapPluginWrapper::sendPendingParameterEvents (const clap::OutputEvents* out) noexcept
{
    // The flag is cleared before the scan, so a change marked during it sets the flag again and is
    // sent by a later call.
    if (out == nullptr || out->tryPush == nullptr || !anyParameterPending.exchange (false))
        return;

    for (std::size_t i = 0; i < parameters.size(); ++i)
    {
        // exchange takes and clears a parameter's bits in one step, so a bit set concurrently is
        // either sent now or stays for later.
        const auto bits = pendingParameters[i].exchange (0);

        if (bits == 0)
            continue;

        const auto& entry = parameters[i];

        // Within one parameter the order is always gesture begin, value, gesture end, so a value
        // sent with both gesture bits falls inside the gesture.
        if ((bits & pendingGestureBegin) != 0)
        {
            const clap::EventParamGesture gesture{
                {sizeof (clap::EventParamGesture), 0, clap::coreEventSpaceId, clap::eventParamGestureBegin, 0},
                entry.id};
            out->tryPush (out, &gesture.header);
        }

        if ((bits & pendingValue) != 0)
        {
            clap::EventParamValue value{};
            value.header = {sizeof (clap::EventParamValue), 0, clap::coreEventSpaceId, clap::eventParamValue, 0};
            value.paramId = entry.id;
            // These four -1 values make the event apply to the parameter as a whole, not to one
            // note, port, channel or key.
            value.noteId = -1;
            value.portIndex = -1;
            value.channel = -1;
            value.key = -1;
            // The value sent is the parameter's value at send time, not the one it had when
            // marked.
            value.value = toClapValue (entry, entry.parameter->getValue());
            out->tryPush (out, &value.header);
        }

        if ((bits & pendingGestureEnd) != 0)
        {
            const clap::EventParamGesture gesture{
                {sizeof (clap::EventParamGesture), 0, clap::coreEventSpaceId, clap::eventParamGestureEnd, 0}, entry.id};
            out->tryPush (out, &gesture.header);
        }
    }
}

std::uint32_t ClapPluginWrapper::paramsCount (const clap::Plugin* p)
{
    auto* self = from (p);
    return self != nullptr ? (std::uint32_t)self->parameters.size() : 0;
}

bool ClapPluginWrapper::paramsGetInfo (const clap::Plugin* p, std::uint32_t index, clap::ParamInfo* info)
{
    auto* self = from (p);

    if (self == nullptr || info == nullptr || index >= self->parameters.size())
        return false;

    const auto& entry = self->parameters[index];
    auto& param = *entry.parameter;

    // Zeroes the fields not set below, among them any module path.
    std::memset (info, 0, sizeof (clap::ParamInfo));
    info->id = entry.id;
    // Every parameter starts automatable and loses the flag only if the parameter says it is not.
    info->flags = clap::paramIsAutomatable | (entry.stepped ? (std::uint32_t)clap::paramIsStepped : 0u);

    // Choice parameters are also reported as enums, so the host can list their values by name.
    if (entry.stepped && !param.isBoolean() && dynamic_cast<juce::AudioParameterChoice*> (&param) != nullptr)
        info->flags |= clap::paramIsEnum;

    if (!param.isAutomatable())
        info->flags &= ~(std::uint32_t)clap::paramIsAutomatable;

    info->cookie = nullptr;
    // The name is asked for at one less than the buffer size, leaving room for the terminator that
    // copyString writes.
    copyString (info->name, sizeof (info->name), param.getName ((int)sizeof (info->name) - 1));
    info->minValue = entry.minValue;
    info->maxValue = entry.maxValue;
    // The default goes through the same conversion as the value, so a stepped default is reported
    // in plain units.
    info->defaultValue = self->toClapValue (entry, param.getDefaultValue());
    return true;
}

bool ClapPluginWrapper::paramsGetValue (const clap::Plugin* p, clap::Id id, double* value)
{
    auto* self = from (p);
    const auto* entry = self != nullptr ? self->findParameter (id) : nullptr;

    if (entry == nullptr || value == nullptr)
        return false;

    *value = self->toClapValue (*entry, entry->parameter->getValue());
    return true;
}

bool ClapPluginWrapper::paramsValueToText (const clap::Plugin* p, clap::Id id, double value, char* buffer,
                                           std::uint32_t capacity)
{
    auto* self = from (p);
    const auto* entry = self != nullptr ? self->findParameter (id) : nullptr;

    if (entry == nullptr || buffer == nullptr || capacity == 0 || !std::isfinite (value))
        return false;

    auto& param = *entry->parameter;
    // The host's value is converted back to normalised first, so the text is what the parameter
    // shows for that value.
    auto text = param.getText (self->toNormalised (*entry, value), (int)capacity - 1);
    const auto label = param.getLabel();

    if (label.isNotEmpty())
        text << ' ' << label;

    copyString (buffer, capacity, text);
    return true;
}

bool ClapPluginWrapper::paramsTextToValue (const clap::Plugin* p, clap::Id id, const char* text, double* value)
{
    auto* self = from (p);
    const auto* entry = self != nullptr ? self->findParameter (id) : nullptr;

    if (entry == nullptr || text == nullptr || value == nullptr)
        return false;

    const auto normalised = entry->parameter->getValueForText (juce::String::fromUTF8 (text).trim());

    if (!std::isfinite (normalised))
        return false;

    *value = self->toClapValue (*entry, juce::jlimit (0.0f, 1.0f, normalised));
    return true;
}

void ClapPluginWrapper::paramsFlush (const clap::Plugin* p, const clap::InputEvents* in, const clap::OutputEvents* out)
{
    auto* self = from (p);

    if (self == nullptr || self->processor == nullptr)
        return;

    // The host's changes are applied before ours are sent, so a value the host has just set is not
    // reported back to it.
    self->applyParameterEvents (in);
    self->sendPendingParameterEvents (out);
}

void ClapPluginWrapper::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    // Each processor callback only sets a pending bit; markPending decides how the host gets to
    // hear of it.
    markPending (index, pendingValue);
}

void ClapPluginWrapper::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    markPending (index, pendingGestureBegin);
}

void ClapPluginWrapper::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    markPending (index, pendingGestureEnd);
}

void ClapPluginWrapper::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // These flags are atomic, so any thread may set them; the host is told on the main thread
    // only.
    if (details.latencyChanged)
        latencyChanged.store (true);

    if (details.parameterInfoChanged || details.programChanged)
        parameterTextChanged.store (true);

    if (details.nonParameterStateChanged || details.programChanged)
        stateDirty.store (true);

    if (!(details.latencyChanged || details.parameterInfoChanged || details.programChanged ||
          details.nonParameterStateChanged))
        return;

    // A program picked on the main thread is told right there: the host reads every value again.
    if (onMainThread())
        tellHostWhatChanged();
    else
        requestMainThreadTurn();
}

//============================================================================== ports
std::uint32_t ClapPluginWrapper::audioPortsCount (const clap::Plugin* p, bool isInput)
{
    // One output port and no inputs.
    return from (p) != nullptr && !isInput ? 1 : 0;
}

bool ClapPluginWrapper::audioPortsGet (const clap::Plugin* p, std::uint32_t index, bool isInput,
                                       clap::AudioPortInfo* info)
{
    if (from (p) == nullptr || info == nullptr || isInput || index != 0)
        return false;

    std::memset (info, 0, sizeof (clap::AudioPortInfo));
    info->id = 0;
    copyString (info->name, sizeof (info->name), "Output");
    info->flags = clap::audioPortIsMain;
    info->channelCount = 2;
    info->portType = clap::portStereo;
    // No input port shares this port's buffer.
    info->inPlacePair = clap::invalidId;
    return true;
}

std::uint32_t ClapPluginWrapper::notePortsCount (const clap::Plugin* p, bool isInput)
{
    // One note input port and no note outputs.
    return from (p) != nullptr && isInput ? 1 : 0;
}

bool ClapPluginWrapper::notePortsGet (const clap::Plugin* p, std::uint32_t index, bool isInput,
                                      clap::NotePortInfo* info)
{
    if (from (p) == nullptr || info == nullptr || !isInput || index != 0)
        return false;

    std::memset (info, 0, sizeof (clap::NotePortInfo));
    info->id = 0;
    // Accepts CLAP note events and MIDI, and asks the host for CLAP notes.
    info->supportedDialects = clap::noteDialectClap | clap::noteDialectMidi;
    info->preferredDialect = clap::noteDialectClap;
    copyString (info->name, sizeof (info->name), "MIDI In");
    return true;
}

//============================================================================== latency and tail
std::uint32_t ClapPluginWrapper::latencyGet (const clap::Plugin* p)
{
    auto* self = from (p);
    // A negative latency from the processor is reported as 0.
    return self != nullptr && self->processor != nullptr
               ? (std::uint32_t)juce::jmax (0, self->processor->getLatencySamples())
               : 0;
}

std::uint32_t ClapPluginWrapper::tailGet (const clap::Plugin* p)
{
    auto* self = from (p);

    if (self == nullptr || self->processor == nullptr)
        return 0;

    // Seconds times the current rate, for example 2.5 s at 48000 Hz gives 120000 samples.
    const auto samples = self->processor->getTailLengthSeconds() * self->sampleRate;

    if (std::isnan (samples) || samples <= 0.0)
        return 0;

    // Values that fit are rounded up; an infinite or larger tail reports INT32_MAX.
    return samples >= (double)INT32_MAX ? (std::uint32_t)INT32_MAX : (std::uint32_t)std::ceil (samples);
}

//============================================================================== state
bool ClapPluginWrapper::stateSave (const clap::Plugin* p, const clap::OutputStream* stream)
{
    auto* self = from (p);

    if (self == nullptr || self->processor == nullptr || stream == nullptr || stream->write == nullptr)
        return false;

    // Any exception from saving becomes a false result.
    return failedOnThrow ([&] { return self->saveState (*stream); });
}

bool ClapPluginWrapper::saveState (const clap::OutputStream& stream)
{
    juce::MemoryBlock state;
    processor->getStateInformation (state);

    auto* data = static_cast<const char*> (state.getData());
    std::uint64_t remaining = state.getSize();

    // The host's stream may take fewer bytes than offered.
    while (remaining > 0)
    {
        // A partial write advances the data and asks again; a return of zero or less, or more than
        // offered, fails the save.
        const auto written = stream.write (&stream, data, remaining);

        if (written <= 0 || (std::uint64_t)written > remaining)
            return false;

        data += written;
        remaining -= (std::uint64_t)written;
    }

    return true;
}

bool ClapPluginWrapper::stateLoad (const clap::Plugin* p, const clap::InputStream* stream)
{
    auto* self = from (p);

    if (self == nullptr || self->processor == nullptr || stream == nullptr || stream->read == nullptr)
        return false;

    return failedOnThrow ([&] { return self->loadState (*stream); });
}

bool ClapPluginWrapper::loadState (const clap::InputStream& stream)
{
    juce::MemoryOutputStream state;
    char chunk[8192];

    // The host's stream may return fewer bytes than asked for; 0 marks its end.
    for (;;)
    {
        const auto got = stream.read (&stream, chunk, sizeof (chunk));

        // A negative count, or more bytes than the chunk holds, fails the load.
        if (got < 0 || (std::uint64_t)got > sizeof (chunk))
            return false;

        if (got == 0)
            break;

        state.write (chunk, (std::size_t)got);
    }

    // An empty state is rejected, and so is one too large for the int size that the restore calls
    // take.
    if (state.getDataSize() == 0 || state.getDataSize() > (std::size_t)std::numeric_limits<int>::max())
        return false;

    bool restored = true;
    // Only BrennikProcessor reports whether the restore worked; for any other processor the load
    // counts as successful.
    if (auto* brennik = dynamic_cast<BrennikProcessor*> (processor.get()))
        restored = brennik->restoreState (state.getData(), (int)state.getDataSize());
    else
        processor->setStateInformation (state.getData(), (int)state.getDataSize());

    // The host that loads a state reads its values itself. Told of them as changes, or asked to read them again, it
    // takes them for edits of its project (Qtractor then opens every project as changed); changes that were on their
    // way before the load are gone with the values they had.
    if (restored)
        for (std::size_t i = 0; i < parameters.size(); ++i)
            pendingParameters[i].fetch_and ((std::uint8_t)~pendingValue);
    return restored;
}

//============================================================================== message loop
void ClapPluginWrapper::timerOnTimer (const clap::Plugin* p, clap::Id)
{
    // One timer is registered per instance, so the id is not checked.
    if (auto* self = from (p); self != nullptr && self->processor != nullptr)
        self->runMainThreadTurn();
}

// One turn of the host's main thread: the framework's messages, then what the host must hear.
void ClapPluginWrapper::runMainThreadTurn()
{
    // Messages run first, since they can mark changes that tellHostWhatChanged then reports within
    // the same turn.
    dispatchFrameworkMessages();

    if (fdSetChanged.load())
        syncHostFds();

    tellHostWhatChanged();
}

void ClapPluginWrapper::tellHostWhatChanged()
{
    // Each flag is cleared whether or not the host can be told, so a change is reported at most
    // once.
    if (stateDirty.exchange (false) && hostState != nullptr && hostState->markDirty != nullptr)
        hostState->markDirty (&host);

    if (parameterTextChanged.exchange (false) && hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (&host, clap::paramRescanValues | clap::paramRescanText);

    // A restart is asked for only while active.
    if (latencyChanged.exchange (false) && active.load() && host.requestRestart != nullptr)
        host.requestRestart (&host);

    // While processing, pending changes leave with the next block; otherwise the host is asked for
    // a flush. load rather than exchange keeps the flag for sendPendingParameterEvents.
    if (anyParameterPending.load() && !processing.load() && hostParams != nullptr &&
        hostParams->requestFlush != nullptr)
        hostParams->requestFlush (&host);
}

void ClapPluginWrapper::requestMainThreadTurn() noexcept
{
    // With timer turns a tick comes anyway; exchange folds repeated requests into one until
    // clapOnMainThread clears the flag.
    if (hostGivesTimerTurns || host.requestCallback == nullptr || mainThreadTurnRequested.exchange (true))
        return;

    host.requestCallback (&host);
}

void ClapPluginWrapper::posixFdOnFd (const clap::Plugin* p, int fd, std::uint32_t)
{
    auto* self = from (p);

    if (self == nullptr || self->processor == nullptr)
        return;

    // Runs the framework's handler for the descriptor the host reports as ready; that handler may
    // change the descriptor set, which is synced right after.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);

    if (self->fdSetChanged.load())
        self->syncHostFds();
}

void ClapPluginWrapper::fdCallbacksChanged()
{
    // The watcher, when there is one, is told the set changed.
    if (messageLoopWatcher != nullptr)
        messageLoopWatcher->descriptorsChanged();

    if (!listeningToFds)
        return;

    fdSetChanged.store (true);

    // On the message thread the host's registrations are brought up to date at once; from any
    // other thread the flag waits for the next turn or descriptor callback.
    if (juce::MessageManager::existsAndIsCurrentThread())
        syncHostFds();
}

// Registers the framework's file descriptors (its message queue, the X11 connection) with the
// host, so that the host's main loop calls back as soon as one of them has data.
void ClapPluginWrapper::syncHostFds()
{
    if (!listeningToFds)
        return;

    // Cleared before the set is read, so a change made during the sync flags it again.
    fdSetChanged.store (false);
    auto current = juce::LinuxEventLoopInternal::getRegisteredFds();
    std::sort (current.begin(), current.end());

    // hostFds is always sorted, being assigned from the sorted set, so binary searches work both
    // ways. With {5, 7} registered and {7, 9} current, 5 is unregistered and 9 registered.
    for (const auto fd : hostFds)
        if (!std::binary_search (current.begin(), current.end(), fd))
            hostPosixFdSupport->unregisterFd (&host, fd);

    for (const auto fd : current)
        if (!std::binary_search (hostFds.begin(), hostFds.end(), fd))
            hostPosixFdSupport->registerFd (&host, fd, clap::posixFdRead | clap::posixFdError);

    hostFds = std::move (current);
}

void ClapPluginWrapper::dispatchFrameworkMessages()
{
    // Bounded, so that a flood of messages cannot stall the host's main thread.
    for (int i = 0; i < maxMessagesPerTimerTick; ++i)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            break;
}

//============================================================================== gui
bool ClapPluginWrapper::guiIsApiSupported (const clap::Plugin* p, const char* api, bool isFloating)
{
    // Only embedded X11 windows are supported; floating windows are refused.
    return from (p) != nullptr && api != nullptr && std::strcmp (api, clap::windowApiX11) == 0 && !isFloating;
}

bool ClapPluginWrapper::guiGetPreferredApi (const clap::Plugin* p, const char** api, bool* isFloating)
{
    if (from (p) == nullptr || api == nullptr || isFloating == nullptr)
        return false;

    *api = clap::windowApiX11;
    *isFloating = false;
    return true;
}

bool ClapPluginWrapper::guiCreate (const clap::Plugin* p, const char* api, bool isFloating)
{
    auto* self = from (p);

    if (self == nullptr || self->processor == nullptr || self->editor != nullptr ||
        !guiIsApiSupported (p, api, isFloating))
        return false;

    try
    {
        // An exception from creating the editor counts as no editor, and the call fails.
        self->editor.reset (self->processor->createEditorIfNeeded());
    }
    catch (...)
    {
        self->editor.reset();
    }

    if (self->editor == nullptr)
        return false;

    // The host's parent window receives this plain component, and the editor sits inside it at the
    // origin, so the editor's scale transform stays within the window.
    self->editorWindow = std::make_unique<juce::Component>();
    self->editorWindow->setOpaque (true);
    self->editorWindow->addAndMakeVisible (*self->editor);
    self->editor->setTopLeftPosition (0, 0);
    self->fitWindowToEditor();
    // The listener is added last, after the window has been fitted, so this first fit does not
    // request a resize from the host.
    self->editor->addComponentListener (self);
    return true;
}

void ClapPluginWrapper::guiDestroy (const clap::Plugin* p)
{
    auto* self = from (p);

    if (self == nullptr || self->editor == nullptr)
        return;

    self->editor->removeComponentListener (self);
    // The editor goes before the window that contains it.
    self->editor.reset();
    self->editorWindow.reset();
}

namespace
{
// The editor may scale itself with a transform: the host sees its size in pixels, while the
// editor's bounds and limits are in its own units.
float editorScale (const juce::Component& editor)
{
    const auto t = editor.getTransform();
    // The length of the transform's first column: a uniform scale of 2 gives hypot(2, 0) = 2.
    const auto scale = std::hypot (t.mat00, t.mat10);
    // A non-finite or zero scale counts as 1.
    return std::isfinite (scale) && scale > 0.0f ? scale : 1.0f;
}

juce::Point<int> sizeOnScreen (const juce::Component& editor)
{
    // Bounds in the parent already include the transform, so this is the size in the window's
    // pixels.
    const auto area = editor.getBoundsInParent();
    return {juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight())};
}

int toEditorUnits (std::uint32_t pixels, float scale)
{
    // Clamps to 32768 pixels before dividing: 1000 pixels at scale 2 give 500 units.
    return juce::roundToInt ((float)juce::jmin (pixels, 1u << 15) / scale);
}
} // namespace

bool ClapPluginWrapper::guiSetScale (const clap::Plugin*, double)
{
    // On X11 the framework takes the scale from the desktop itself.
    return false;
}

bool ClapPluginWrapper::guiGetSize (const clap::Plugin* p, std::uint32_t* width, std::uint32_t* height)
{
    auto* self = from (p);

    if (self == nullptr || self->editor == nullptr || width == nullptr || height == nullptr)
        return false;

    const auto size = sizeOnScreen (*self->editor);
    *width = (std::uint32_t)size.x;
    *height = (std::uint32_t)size.y;
    return true;
}

bool ClapPluginWrapper::guiCanResize (const clap::Plugin* p)
{
    auto* self = from (p);
    return self != nullptr && self->editor != nullptr && self->editor->isResizable();
}

bool ClapPluginWrapper::guiGetResizeHints (const clap::Plugin* p, clap::GuiResizeHints* hints)
{
    auto* self = from (p);

    if (self == nullptr || self->editor == nullptr || hints == nullptr)
        return false;

    // Resizability is the same in both directions.
    const bool resizable = self->editor->isResizable();
    hints->canResizeHorizontally = resizable;
    hints->canResizeVertically = resizable;
    hints->preserveAspectRatio = false;
    hints->aspectRatioWidth = 0;
    hints->aspectRatioHeight = 0;

    if (auto* constrainer = self->editor->getConstrainer(); constrainer != nullptr)
    {
        const auto ratio = constrainer->getFixedAspectRatio();

        if (ratio > 0.0)
        {
            hints->preserveAspectRatio = true;
            // The ratio becomes an integer pair over 1000, so a ratio of 1.5 is sent as 1500:1000.
            hints->aspectRatioWidth = (std::uint32_t)juce::roundToInt (ratio * 1000.0);
            hints->aspectRatioHeight = 1000;
        }
    }

    return true;
}

bool ClapPluginWrapper::guiAdjustSize (const clap::Plugin* p, std::uint32_t* width, std::uint32_t* height)
{
    auto* self = from (p);

    if (self == nullptr || self->editor == nullptr || width == nullptr || height == nullptr)
        return false;

    // A fixed-size editor ignores the request and returns its current size.
    if (!self->editor->isResizable())
    {
        const auto size = sizeOnScreen (*self->editor);
        *width = (std::uint32_t)size.x;
        *height = (std::uint32_t)size.y;
        return true;
    }

    // The constrainer works in the editor's own units; the host in pixels.
    const auto scale = editorScale (*self->editor);
    auto bounds = juce::Rectangle<int> (0, 0, toEditorUnits (*width, scale), toEditorUnits (*height, scale));

    if (auto* constrainer = self->editor->getConstrainer())
    {
        const auto limits = juce::Rectangle<int> (0, 0, 1 << 15, 1 << 15);
        // Stretching only the bottom and right edges keeps the top-left corner: 1200 by 800 pixels
        // at scale 2 are checked as 600 by 400 units, then scaled back by 2.
        constrainer->checkBounds (bounds, self->editor->getBounds(), limits, false, false, true, true);
    }

    *width = (std::uint32_t)juce::jmax (0, juce::roundToInt ((float)bounds.getWidth() * scale));
    *height = (std::uint32_t)juce::jmax (0, juce::roundToInt ((float)bounds.getHeight() * scale));
    return true;
}

bool ClapPluginWrapper::guiSetSize (const clap::Plugin* p, std::uint32_t width, std::uint32_t height)
{
    auto* self = from (p);

    if (self == nullptr || self->editor == nullptr)
        return false;

    if (!self->editor->isResizable())
        return sizeOnScreen (*self->editor) == juce::Point<int> ((int)width, (int)height);

    const auto scale = editorScale (*self->editor);
    // Set for the duration of setSize, so componentMovedOrResized does not ask the host to resize
    // to the size the host itself chose.
    const juce::ScopedValueSetter<bool> fromHost (self->resizingFromHost, true);
    self->editor->setSize (toEditorUnits (width, scale), toEditorUnits (height, scale));
    return true;
}

bool ClapPluginWrapper::guiSetParent (const clap::Plugin* p, const clap::Window* window)
{
    auto* self = from (p);

    if (self == nullptr || self->editor == nullptr || window == nullptr || window->api == nullptr ||
        std::strcmp (window->api, clap::windowApiX11) != 0 || window->x11 == 0)
        return false;

    // The host's X11 window id serves as the native parent of the wrapping component.
    self->editorWindow->addToDesktop (0, reinterpret_cast<void*> (window->x11));
    self->editorWindow->setVisible (true);
    // Success means the component actually got a window on the desktop.
    return self->editorWindow->isOnDesktop();
}

bool ClapPluginWrapper::guiSetTransient (const clap::Plugin*, const clap::Window*)
{
    // Refused, so the host keeps the editor embedded.
    return false; // only embedded windows
}

void ClapPluginWrapper::guiSuggestTitle (const clap::Plugin*, const char*) {}

bool ClapPluginWrapper::guiShow (const clap::Plugin* p)
{
    auto* self = from (p);

    if (self == nullptr || self->editor == nullptr)
        return false;

    self->editorWindow->setVisible (true);
    return true;
}

bool ClapPluginWrapper::guiHide (const clap::Plugin* p)
{
    auto* self = from (p);

    if (self == nullptr || self->editor == nullptr)
        return false;

    self->editorWindow->setVisible (false);
    return true;
}

// Returns true only when the window's size changed, which lets componentMovedOrResized ignore
// moves that leave the size as it was.
bool ClapPluginWrapper::fitWindowToEditor()
{
    if (editor == nullptr || editorWindow == nullptr)
        return false;

    const auto size = sizeOnScreen (*editor);
    if (editorWindow->getWidth() == size.x && editorWindow->getHeight() == size.y)
        return false;

    editorWindow->setSize (size.x, size.y);
    return true;
}

// Called for the editor's own size changes and for changes of its scale.
void ClapPluginWrapper::componentMovedOrResized (juce::Component&, bool, bool)
{
    // Only a size change that comes from the editor itself, with a host able to resize, leads to a
    // request.
    if (!fitWindowToEditor() || resizingFromHost || hostGui == nullptr || hostGui->requestResize == nullptr)
        return;

    const auto size = sizeOnScreen (*editor);
    hostGui->requestResize (&host, (std::uint32_t)size.x, (std::uint32_t)size.y);
}
} // namespace vesk
