#include "processor/BrennikProcessor.h"

#include "processor/PluginState.h"
#include "processor/StepDataWriteWindow.h"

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
    restoredValueResend.resendIfDue();

    // A host that asked for a program on its audio thread and then saves gets that program, and hears of its values
    // in this save: its copy must hold what the state holds. One being selected elsewhere is saved whole.
    selectRequestedProgram();
    tellHostOfUnheardValues();
    const auto selecting = programRequest.lock();

    // Some hosts save from a worker thread while the message thread changes programs, edits steps
    // or reloads the library: both are copied under their writers' locks.
    std::optional<vesk::PluginState::PresetName> current;
    {
        const auto guard = presetManager.lockList();
        const int index = currentProgram.find (presetManager);
        if (index >= 0)
            current = vesk::PluginState::PresetName{presetManager.getPresetName (index),
                                                    presetManager.getPresetGroup (index)};
    }

    // The routing default is handed over with the step data: its writers change it under the same lock.
    std::array<vesk::StepSequenceData, numChannels> steps;
    vesk::PluginState::RoutingDefault routing;
    {
        const std::lock_guard<std::mutex> guard (stepDataWriteLock);
        for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
            steps[ch].loadSharedFrom (stepData[ch]);
        routing = routingDefault;
    }

    if (auto xml = vesk::PluginState::write (apvts, routing, current, dpcmSampleManager, steps.data()))
        copyXmlToBinary (*xml, destData);
}

void BrennikProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (!restoreState (data, sizeInBytes))
        return;
    restoredValueResend.restored();
    if (wrapperTellsHostHere())
        valuesChangedOnMessageThread();
    else
        valuesChangedOffMessageThread();
}

bool BrennikProcessor::restoreState (const void* data, int sizeInBytes)
{
    const auto xml = vesk::PluginState::parse (data, sizeInBytes);
    if (xml == nullptr || !vesk::PluginState::isState (*xml, apvts.state.getType()))
        return false;

    // The restored state replaces a program asked for before it and not selected yet.
    const auto selecting = programRequest.lock();
    programRequest.take();
    // The restore tells the host of every value it brings.
    programRequest.takeUnheardValues();

    dpcmSampleManager.loadFromXml (*xml);

    std::array<vesk::StepSequenceData, numChannels> steps{};
    vesk::readStepSeqXml (*xml, steps.data());
    {
        // One window for the routing default and the step data, so a save never holds half of either.
        vesk::StepDataWriteWindow window (stepDataWriteLock, stepSeqGeneration);
        vesk::PluginState::readRoutingDefault (*xml, routingDefault);
        storeShared (stepData, steps);
    }

    if (const auto preset = vesk::PluginState::readCurrentPreset (*xml))
    {
        const auto guard = presetManager.lockList();
        currentProgram.select (presetManager, presetManager.indexOfPreset (preset->name, preset->group));
    }

    apvts.replaceState (vesk::PluginState::readParameters (*xml, apvts));
    repairNonFiniteParameters();

    abCompare.storeInBoth (apvts.copyState(), steps);
    resetRequested.exchange (true);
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
