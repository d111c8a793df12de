// The pictures at the top of the README (docs/brennik-classic.png and docs/brennik-modern.png,
// copied there by scripts/snapshots.sh): the editor as a musician sees it while playing a factory
// preset, its strips lit by the notes and the oscilloscope drawing the sound.
#include "ui/FakePlatform.h"
#include "ui/Snapshot.h"
#include "ui/UiTestSupport.h"
#include "ui/panels/PanelTestAccess.h"
#include "ui/shell/BrennikUi.h"

#include <gtest/gtest.h>

namespace
{
using vesk::ui::Palette;

struct ReadmeSnapshot : testing::Test
{
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    FakePlatform desktop{juce::Rectangle<int> (0, 0, 3840, 2400)};
    uitest::EditorFixture f;

    int presetIndex (const juce::String& name)
    {
        for (int i = 0; i < f.processor.getNumPrograms(); ++i)
            if (f.processor.getProgramName (i) == name)
                return i;
        return -1;
    }

    // Holds the notes (MIDI channel, key) for a little over a second, as the host would play them.
    void play (std::initializer_list<std::pair<int, int>> notes)
    {
        f.processor.setPlayConfigDetails (0, 2, rate, blockSize);
        f.processor.prepareToPlay (rate, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (const auto& [channel, key] : notes)
            midi.addEvent (juce::MidiMessage::noteOn (channel, key, (juce::uint8)100), 0);
        for (int block = 0; block < 110; ++block)
        {
            buffer.clear();
            f.processor.processBlock (buffer, midi);
            midi.clear();
        }
    }

    // The editor opened on the sounding processor, past the oscilloscope's start-up animation.
    BrennikEditor& open()
    {
        auto& e = f.open();
        e.setSize (1280, 980);
        e.topBar.timerCallback();
        vesk::WaveformDisplayTestAccess::tick (e.waveformDisplay, vesk::WaveformDisplay::introLength);
        uitest::pumpMessages();
        return e;
    }

    // The scope draws a trace away from its centre line in many columns.
    static void expectTrace (const juce::Image& image, const juce::Component& scope)
    {
        int offCentre = 0;
        for (int x = 8; x < scope.getWidth() - 8; x += 4)
            if (std::abs (scopeTraceRow (image, scope.getBounds(), x) - scope.getHeight() / 2) > scope.getHeight() / 10)
                ++offCentre;
        EXPECT_GT (offCentre, 20) << "the oscilloscope shows the sound";
    }
};
} // namespace

TEST_F (ReadmeSnapshot, Classic)
{
    const auto preset = presetIndex ("Overworld (Multitrack)");
    ASSERT_GE (preset, 0);
    f.processor.setCurrentProgram (preset);
    ASSERT_GE (f.processor.apvts.getRawParameterValue ("vrc6Enabled")->load(), 0.5f);
    // One part per voice, on the routing's channels: pulses, triangle bass, VRC6 pulses and saw, noise.
    play ({{1, 72}, {2, 67}, {3, 48}, {5, 76}, {6, 64}, {7, 60}, {10, 40}});

    auto& e = open();
    EXPECT_TRUE (e.channelStrips.vrc6Visible);
    EXPECT_TRUE (e.topBar.presetBox.getText().startsWith ("Overworld"));
    const auto image = snapshot::render (e);
    EXPECT_TRUE (snapshot::write ("brennik-classic", image));
    expectTrace (image, e.waveformDisplay);
    for (auto type : {vesk::ChannelType::pulse1, vesk::ChannelType::vrc6Saw})
    {
        const auto& strip = e.channelStrips.getStrip (type);
        const auto lamp = strip.getBounds().getPosition() + e.channelStrips.getPosition() + juce::Point<int> (20, 19);
        EXPECT_GT (image.getPixelAt (lamp.x, lamp.y).getBrightness(), 0.5f) << "a sounding strip's lamp is lit";
    }
}

TEST_F (ReadmeSnapshot, Modern)
{
    const auto preset = presetIndex ("Modern Pulse Pad");
    ASSERT_GE (preset, 0);
    f.processor.setCurrentProgram (preset);
    play ({{1, 57}, {1, 60}, {1, 64}, {1, 69}});

    auto& e = open();
    EXPECT_TRUE (e.modernPanel.isVisible());
    EXPECT_TRUE (e.topBar.presetBox.getText().startsWith ("Modern Pulse Pad"));
    const auto image = snapshot::render (e);
    EXPECT_TRUE (snapshot::write ("brennik-modern", image));
    expectTrace (image, e.waveformDisplay);
    EXPECT_GT (image.getPixelAt (640, 20).getBrightness(), Palette::background.getBrightness()) << "the top bar";
}
