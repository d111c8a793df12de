#include "processor/BrennikProcessor.h"

#include "processor/FrameworkListeners.h"
#include "processor/ProgramChangeScope.h"
#include "processor/Vst3Controller.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant",
                                     "-Wold-style-cast", "-Wunused-parameter", "-Wextra-semi", "-Wsign-conversion",
                                     "-Wcast-align", "-Wconversion", "-Wfloat-equal", "-Wpedantic")
#include <pluginterfaces/vst/ivsthostapplication.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cmath>

//==============================================================================
// Programs: the host's program list and the selection of a program, from the host or the editor.
//
//   host UI thread ───pick──► selected right there, under programLock, ──► the host is told right there, with the lock
//   (VST3: the thread that     telling no format wrapper of any value;      released (VST3: of each value that changed,
//    connected the controller; the VST3 controller takes them all           as of an edit; CLAP: it rescans every
//    CLAP: the main thread)                                                 value)
//
//   the VST3 UI thread while ─► selected right there, under programLock: the wrapper tells the host of each value as
//   an editor is open (the       of an edit, as of any change there
//   framework's message thread)
//
//   any other thread ──pick─► recorded (DeferredPick) ──► at the start of the next block, on the audio thread, under
//   (the audio thread, or                                  programLock if no one else holds it (else the block after):
//    one that may be it)                                   applied, leaving alone each value set since the pick; the
//                                                          wrapper reports each value to the host with that block.
//                                                          Its name, the editor's step data and the A/B slots follow
//                                                          at the next call from another thread; a save before that
//                                                          block holds what the block will give the parameters.
//
// For a moment after a pick told to a VST3 host on its UI thread, a value the host hands the controller there has it
// read every value again (HostResync): a host may hand over late a value it set before the pick.
//
// programLock: one selection, restore or save at a time, so that a save never holds half of a program and two picks
// never mix. The audio thread only tries it. No call of ours into the host happens while it is held.
//
// Ardour takes a lock of its own around a program change it hands the VST3 controller, and takes it again for any
// call back: a program it picks on its UI thread without an editor open is told to it as to the audio thread's,
// value by value with the next block, and that block first has the wrapper take every value again as it is then, so
// that the host is never handed a program's value after one it set since (hostTellsNothingInsideItsPick).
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
    // A program picked on the audio thread is the host's current one already.
    if (const int pending = deferredPick.pending(); pending != vesk::DeferredPick::none)
        return pending;
    if (threads.onAudioThread())
        return currentIndex.load();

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
    if (threads.onAudioThread())
    {
        deferredPick.ask (index);
        return;
    }

    const auto telling = tellingHere();
    std::optional<vesk::Vst3Controller> controller;
    if (wrapperType == wrapperType_VST3 && threads.onUiThread())
        controller.emplace (*this);
    bool selected = false;
    {
        const std::lock_guard<std::recursive_mutex> guard (programLock);
        // This pick comes after one the audio thread may still hold.
        deferredPick.take();
        selected = selectProgram (index, telling, false);
        // The VST3 controller, which the host reads, takes the program before another pick can come between.
        if (selected && controller.has_value())
            controller->takeEveryValue (index);
    }
    if (!selected)
        return;

    if (telling == Telling::atOnce)
    {
        if (controller.has_value())
            controller->tellHostOfChangedValues();
        else
            // The CLAP wrapper has the host rescan every value and marks the project changed.
            updateHostDisplay (ChangeDetails().withProgramChanged (true));
    }
    if (wrapperType == wrapperType_VST3 && threads.onUiThread() && !hostTellsNothingInsideItsPick.load())
        hostResync.open();
}

// The values the blocks changed themselves (mapped controllers, a program picked on the audio thread) reach a VST3
// host as output changes of their block. A host built on this version of the framework passes those on to the edit
// controller but never takes them into its own copy: as it stops processing, or as the editor closes, on its UI
// thread, it reads every value again, from a controller that holds them as the processor does.
void BrennikProcessor::editorClosing()
{
    tellHostOfReportedChanges();
}

void BrennikProcessor::tellHostOfReportedChanges()
{
    if (wrapperType != wrapperType_VST3 || !threads.onUiThread() || hostTellsNothingInsideItsPick.load() ||
        !changesReported.exchange (false))
        return;

    vesk::Vst3Controller controller (*this);
    {
        const std::lock_guard<std::recursive_mutex> guard (programLock);
        controller.takeEveryValue (currentIndex.load());
    }
    controller.askHostToReadEveryValue();
}

BrennikProcessor::Telling BrennikProcessor::tellingHere() const noexcept
{
    if (wrapperType != wrapperType_VST3)
        return vesk::HostThreads::onMessageThread() ? Telling::atOnce : Telling::valueByValue;
    // The framework's message thread is the host's UI thread while an editor has joined the host's run loop: there the
    // wrapper tells the host of each value right away.
    if (!threads.onUiThread() || vesk::HostThreads::onMessageThread() || hostTellsNothingInsideItsPick.load())
        return Telling::valueByValue;
    return Telling::atOnce;
}

bool BrennikProcessor::selectProgram (int index, Telling telling, bool keepValuesSetSincePick)
{
    const auto list = presetManager.programs();
    if (index < 0 || (size_t)index >= list->size())
        return false;

    const auto& preset = (*list)[(size_t)index];
    unfinishedPick.store (vesk::DeferredPick::none);
    currentProgram.select (*list, presetManager.factoryCount, index);
    currentIndex.store (index);
    applyProgramValues (preset, telling, keepValuesSetSincePick);
    {
        const vesk::ProgramChangeScope scope;
        repairNonFiniteParameters();
    }

    const auto steps = stepsOf (preset);
    publishStepData (steps);
    abCompare.storeInBoth (apvts.copyState(), steps);
    return true;
}

void BrennikProcessor::applyProgramValues (const vesk::Preset& preset, Telling telling,
                                           bool keepValuesSetSincePick) noexcept
{
    const vesk::ProgramChangeScope scope;
    std::array<int, numChannels> routing;
    for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
        routing[ch] = routingDefault[ch].load();

    forEachProgramValue (
        preset, routing,
        [telling] (juce::RangedAudioParameter& parameter, float normalised)
        {
            if (telling == Telling::valueByValue)
                parameter.setValueNotifyingHost (normalised);
            else
                vesk::FrameworkListeners::setQuietly (parameter, normalised);
        },
        keepValuesSetSincePick);
    requestResetWithFade();
    if (telling == Telling::valueByValue && !threads.onAudioThread() && !vesk::HostThreads::onMessageThread())
        reportEveryValueAgain.store (true);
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
        applyProgramValues (preset, Telling::valueByValue, true);
        // The block plays the program's steps at once; the editor's copy follows, and the newer generation it
        // brings holds the same steps.
        audioStepData = stepsOf (preset);
        lastStepSeqGeneration = stepSeqGeneration.load();
        currentIndex.store (index);
        unfinishedPick.store (index);
        changesReported.store (true, std::memory_order_relaxed);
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
    threads.uiThreadIsThisOne();
}

void BrennikProcessor::setIHostApplication (Steinberg::FUnknown* host)
{
    Steinberg::Vst::IHostApplication* application = nullptr;
    if (host == nullptr ||
        host->queryInterface (Steinberg::Vst::IHostApplication_iid, reinterpret_cast<void**> (&application)) !=
            Steinberg::kResultOk ||
        application == nullptr)
        return;

    Steinberg::Vst::String128 name{};
    if (application->getName (name) == Steinberg::kResultOk)
    {
        const juce::String text (
            juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name)));
        hostTellsNothingInsideItsPick.store (text.containsIgnoreCase ("Ardour") || text.containsIgnoreCase ("Mixbus"));
    }
    application->release();
}

bool BrennikProcessor::changingProgramOnThisThread() noexcept
{
    return vesk::ProgramChangeScope::activeOnThisThread();
}
