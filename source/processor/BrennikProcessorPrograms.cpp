#include "processor/BrennikProcessor.h"

#include "processor/AudioBlockScope.h"
#include "processor/ProgramChangeScope.h"
#include "vst3/FrameworkListeners.h"

#include <cmath>

//==============================================================================
// Programs: the host's program list and the selection of a program, from the host or the editor.
//
// The editor's picks, the CLAP host's and the framework's go through setCurrentProgram: selected right there under
// programLock (a pick inside a block is asked for and applied at the next block's start). A VST3 host's picks go
// through the module's edit controller and component (source/vst3/plugin), as the table below says.
//
// What a VST3 host may do with a program, and what holds. The host sends the program through the edit controller's
// program parameter (C), in a block's input queue (Q), or both; values before it or after it, in the same turn or
// later; on its UI thread, an audio thread or a third; blocks running or not. The rule each row follows, then the test
// that plays it (tests/vst3host; the project's test host plays JUCE 7.0.1's hand-over and Ardour's ways as well).
//
//   C on the UI thread                 selectForHost: selected there, told there once (a re-read, or each value as the
//                                      controller's own edit where the host's family asks), and with the next block to
//                                      a host that takes reports.
//                                        Vst3HostPicks.APickOnTheUiThreadIsToldThereWithTheHandlerSetBeforeOrAfter...
//                                        Vst3HostPicks.EachPickAsksTheHostToReadEveryValueOnceAtMost
//   C, then values, same turn          the values come after the program: they stay (through the controller at once
//                                      while the transport stands, with the next block while it plays; the controller
//                                      shows them meanwhile).
//                                        Vst3HostPicks.ValuesSetRightAfterAPickKeepTheHostsValues
//   values, then C, same turn          the program's values win; but JUCE's hosting, which sends every value it set
//                                      since the last block with its next one, keeps those (its 7.0.1 hands the
//                                      controller values it set after a program before that program).
//                                        Vst3Programs.TwoValuesSetRightAfterAProgramPickedFromTheHostsListAreKept...
//                                        Vst3Programs.ValuesSetOffTheMessageThreadRightBeforeAPickThereAre...
//   C on an audio thread, before a     askForPick: nothing allocates or waits; the block applies it at its arrival,
//   block (a MIDI program change), or  before its queue's values; the next UI-thread call selects it if no block comes;
//   on a third thread                  values set since it was asked for stay.
//                                        Vst3HostPicks.AProgramSetOnTheAudioThreadBeforeABlockIsAppliedThere...
//                                        Vst3HostPicks.AProgramPickedOnAnAudioThreadBeforeItsFirstBlockOfThePlugIn...
//                                        Vst3HostPicks.AProgramPickedOnAThirdThreadIsInTheControllerWhenThePickReturns
//   Q alone                            blockArrives: applied at that block's start, before the queue's values, which
//                                      stay; the block's report of each is the value it leaves.
//                                        Vst3HostPicks.AProgramInABlocksInputQueueIsAppliedAtItsStartUnderTheQueue...
//   C and Q, Q the echo, late or not   the echo changes nothing, each once, with the echoes of older picks.
//                                        Vst3HostPicks.AnOlderPicksEchoInALateBlockUndoesNoNewerPick
//   Q, then C late after the block     the program already current changes nothing; values handed over with it are the
//   (JUCE 7.0.1's dispatcher, by       host's; a report it hands back goes no further, and JUCE 7.0.1 is told none of
//   index), or while the block         them as the controller's own edit (it would take the place of values it set
//   applies it                         since).
//                                        Vst3HostPicks.AProgramQueuedAfterTwoValuesAndHandedToTheControllerLater...
//                                        Vst3HostPicks.TwoValuesSetRightAfterAProgramInJuce701sHostingStayThough...
//   C, then edits while a block        an edit after a report of its value is reported again once the processor holds
//   reports the pick (Ardour's family, it; a report waits while the host's own value is on its way.
//   a host of no family)                 Vst3HostPicks.EditsRightAfterAPickStayWhileABlockReportsWhatThePickChanged
//                                        Vst3HostPicks.AHostOfArdoursFamilyFindsEveryEditKeptAroundAPickWhatever...
//   C or a state while no blocks run   held by the processor and the controller at once; saved; Ardour's family told
//                                      each value (a program) or answered that the controller took it (a state).
//                                        Vst3Programs.ProgramsPickedWhileNoBlocksRunReachTheHostsOwnCopy
//                                        Vst3HostPicks.AHostOfArdoursFamilyLearnsAPickOrAStateWhileThePluginIsInactive
//   picks on two threads, saves on a   a save never holds half of a program (picksApplied), and the last pick wins.
//   third                                Vst3HostPicks.SavesNeverMixTwoPrograms
//   a controller made again            it reads what plays; nothing of the one that ended is reached again.
//                                        Vst3Hosts.AControllerMadeAgainStartsFromWhatPlays

int BrennikProcessor::getNumPrograms()
{
    const auto guard = presetManager.lockList();
    return juce::jmax (1, presetManager.getNumPresets());
}

int BrennikProcessor::numProgramsForHost() const noexcept
{
    return juce::jmax (1, presetManager.publishedPrograms().size());
}

const juce::String BrennikProcessor::getProgramName (int index)
{
    const auto list = presetManager.programs();
    return index >= 0 && (size_t)index < list->size() ? (*list)[(size_t)index].name : vesk::emptyName;
}

void BrennikProcessor::changeProgramName (int, const juce::String&) {}

int BrennikProcessor::programForHost() const noexcept
{
    if (const int asked = askedPick.load(); asked != noPick)
        return asked;
    if (const int applying = applyingPick.load(); applying != noPick)
        return applying;
    return currentIndex.load();
}

int BrennikProcessor::getCurrentProgram()
{
    if (vesk::AudioBlockScope::activeOnThisThread())
        return programForHost();
    const std::lock_guard<std::recursive_mutex> guard (programLock);
    if (askedPick.load() != noPick || applyingPick.load() != noPick)
        return programForHost();
    finishUnfinishedPick();
    const auto list = presetManager.programs();
    const int index = currentProgram.indexForHost (*list, presetManager.factoryCount);
    currentIndex.store (index);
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
    vst3Host.programListMayHaveChanged();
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
    vst3Host.programListMayHaveChanged();
}

// The editor's picks, the CLAP host's and the framework's: selected right there, but inside a block, where the pick
// waits for the next block's start.
void BrennikProcessor::setCurrentProgram (int index)
{
    if (vesk::AudioBlockScope::activeOnThisThread())
    {
        askForPick (index);
        return;
    }

    std::vector<std::uint8_t> changed;
    {
        const std::lock_guard<std::recursive_mutex> guard (programLock);
        const HostApplying applying (*this);
        if (!selectProgram (index, changed, [] (int) { return false; }))
            return;
    }

    if (wrapperType == wrapperType_VST3)
        vst3Host.selected (changed);
    else
        // The CLAP wrapper has the host rescan every value on its main thread and marks the project changed.
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

std::vector<std::uint8_t> BrennikProcessor::selectForHost (int index, bool keepValuesSetSinceTheLastBlock)
{
    std::vector<std::uint8_t> changed;
    const std::lock_guard<std::recursive_mutex> guard (programLock);
    const HostApplying applying (*this);
    selectProgram (index, changed,
                   [&] (int parameter) {
                       return keepValuesSetSinceTheLastBlock && vst3Host.values.setByHostSinceTheLastBlock (parameter);
                   });
    return changed;
}

template <typename Keep>
bool BrennikProcessor::selectProgram (int index, std::vector<std::uint8_t>& changed, Keep&& keep)
{
    const auto list = presetManager.programs();
    if (index < 0 || (size_t)index >= list->size())
        return false;

    const auto& parameters = getParameters();
    std::vector<float> before ((size_t)parameters.size());
    for (int i = 0; i < parameters.size(); ++i)
        before[(size_t)i] = parameters.getUnchecked (i)->getValue();

    const auto& preset = (*list)[(size_t)index];
    unfinishedPick.store (noPick);
    currentProgram.select (*list, presetManager.factoryCount, index);
    currentIndex.store (index);
    {
        const vesk::ProgramChangeScope scope;
        std::array<int, numChannels> routing;
        for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
            routing[ch] = routingDefault[ch].load();
        // Set quietly: the host hears of them all at once, or of those that changed with the next block.
        forEachProgramValue (preset, routing,
                             [&] (juce::RangedAudioParameter& parameter, float normalised)
                             {
                                 if (!keep (parameter.getParameterIndex()))
                                     vesk::FrameworkListeners::setQuietly (parameter, normalised);
                             });
        repairNonFiniteParameters (false);
    }
    requestResetWithFade();

    changed.assign ((size_t)parameters.size(), 0);
    for (int i = 0; i < parameters.size(); ++i)
        changed[(size_t)i] = parameters.getUnchecked (i)->getValue() != before[(size_t)i] ? 1 : 0;

    const auto steps = stepsOf (preset);
    publishStepData (steps);
    abCompare.storeInBoth (apvts.copyState(), steps);
    return true;
}

std::array<vesk::StepSequenceData, BrennikProcessor::numChannels> BrennikProcessor::stepsOf (const vesk::Preset& preset)
{
    std::array<vesk::StepSequenceData, numChannels> steps{};
    if (preset.hasStepSeq)
        steps = preset.stepSeq;
    return steps;
}

void BrennikProcessor::askForPick (int index) noexcept
{
    askedAt.store (vst3Host.values.now());
    askedPick.store (index);
}

// A program picked before the block, or in its input queue, is applied here, before the framework sets the queue's
// values: those come after it.
void BrennikProcessor::blockArrives (const Steinberg::Vst::IParameterChanges* queue, bool playing) noexcept
{
    if (const double program = vst3Host.blockArrives (queue, playing); program >= 0.0)
    {
        const int index = vesk::Vst3Host::programAt (program, numProgramsForHost());
        // The echo of a pick the host made through the controller, or the program already current, changes nothing.
        if (!vst3Host.programs.cameBack ((std::uint32_t)index) && index != programForHost())
            askForPick (index);
    }
    applyAskedPick();
}

void BrennikProcessor::applyAskedPick() noexcept
{
    if (askedPick.load() == noPick)
        return;
    pickApplying.store (true);
    // A selection or restore under way came first, and selects the pick once it is done.
    if (!hostApplying.load())
        if (const int index = askedPick.exchange (noPick); index != noPick)
        {
            // The program becomes the current one as it is applied, for a host thread that asks meanwhile.
            applyingPick.store (index);
            applyWithoutWaiting (index, askedAt.load());
            applyingPick.store (noPick);
        }
    pickApplying.store (false);
}

// With pickApplying held: no selection or restore sets the values meanwhile.
void BrennikProcessor::applyWithoutWaiting (int index, std::uint64_t asked) noexcept
{
    picksApplied.fetch_add (1);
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
                                 [&] (juce::RangedAudioParameter& parameter, float normalised)
                                 {
                                     if (!vst3Host.values.editedSince (parameter.getParameterIndex(), asked))
                                         setWithoutWaiting (parameter, normalised);
                                 });
        }
        requestResetWithFade();
        // The block plays the program's steps at once; the editor's copy follows, and the newer generation it brings
        // holds the same steps.
        audioStepData = stepsOf (preset);
        lastStepSeqGeneration = stepSeqGeneration.load();
        currentIndex.store (index);
        unfinishedPick.store (index);
        pickedInThisBlock = true;
    }
    published.endRead();
    picksApplied.fetch_add (1);
}

void BrennikProcessor::selectAskedPick()
{
    if (askedPick.load() == noPick)
        return;
    const std::lock_guard<std::recursive_mutex> guard (programLock);
    const HostApplying applying (*this, false);
}

void BrennikProcessor::selectAskedMeanwhile()
{
    for (int asked = askedPick.exchange (noPick); asked != noPick; asked = askedPick.exchange (noPick))
    {
        const auto since = askedAt.load();
        std::vector<std::uint8_t> changed;
        if (selectProgram (asked, changed,
                           [&] (int parameter) { return vst3Host.values.editedSince (parameter, since); }))
            for (size_t i = 0; i < changed.size(); ++i)
                if (changed[i] != 0)
                    vst3Host.values.reportWithNextBlock ((int)i);
    }
}

// Under programLock, off the audio thread.
void BrennikProcessor::finishUnfinishedPick()
{
    const int index = unfinishedPick.exchange (noPick);
    if (index == noPick)
        return;
    const auto list = presetManager.programs();
    if (index < 0 || (size_t)index >= list->size())
        return;

    currentProgram.select (*list, presetManager.factoryCount, index);
    const auto steps = stepsOf ((*list)[(size_t)index]);
    publishStepData (steps);
    abCompare.storeInBoth (apvts.copyState(), steps);
}

void BrennikProcessor::takeHostsValue (int index, float normalised, bool onUiThread)
{
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (getParameters()[index]);
    if (parameter == nullptr)
        return;
    if (onUiThread)
        vesk::FrameworkListeners::setQuietly (*parameter, normalised);
    else
        setWithoutWaiting (*parameter, normalised);
}

void BrennikProcessor::setIHostApplication (Steinberg::FUnknown* host)
{
    vesk::Vst3Host::linkTo (host, *this);
}

bool BrennikProcessor::changingProgramOnThisThread() noexcept
{
    return vesk::ProgramChangeScope::activeOnThisThread();
}
