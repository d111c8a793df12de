#include "processor/BrennikProcessor.h"

#include "processor/PluginState.h"
#include "processor/ProgramChangeScope.h"
#include "processor/StepDataWriteWindow.h"

#include <thread>

//==============================================================================
// The saved state, and the step data handed from its writers to the audio thread.

namespace
{
using SharedSteps = std::array<vesk::StepSequenceData, BrennikProcessor::numChannels>;

// Inside a write window only.
void storeShared (SharedSteps& shared, const SharedSteps& steps) noexcept
{
    for (size_t ch = 0; ch < shared.size(); ++ch)
        shared[ch].storeSharedFrom (steps[ch]);
}
} // namespace

void BrennikProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Some hosts save from a thread of their own while their UI thread picks programs and the message thread edits
    // steps or reloads the library: the save waits for a selection under way and copies the step data under its
    // writers' lock. A pick applied without waiting meanwhile has it read everything again.
    const std::lock_guard<std::recursive_mutex> guard (programLock);
    for (;;)
    {
        const auto applied = picksApplied.load();
        if ((applied & 1u) != 0)
        {
            std::this_thread::yield();
            continue;
        }
        finishUnfinishedPick();
        if (auto xml = writeState())
        {
            if (picksApplied.load() != applied)
                continue;
            copyXmlToBinary (*xml, destData);
        }
        return;
    }
}

std::unique_ptr<juce::XmlElement> BrennikProcessor::writeState()
{
    const int pick = askedPick.load();
    const auto list = presetManager.programs();
    std::optional<vesk::PluginState::PresetName> current;
    if (const int index = currentProgram.find (*list, presetManager.factoryCount); index >= 0)
        current = vesk::PluginState::PresetName{(*list)[(size_t)index].name, (*list)[(size_t)index].group};

    // The routing default is handed over with the step data: its writers change it under the same lock.
    std::array<vesk::StepSequenceData, numChannels> steps;
    vesk::PluginState::RoutingDefault routing;
    {
        const std::lock_guard<std::mutex> stepsGuard (stepDataWriteLock);
        for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
        {
            steps[ch].loadSharedFrom (stepData[ch]);
            routing[ch] = routingDefault[ch].load();
        }
    }

    // A program asked for is the host's current one even before a thread has applied it: the state holds what it will
    // give the parameters. The save applies nothing itself: values the host sets after the pick come after the
    // program.
    const auto* picked = pick >= 0 && (size_t)pick < list->size() ? &(*list)[(size_t)pick] : nullptr;
    if (picked != nullptr)
    {
        current = vesk::PluginState::PresetName{picked->name, picked->group};
        steps = stepsOf (*picked);
    }

    auto xml = vesk::PluginState::write (apvts, routing, current, dpcmSampleManager, steps.data());
    if (xml != nullptr && picked != nullptr)
    {
        const auto since = askedAt.load();
        forEachProgramValue (*picked, routing,
                             [&] (juce::RangedAudioParameter& parameter, float normalised)
                             {
                                 if (vst3Host.values.editedSince (parameter.getParameterIndex(), since))
                                     return;
                                 if (auto* param = xml->getChildByAttribute ("id", parameter.paramID))
                                     param->setAttribute ("value", parameter.convertFrom0to1 (normalised));
                             });
    }
    return xml;
}

void BrennikProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool BrennikProcessor::restoreState (const void* data, int sizeInBytes)
{
    const auto xml = vesk::PluginState::parse (data, sizeInBytes);
    if (xml == nullptr || !vesk::PluginState::isState (*xml, apvts.state.getType()))
        return false;

    {
        const std::lock_guard<std::recursive_mutex> guard (programLock);
        const HostApplying applying (*this);
        unfinishedPick.store (noPick);
        const vesk::ProgramChangeScope scope;

        dpcmSampleManager.loadFromXml (*xml);

        std::array<vesk::StepSequenceData, numChannels> steps{};
        vesk::readStepSeqXml (*xml, steps.data());
        {
            // One window for the routing default and the step data, so a save never holds half of either.
            vesk::StepDataWriteWindow window (stepDataWriteLock, stepSeqGeneration);
            vesk::PluginState::RoutingDefault routing;
            for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
                routing[ch] = routingDefault[ch].load();
            vesk::PluginState::readRoutingDefault (*xml, routing);
            for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
                routingDefault[ch].store (routing[ch]);
            storeShared (stepData, steps);
        }

        if (const auto preset = vesk::PluginState::readCurrentPreset (*xml))
        {
            const auto list = presetManager.programs();
            const int index =
                vesk::PresetManager::indexOfPreset (*list, presetManager.factoryCount, preset->name, preset->group);
            currentProgram.select (*list, presetManager.factoryCount, index);
            currentIndex.store (currentProgram.indexForHost (*list, presetManager.factoryCount));
        }

        apvts.replaceState (vesk::PluginState::readParameters (*xml, apvts));
        repairNonFiniteParameters (false);
        vst3Host.values.stateTookEveryValue();

        abCompare.storeInBoth (apvts.copyState(), steps);
        requestResetWithFade();
    }
    return true;
}

void BrennikProcessor::publishStepData (const std::array<vesk::StepSequenceData, numChannels>& steps)
{
    vesk::StepDataWriteWindow window (stepDataWriteLock, stepSeqGeneration);
    storeShared (stepData, steps);
}

void BrennikProcessor::takeStepDataSnapshot() noexcept
{
    const int g = stepSeqGeneration.load (std::memory_order_acquire);
    if (g == lastStepSeqGeneration || (g & 1) != 0)
        return;

    for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
        stepDataScratch[ch].loadSharedFrom (stepData[ch]);
    std::atomic_thread_fence (std::memory_order_acquire);

    if (stepSeqGeneration.load (std::memory_order_relaxed) != g)
        return;
    audioStepData = stepDataScratch;
    lastStepSeqGeneration = g;
}
