#include "processor/BrennikProcessor.h"

#include "processor/AudioBlockScope.h"
#include "processor/ProgramChangeScope.h"
#include "vst3/FrameworkListeners.h"

#include <cmath>

//==============================================================================
// Programs: the host's program list and the selection of a program, from the host or the editor.
//
//   any thread outside ──pick──► programLock: selected right there from ──► lock released, then the host is told:
//   an audio block                the immutable preset list, every value    - VST3, on the host's UI thread: it reads
//   (the host's UI thread,        set quietly; the VST3 edit controller       every value again, once;
//    a MIDI thread of the         takes every value and the program          - VST3, any other thread: nothing is
//    host's, the editor)                                                       called; every value goes out with the
//                                                                              next block;
//                                                                            - CLAP: it rescans every value, on the
//                                                                              main thread.
//
//   inside an audio block ─pick─► recorded (DeferredPick) ──► at the start of the next block, under programLock if no
//                                                              one else holds it (else the block after): applied,
//                                                              leaving alone each value set since the pick; each value
//                                                              goes out with that block. Its name, the editor's step
//                                                              data and the A/B slots follow at the next call from
//                                                              another thread; a save before that block holds what the
//                                                              block will give the parameters.
//
// programLock: one selection, restore or save at a time, so that a save never holds half of a program and two picks
// never mix. The audio thread only tries it. No call of ours into the host happens while it is held, nor while the
// framework holds a parameter's listener lock.
//
// Our own threads (the framework's message thread in a VST3 host without an open editor, timers) never pick a program
// and never change a parameter.

int BrennikProcessor::getNumPrograms()
{
    const auto guard = presetManager.lockList();
    return juce::jmax (1, presetManager.getNumPresets());
}

const juce::String BrennikProcessor::getProgramName (int index)
{
    const auto list = presetManager.programs();
    return index >= 0 && (size_t)index < list->size() ? (*list)[(size_t)index].name : vesk::emptyName;
}

void BrennikProcessor::changeProgramName (int, const juce::String&) {}

int BrennikProcessor::getCurrentProgram()
{
    // A program picked inside a block is the host's current one already.
    if (const int pending = deferredPick.pending(); pending != vesk::DeferredPick::none)
        return pending;
    if (vesk::AudioBlockScope::activeOnThisThread())
        return currentIndex.load();

    // The VST3 wrapper asks this right before its controller may ask the host to read every value again.
    if (wrapperType == wrapperType_VST3)
        vst3Host.guardHandler();
    const std::lock_guard<std::recursive_mutex> guard (programLock);
    finishUnfinishedPick();
    const auto list = presetManager.programs();
    const int index = currentProgram.indexForHost (*list, presetManager.factoryCount);
    currentIndex.store (index);
    return index;
}

int BrennikProcessor::findCurrentProgram()
{
    const std::lock_guard<std::recursive_mutex> guard (programLock);
    finishUnfinishedPick();
    const auto list = presetManager.programs();
    const int index = currentProgram.find (*list, presetManager.factoryCount);
    if (index >= 0)
        currentIndex.store (index);
    return index;
}

void BrennikProcessor::pointCurrentProgramAt (int index)
{
    const std::lock_guard<std::recursive_mutex> guard (programLock);
    const auto list = presetManager.programs();
    if (index < 0 || (size_t)index >= list->size())
        return;
    currentProgram.select (*list, presetManager.factoryCount, index);
    currentIndex.store (index);
}

void BrennikProcessor::setCurrentProgram (int index)
{
    if (vesk::AudioBlockScope::activeOnThisThread())
    {
        deferredPick.ask (index);
        return;
    }

    const bool vst3 = wrapperType == wrapperType_VST3;
    bool selected = false;
    {
        const std::lock_guard<std::recursive_mutex> guard (programLock);
        // This pick comes after one made inside a block that no block has applied yet.
        deferredPick.take();
        selected = selectProgram (index);
        // The VST3 controller, which hosts read, holds the program before another pick can come between.
        if (selected && vst3)
            vst3Host.controllerTakesProgram (index);
    }
    if (!selected)
        return;

    if (vst3)
        vst3Host.tellProgramPicked();
    else
        // The CLAP wrapper has the host rescan every value on its main thread and marks the project changed.
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

bool BrennikProcessor::selectProgram (int index)
{
    const auto list = presetManager.programs();
    if (index < 0 || (size_t)index >= list->size())
        return false;

    const auto& preset = (*list)[(size_t)index];
    unfinishedPick.store (vesk::DeferredPick::none);
    currentProgram.select (*list, presetManager.factoryCount, index);
    currentIndex.store (index);
    applyProgramValues (preset, false, false);
    {
        const vesk::ProgramChangeScope scope;
        repairNonFiniteParameters (true);
    }

    const auto steps = stepsOf (preset);
    publishStepData (steps);
    abCompare.storeInBoth (apvts.copyState(), steps);
    return true;
}

void BrennikProcessor::applyProgramValues (const vesk::Preset& preset, bool reportEach,
                                           bool keepValuesSetSincePick) noexcept
{
    const vesk::ProgramChangeScope scope;
    std::array<int, numChannels> routing;
    for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
        routing[ch] = routingDefault[ch].load();

    forEachProgramValue (
        preset, routing,
        [this, reportEach] (juce::RangedAudioParameter& parameter, float normalised)
        {
            if (reportEach)
            {
                parameter.setValueNotifyingHost (normalised);
                markChangedByTheBlock (parameter.getParameterIndex());
            }
            else
                vesk::FrameworkListeners::setQuietly (parameter, normalised);
        },
        keepValuesSetSincePick);
    requestResetWithFade();
}

std::array<vesk::StepSequenceData, BrennikProcessor::numChannels> BrennikProcessor::stepsOf (const vesk::Preset& preset)
{
    std::array<vesk::StepSequenceData, numChannels> steps{};
    if (preset.hasStepSeq)
        steps = preset.stepSeq;
    return steps;
}

// At the start of a block, on the audio thread.
void BrennikProcessor::applyDeferredPick() noexcept
{
    if (deferredPick.pending() == vesk::DeferredPick::none)
        return;
    const std::unique_lock<std::recursive_mutex> guard (programLock, std::try_to_lock);
    if (!guard.owns_lock())
        return;

    const int index = deferredPick.take();
    auto& published = presetManager.publishedPrograms();
    const auto* list = published.beginRead();
    if (list != nullptr && index >= 0 && (size_t)index < list->size())
    {
        const auto& preset = (*list)[(size_t)index];
        applyProgramValues (preset, true, true);
        // The block plays the program's steps at once; the editor's copy follows, and the newer generation it
        // brings holds the same steps.
        audioStepData = stepsOf (preset);
        lastStepSeqGeneration = stepSeqGeneration.load();
        currentIndex.store (index);
        unfinishedPick.store (index);
        programChangedByTheBlock = true;
    }
    published.endRead();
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

void BrennikProcessor::setIComponentHandler (Steinberg::FUnknown*)
{
    vst3Host.connectedOnThisThread();
}

void BrennikProcessor::setIHostApplication (Steinberg::FUnknown* host)
{
    vst3Host.hostIs (host);
}

bool BrennikProcessor::changingProgramOnThisThread() noexcept
{
    return vesk::ProgramChangeScope::activeOnThisThread();
}
