#include "processor/BrennikProcessor.h"

#include "processor/PluginState.h"
#include "processor/StepDataWriteWindow.h"

//==============================================================================
// The saved state, and the step data handed from its writers to the audio thread.

void BrennikProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    restoredValueResend.resendIfDue();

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

    std::array<vesk::StepSequenceData, numChannels> steps;
    {
        const std::lock_guard<std::mutex> guard (stepDataWriteLock);
        for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
            steps[ch].loadSharedFrom (stepData[ch]);
    }

    if (auto xml = vesk::PluginState::write (apvts, routingDefault, current, dpcmSampleManager, steps.data()))
        copyXmlToBinary (*xml, destData);
}

void BrennikProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = vesk::PluginState::parse (data, sizeInBytes);
    if (xml == nullptr || !vesk::PluginState::isState (*xml, apvts.state.getType()))
        return;

    dpcmSampleManager.loadFromXml (*xml);
    vesk::PluginState::readRoutingDefault (*xml, routingDefault);

    std::array<vesk::StepSequenceData, numChannels> steps{};
    vesk::readStepSeqXml (*xml, steps.data());
    publishStepData (steps);

    if (const auto preset = vesk::PluginState::readCurrentPreset (*xml))
    {
        const auto guard = presetManager.lockList();
        currentProgram.select (presetManager, presetManager.indexOfPreset (preset->name, preset->group));
    }

    apvts.replaceState (vesk::PluginState::readParameters (*xml, apvts));
    repairNonFiniteParameters();

    abCompare.storeInBoth (apvts.copyState(), steps);
    resetRequested.exchange (true);
    restoredValueResend.restored();
}

void BrennikProcessor::publishStepData (const std::array<vesk::StepSequenceData, numChannels>& steps)
{
    vesk::StepDataWriteWindow window (stepDataWriteLock, stepSeqGeneration);
    for (size_t ch = 0; ch < (size_t)numChannels; ++ch)
        stepData[ch].storeSharedFrom (steps[ch]);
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
