/*
 * Builds a BrennikProcessor whose HOME points at a fresh temporary folder, and restores HOME and
 * deletes that folder afterwards. The constructor redirects HOME before the processor exists, and
 * the destructor destroys the processor before HOME is restored and the folder is deleted. The
 * static helpers work on any processor: they read and write a parameter in its own units by
 * converting through the normalised 0..1 value, and they round-trip the whole state through the
 * binary form of its XML. someSteps fills one channel's step data from a seed.
 */
#pragma once

#include "processor/BrennikProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace programtest
{
// A processor whose user preset folder is a fresh temporary folder, so the user library starts
// empty and tests may write to it. The processor finds the folder below HOME.
class TempLibraryFixture : public ::testing::Test
{
protected:
    TempLibraryFixture()
        : config (juce::File::createTempFile ("brennik-config"))
    {
        // createTempFile only gives a unique path, and createDirectory turns that path into the
        // folder HOME will point to.
        config.createDirectory();
        // The old HOME is kept so the destructor can put it back.
        if (const char* old = std::getenv ("HOME"))
            previous = old;
        setenv ("HOME", config.getFullPathName().toRawUTF8(), 1);
        // The processor is made only after HOME is changed, so it finds the temporary folder.
        processor = std::make_unique<BrennikProcessor>();
    }

    ~TempLibraryFixture() override
    {
        // The processor goes first, so it never outlives the folder or the HOME it started with.
        processor.reset();
        // An unset HOME and a HOME set to an empty string both end up unset.
        if (previous.isNotEmpty())
            setenv ("HOME", previous.toRawUTF8(), 1);
        else
            unsetenv ("HOME");
        config.deleteRecursively();
    }

    // Extra processors made while the fixture lives see the same temporary HOME.
    std::unique_ptr<BrennikProcessor> makeProcessor() const { return std::make_unique<BrennikProcessor>(); }

    float plain (const char* id) const { return plainOf (*processor, id); }
    void setPlain (const char* id, float value) const { setPlainOf (*processor, id, value); }

    static float plainOf (BrennikProcessor& p, const char* id)
    {
        auto* param = p.apvts.getParameter (id);
        // getValue is normalised to 0..1, and convertFrom0to1 maps it onto the parameter's own
        // range.
        return param->convertFrom0to1 (param->getValue());
    }

    static void setPlainOf (BrennikProcessor& p, const char* id, float value)
    {
        auto* param = p.apvts.getParameter (id);
        // The value is normalised first and set through the notifying call, so listeners hear the
        // change.
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    static std::unique_ptr<juce::XmlElement> savedXml (BrennikProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int)block.getSize());
    }

    static void restoreXml (BrennikProcessor& p, const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        p.setStateInformation (block.getData(), (int)block.getSize());
    }

    juce::File config;
    juce::String previous;
    std::unique_ptr<BrennikProcessor> processor;
};

// One channel's step data with a little of everything in it.
inline vesk::StepSequenceData someSteps (int seed)
{
    vesk::StepSequenceData s;
    s.numVol = 3;
    s.vol[0] = 15;
    // The moduli keep every seeded value in range; for example seed 20 gives vol[1] 4, pitch[1] 7
    // and duty[0] 4.
    s.vol[1] = seed % 16;
    s.vol[2] = 2;
    s.numPitch = 2;
    s.pitch[0] = -12;
    s.pitch[1] = seed % 13;
    s.pitchLoop = true;
    s.numDuty = 1;
    s.duty[0] = seed % 8;
    return s;
}
} // namespace programtest
