#include "ProgramTestSupport.h"

#include "chipimport/VgmImporter.h"
#include "support/AudioBuffers.h"

namespace
{
using programtest::TempLibraryFixture;

class ImportedPresetRender : public TempLibraryFixture
{
protected:
    // A pulse instrument as the chip-music importer saves it, with a short volume macro.
    int importPulseInstrument()
    {
        vesk::VgmImporter::Scan scan;
        scan.ok = true;
        scan.name = "Some Song";
        scan.category = "VGM/Some Song";
        scan.sourceFile = "some.vgm";
        scan.rate = 60;
        vesk::ExtractedInstrument pulse;
        pulse.name = "Pulse1 Tone 1";
        pulse.channel = 0;
        pulse.duty = 2;
        pulse.volume = 12;
        pulse.seq.numVol = 3;
        pulse.seq.vol[0] = 12, pulse.seq.vol[1] = 8, pulse.seq.vol[2] = 4;
        scan.instruments.push_back (pulse);
        EXPECT_EQ (vesk::VgmImporter::saveSelected (scan, {true}, processor->presetManager), 1);
        return processor->presetManager.indexOfPreset ("Pulse1 Tone 1", "VGM/Some Song");
    }

    int factoryIndex (const char* name) const { return processor->presetManager.indexOfPreset (name, {}); }

    // Plays a note with the given program, then the imported sound after it; returns the latter.
    juce::AudioBuffer<float> importedAfter (int program, int imported)
    {
        constexpr int block = 512;
        processor->setRateAndBufferSizeDetails (48000.0, block);
        processor->prepareToPlay (48000.0, block);
        juce::AudioBuffer<float> buffer (2, block);
        auto play = [&] (int blocks)
        {
            juce::AudioBuffer<float> all (2, block * blocks);
            for (int b = 0; b < blocks; ++b)
            {
                juce::MidiBuffer midi;
                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
                if (b == blocks / 2)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
                processor->processBlock (buffer, midi);
                for (int c = 0; c < 2; ++c)
                    all.copyFrom (c, b * block, buffer, c, 0, block);
            }
            return all;
        };

        processor->setCurrentProgram (program);
        play (60);
        // The sound before dies away first: one still heard as the program changes fades out, and the imported
        // sound would start later.
        for (int b = 0; b < 2000 && (b == 0 || buffer.getMagnitude (0, block) > 0.0f); ++b)
        {
            juce::MidiBuffer none;
            processor->processBlock (buffer, none);
        }
        EXPECT_EQ (buffer.getMagnitude (0, block), 0.0f);
        processor->setCurrentProgram (imported);
        return play (60);
    }
};
} // namespace

// An imported instrument is a whole sound: what was loaded before it leaves no trace.
TEST_F (ImportedPresetRender, SoundsTheSameWhateverWasLoadedBefore)
{
    const int imported = importPulseInstrument();
    ASSERT_GE (imported, (int)processor->presetManager.factoryCount);

    const int sweepBass = factoryIndex ("Filter Sweep Bass");
    const int echoLead = factoryIndex ("Echo Lead");
    ASSERT_GE (sweepBass, 0);
    ASSERT_GE (echoLead, 0);

    const auto afterBass = importedAfter (sweepBass, imported);
    const auto afterLead = importedAfter (echoLead, imported);
    EXPECT_GT (afterBass.getMagnitude (0, 0, afterBass.getNumSamples()), 0.05f);
    EXPECT_TRUE (testsupport::identical (afterBass, afterLead));
}
