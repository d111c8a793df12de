#include "processor/BrennikProcessor.h"

#include "processor/AudioBlockScope.h"
#include "processor/ProgramChangeScope.h"
#include "vst3/FrameworkListeners.h"

#include <cmath>

//==============================================================================
// Programs: the host's program list and the selection of a program, from the host or the editor.
//
//   the editor, or the host on ──pick──► programLock, no block applying one: selected right there from the immutable
//   a thread that runs no            preset list, every value set quietly; the VST3 edit controller takes every value
//   blocks (its UI thread, a         and the program ──► lock released, then the host is told:
//   MIDI thread of its own)            - VST3, on the host's UI thread: it reads every value again, once;
//                                      - VST3, any other thread: nothing is called; the values the pick changed go out
//                                        with the next block;
//                                      - CLAP: it rescans every value, on the main thread.
//
//   the host, on a thread that ─pick─► DeferredPick (lock-free) ──► at the start of that thread's next block, while no
//   runs blocks (before a block,       selection or restore is under way: applied there, after the values the host
//   in its input queue), or            set for that block; the values it changed go out with that block, and the VST3
//   anyone inside a block              edit controller takes them at the next call of the host's on another thread.
//                                      Its name, the editor's step data and the A/B slots follow at the next call from
//                                      a thread that may allocate; a save before then holds what the block gave.
//
// programLock: one selection, restore or save at a time on the threads that run no blocks, so that a save never holds
// half of a program and two picks never mix. The audio thread never takes it. No call of ours into the host happens
// while it is held, nor while the framework holds a parameter's listener lock.
//
// Our own threads (the framework's message thread in a VST3 host without an open editor, timers) never pick a program
// and never change a parameter.

int BrennikProcessor::getNumPrograms()
{
    int count = 1;
    {
        const auto guard = presetManager.lockList();
        count = juce::jmax (1, presetManager.getNumPresets());
    }
    // A host reads the program list right after it connects, before it reads the controller's parameters.
    hostCalls (count);
    return count;
}

const juce::String BrennikProcessor::getProgramName (int index)
{
    const auto list = presetManager.programs();
    hostCalls ((int)list->size());
    return index >= 0 && (size_t)index < list->size() ? (*list)[(size_t)index].name : vesk::emptyName;
}

void BrennikProcessor::changeProgramName (int, const juce::String&) {}

int BrennikProcessor::getCurrentProgram()
{
    // A program picked with a block is the host's current one already.
    if (const int pending = deferredPick.pending(); pending != vesk::DeferredPick::none)
        return pending;
    if (onAudioThread())
        return currentIndex.load();

    // The VST3 wrapper asks this right before its controller may ask the host to read every value again.
    if (wrapperType == wrapperType_VST3)
        vst3Host.guardHandler();
    int index = 0;
    {
        const std::lock_guard<std::recursive_mutex> guard (programLock);
        finishUnfinishedPick();
        const auto list = presetManager.programs();
        index = currentProgram.indexForHost (*list, presetManager.factoryCount);
        currentIndex.store (index);
    }
    hostCalls();
    return index;
}

int BrennikProcessor::findCurrentProgram()
{
    int index = -1;
    {
        const std::lock_guard<std::recursive_mutex> guard (programLock);
        finishUnfinishedPick();
        const auto list = presetManager.programs();
        index = currentProgram.find (*list, presetManager.factoryCount);
        if (index >= 0)
            currentIndex.store (index);
    }
    hostCalls();
    vst3Host.tellProgramListChanged();
    return index;
}

void BrennikProcessor::pointCurrentProgramAt (int index)
{
    {
        const std::lock_guard<std::recursive_mutex> guard (programLock);
        const auto list = presetManager.programs();
        if (index < 0 || (size_t)index >= list->size())
            return;
        currentProgram.select (*list, presetManager.factoryCount, index);
        currentIndex.store (index);
    }
    hostCalls();
    vst3Host.tellProgramListChanged();
}

void BrennikProcessor::setCurrentProgram (int index)
{
    // The host's pick on a thread that runs blocks (through the edit controller, right before a block) and any pick
    // inside a block come with a block. The editor's own picks never do, whichever thread the host renders on.
    if (vesk::AudioBlockScope::activeOnThisThread() ||
        (onAudioThread() && vesk::ControllerLink::hostPicksOnThisThread()))
    {
        deferredPick.ask (index, false);
        return;
    }

    const bool vst3 = wrapperType == wrapperType_VST3;
    std::vector<std::uint8_t> changed;
    {
        const std::lock_guard<std::recursive_mutex> guard (programLock);
        {
            const HostApplying applying (*this);
            // This pick comes after one made with a block that no block has applied yet.
            deferredPick.take();
            if (!selectProgram (index, changed))
                return;
            if (vst3 && vesk::ControllerLink::hostPicksOnThisThread())
                keepWhatTheHostSendsWithTheNextBlock (changed);
        }
        // The VST3 controller, which hosts read, holds the program before another pick can come between.
        if (vst3)
        {
            hostCalls();
            vst3Host.controllerTakesEveryValue (index);
        }
    }

    if (vst3)
        vst3Host.tellProgramPicked (changed);
    else
        // The CLAP wrapper has the host rescan every value on its main thread and marks the project changed.
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

// JUCE's VST3 hosting sends every value it set and has not sent yet with its next block, after the program it handed
// the controller: those values stay, as the pick's own, so that its copy, the controller and the processor hold the
// same before that block, and whether or not one comes.
void BrennikProcessor::keepWhatTheHostSendsWithTheNextBlock (std::vector<std::uint8_t>& changed)
{
    auto* link = vst3Host.link();
    if (link == nullptr || !vst3Host.sendsWhatItSetWithTheNextBlock())
        return;
    const auto& parameters = getParameters();
    const vesk::ProgramChangeScope scope;
    link->forEachChangedSinceTheLastBlock (
        [&] (int index, float value)
        {
            auto* parameter = parameters[index];
            if (parameter == nullptr || parameter->getValue() == value)
                return;
            vesk::FrameworkListeners::setQuietly (*parameter, value);
            // The host's own value, which it holds already: telling it again could only undo a newer one.
            changed[(size_t)index] = 0;
        });
}

bool BrennikProcessor::selectProgram (int index, std::vector<std::uint8_t>& changed)
{
    const auto list = presetManager.programs();
    if (index < 0 || (size_t)index >= list->size())
        return false;

    const auto& parameters = getParameters();
    std::vector<float> before ((size_t)parameters.size());
    for (int i = 0; i < parameters.size(); ++i)
        before[(size_t)i] = parameters.getUnchecked (i)->getValue();

    const auto& preset = (*list)[(size_t)index];
    unfinishedPick.store (vesk::DeferredPick::none);
    currentProgram.select (*list, presetManager.factoryCount, index);
    currentIndex.store (index);
    applyProgramValues (preset);
    {
        const vesk::ProgramChangeScope scope;
        repairNonFiniteParameters (false);
    }

    changed.assign ((size_t)parameters.size(), 0);
    for (int i = 0; i < parameters.size(); ++i)
        changed[(size_t)i] = parameters.getUnchecked (i)->getValue() != before[(size_t)i] ? 1 : 0;

    const auto steps = stepsOf (preset);
    publishStepData (steps);
    abCompare.storeInBoth (apvts.copyState(), steps);
    return true;
}

void BrennikProcessor::applyProgramValues (const vesk::Preset& preset) noexcept
{
    const vesk::ProgramChangeScope scope;
    std::array<int, numChannels> routing;
    for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
        routing[ch] = routingDefault[ch].load();

    forEachProgramValue (
        preset, routing,
        [] (juce::RangedAudioParameter& parameter, float normalised)
        { vesk::FrameworkListeners::setQuietly (parameter, normalised); },
        false);
    requestResetWithFade();
}

std::array<vesk::StepSequenceData, BrennikProcessor::numChannels> BrennikProcessor::stepsOf (const vesk::Preset& preset)
{
    std::array<vesk::StepSequenceData, numChannels> steps{};
    if (preset.hasStepSeq)
        steps = preset.stepSeq;
    return steps;
}

void BrennikProcessor::pickedInQueue (void* processor, int program) noexcept
{
    auto& self = *static_cast<BrennikProcessor*> (processor);
    // The program already current (the host's echo of a pick it also made through the controller) changes nothing.
    if (self.deferredPick.pending() == vesk::DeferredPick::none && program == self.currentIndex.load())
        return;
    self.deferredPick.ask (program, true);
}

// At the start of a block, on the audio thread.
void BrennikProcessor::applyPickWithBlock() noexcept
{
    if (deferredPick.pending() == vesk::DeferredPick::none)
        return;
    audioApplying.store (true);
    // A selection or restore under way came first; the block after it applies this pick.
    if (hostApplying.load())
    {
        audioApplying.store (false);
        return;
    }
    picksApplied.fetch_add (1);
    const int index = deferredPick.pending();

    auto& published = presetManager.publishedPrograms();
    const auto* list = published.beginRead();
    if (list != nullptr && index >= 0 && (size_t)index < list->size())
    {
        const auto& preset = (*list)[(size_t)index];
        {
            const vesk::ProgramChangeScope scope;
            std::array<int, numChannels> routing;
            for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
                routing[ch] = routingDefault[ch].load();
            forEachProgramValue (preset, routing,
                                 [this] (juce::RangedAudioParameter& parameter, float normalised)
                                 { setOnAudioThread (parameter, normalised); });
        }
        requestResetWithFade();
        // The block plays the program's steps at once; the editor's copy follows, and the newer generation it
        // brings holds the same steps.
        audioStepData = stepsOf (preset);
        lastStepSeqGeneration = stepSeqGeneration.load();
        currentIndex.store (index);
        unfinishedPick.store (index);
        programChangedByTheBlock = true;
    }
    published.endRead();
    deferredPick.applied (index);
    picksApplied.fetch_add (1);
    audioApplying.store (false);
}

// Under programLock, off the audio thread.
void BrennikProcessor::finishUnfinishedPick()
{
    const int index = unfinishedPick.exchange (vesk::DeferredPick::none);
    if (index == vesk::DeferredPick::none)
        return;
    const auto list = presetManager.programs();
    if (index < 0 || (size_t)index >= list->size())
        return;

    currentProgram.select (*list, presetManager.factoryCount, index);
    const auto steps = stepsOf ((*list)[(size_t)index]);
    publishStepData (steps);
    abCompare.storeInBoth (apvts.copyState(), steps);
}

void BrennikProcessor::hostCalls()
{
    const auto list = presetManager.programs();
    hostCalls ((int)list->size());
}

void BrennikProcessor::hostCalls (int numPrograms)
{
    if (wrapperType != wrapperType_VST3 || vesk::AudioBlockScope::activeOnThisThread())
        return;
    vst3Host.hostCalls (currentIndex.load(), juce::jmax (1, numPrograms));
}

void BrennikProcessor::setIComponentHandler (Steinberg::FUnknown*)
{
    vst3Host.connectedOnThisThread();
}

void BrennikProcessor::setIHostApplication (Steinberg::FUnknown* host)
{
    vst3Host.hostIs (host);
}

bool BrennikProcessor::onAudioThread() const noexcept
{
    return vesk::AudioBlockScope::activeOnThisThread() || blockThreads.containThisThread();
}

bool BrennikProcessor::onAudioThreadOf (const void* processor) noexcept
{
    return static_cast<const BrennikProcessor*> (processor)->onAudioThread();
}

bool BrennikProcessor::changingProgramOnThisThread() noexcept
{
    return vesk::ProgramChangeScope::activeOnThisThread();
}
