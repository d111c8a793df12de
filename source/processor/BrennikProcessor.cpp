#include "processor/BrennikProcessor.h"

#include "processor/ParameterLayout.h"
#include "ui/BrennikEditor.h"

BrennikProcessor::BrennikProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "Parameters", vesk::createParameterLayout())
{
}

BrennikProcessor::~BrennikProcessor()
{
    cancelPendingUpdate();
}

const juce::String BrennikProcessor::getName() const { return "Brennik"; }

void BrennikProcessor::prepareToPlay (double, int) {}

void BrennikProcessor::releaseResources() {}

void BrennikProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
    midi.clear();
}

double BrennikProcessor::getTailLengthSeconds() const { return 5.0; }
bool BrennikProcessor::acceptsMidi() const { return true; }
bool BrennikProcessor::producesMidi() const { return false; }
bool BrennikProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* BrennikProcessor::createEditor() { return new BrennikEditor (*this); }
bool BrennikProcessor::hasEditor() const { return true; }

int BrennikProcessor::getNumPrograms() { return 1; }
int BrennikProcessor::getCurrentProgram() { return 0; }
void BrennikProcessor::setCurrentProgram (int) {}
const juce::String BrennikProcessor::getProgramName (int index) { return index == 0 ? "Init" : juce::String(); }
void BrennikProcessor::changeProgramName (int, const juce::String&) {}

void BrennikProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void BrennikProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (apvts.state.getType()))
            apvts.replaceState (juce::ValueTree::fromXml (*xml));
}

bool BrennikProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

void BrennikProcessor::handleAsyncUpdate() {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BrennikProcessor();
}
