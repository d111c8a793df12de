/*
 * Checks that the processor stays at digital silence until a note arrives, and that a note still
 * sounds afterwards. The check covers the Classic and Modern engines, three sample rates and five
 * ways a host can start or restart the processor. Instance owns one processor and records the rate
 * it was last prepared at, so renderPeak can turn seconds into whole blocks; prepare must run
 * before any render. Two further tests keep an idle instance silent through engine switches and
 * program changes.
 */
#include <gtest/gtest.h>

#include "ProcessorHarness.h"

#include <string>

namespace
{
// Every silent render must peak strictly below this level on both channels.
constexpr float kSilence = 1.0e-5f; // -100 dBFS
constexpr int kBlock = 512;

// Each value picks one setup sequence that runs before the silence check; nameOf gives its label
// for the failure trace.
enum class Scenario
{
    firstActivation,
    reactivation,
    hostReset,
    resetAfterANote,
    sampleRateChange,
};

const char* nameOf (Scenario s)
{
    switch (s)
    {
        case Scenario::firstActivation:
            return "first activation";
        case Scenario::reactivation:
            return "releaseResources then prepareToPlay";
        case Scenario::hostReset:
            return "host reset";
        case Scenario::resetAfterANote:
            return "host reset while a note sounds";
        case Scenario::sampleRateChange:
            return "sample-rate change";
    }
    // Every listed case returns, so this is reached only for a value outside the enum.
    return "";
}

struct Instance
{
    // When modern is true, engineMode is set to 1 through its normalised value and notifies as a
    // host change would; false keeps the processor's default engine.
    explicit Instance (bool modern)
    {
        processor = std::make_unique<BrennikProcessor>();
        if (modern)
        {
            auto* p = processor->apvts.getParameter ("engineMode");
            p->setValueNotifyingHost (p->convertTo0to1 (1.0f));
        }
    }

    // Sets the rate details before prepareToPlay and keeps the rate so renderPeak can size its
    // loop.
    void prepare (double rate)
    {
        processor->setRateAndBufferSizeDetails (rate, kBlock);
        processor->prepareToPlay (rate, kBlock);
        sampleRate = rate;
    }

    // The loudest sample of the given time, over both channels.
    float renderPeak (double seconds, juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        float peak = 0.0f;
        // Rounds up to whole blocks, so at least the asked time is rendered: 0.6 s at 44100 Hz is
        // 26460 samples, or 51.68 blocks, so 52.
        const int blocks = (int)std::ceil (seconds * sampleRate / kBlock);
        for (int b = 0; b < blocks; ++b)
        {
            processor->processBlock (buffer, midi);
            // The MIDI goes out only with the first block; without the clear the note-on would be
            // sent again with every block.
            midi.clear();
            // The comparison is negated so that a NaN sample also becomes the peak, and a NaN peak
            // then fails any less-than check.
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < kBlock; ++n)
                    if (!(std::abs (buffer.getSample (c, n)) <= peak))
                        peak = std::abs (buffer.getSample (c, n));
        }
        return peak;
    }

    float playNote (double seconds)
    {
        juce::MidiBuffer midi;
        // Middle C at velocity 110 on channel 1, at sample 0 of the first block.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)110), 0);
        return renderPeak (seconds, midi);
    }

    std::unique_ptr<BrennikProcessor> processor;
    double sampleRate = 44100.0;
};
} // namespace

// An instance makes no sound of its own: from the first sample until the first note, whenever the host
// (re)starts it, and a note still sounds afterwards.
TEST (StartupSilence, NoSoundUntilTheFirstNote)
{
    const Scenario scenarios[] = {Scenario::firstActivation, Scenario::reactivation, Scenario::hostReset,
                                  Scenario::resetAfterANote, Scenario::sampleRateChange};
    // Every scenario runs on both engines at each rate: 2 × 3 × 5 = 30 fresh instances.
    for (const bool modern : {false, true})
        for (const double rate : {44100.0, 48000.0, 96000.0})
            for (const auto scenario : scenarios)
            {
                SCOPED_TRACE (std::string (modern ? "Modern, " : "Classic, ") + std::to_string ((int)rate) + " Hz, " +
                              nameOf (scenario));
                Instance instance (modern);
                instance.prepare (rate);
                switch (scenario)
                {
                    case Scenario::firstActivation:
                        break;
                    case Scenario::reactivation:
                        instance.renderPeak (0.1);
                        instance.processor->releaseResources();
                        instance.prepare (rate);
                        break;
                    case Scenario::hostReset:
                        instance.renderPeak (0.1);
                        instance.processor->reset();
                        break;
                    case Scenario::resetAfterANote:
                        // ASSERT ends this pass if the note is not heard, because a silent output
                        // after the reset would then prove nothing.
                        ASSERT_GT (instance.playNote (0.1), 0.05f);
                        instance.processor->reset();
                        break;
                    case Scenario::sampleRateChange:
                        instance.renderPeak (0.1);
                        instance.processor->releaseResources();
                        // Always a different rate: 44100 moves to 96000, and 48000 or 96000 moves
                        // to 44100.
                        instance.prepare (rate == 44100.0 ? 96000.0 : 44100.0);
                        break;
                }

                // 0.6 s with no MIDI at all must stay below -100 dBFS.
                EXPECT_LT (instance.renderPeak (0.6), kSilence);
                EXPECT_GT (instance.playNote (0.2), 0.05f) << "a note sounds after the silence";
            }
}

// Switching the engine restarts the output stage too: no burst from the idle chip either way.
TEST (StartupSilence, EngineSwitchWithoutANoteStaysSilent)
{
    Instance instance (false);
    instance.prepare (48000.0);
    auto* mode = instance.processor->apvts.getParameter ("engineMode");
    // Classic to Modern, back to Classic, then Modern again, with 0.3 s of silence required after
    // each switch.
    for (const float engine : {1.0f, 0.0f, 1.0f})
    {
        mode->setValueNotifyingHost (mode->convertTo0to1 (engine));
        EXPECT_LT (instance.renderPeak (0.3), kSilence) << "engine " << engine;
    }
}

// A program change, like a reset, leaves an idle instance silent even when the new sound enables other
// voices of the chip.
TEST (StartupSilence, ProgramChangeStaysSilent)
{
    Instance instance (false);
    instance.prepare (44100.0);
    // Program indexes spread over the list, each switched to with no note in between.
    for (const int program : {0, 5, 40, 90})
    {
        instance.processor->setCurrentProgram (program);
        EXPECT_LT (instance.renderPeak (0.3), kSilence) << "program " << program;
    }
}
