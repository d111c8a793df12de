#include "processor/WaveformBuffer.h"
#include "ui/panels/WaveformDisplay.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace vesk
{
struct WaveformDisplayTestAccess
{
    static void finishIntro (WaveformDisplay& d)
    {
        for (int i = 0; i < WaveformDisplay::introLength; ++i)
            d.timerCallback();
    }
};
} // namespace vesk

namespace
{
// One oscilloscope frame at the editor's default size (the Classic strip, 1272 x 56), painted
// in software on the calling thread: during the start-up animation and on a live trace.
enum class Signal
{
    pulse, // a chip pulse lead with a triangle bass
    sine,  // a smooth wave with a fast ripple on it
    noise  // the noise channel: a new random level every sample
};

void paintFrame (benchmark::State& state, bool intro, int height, Signal signal, float scale = 1.0f)
{
    static juce::ScopedJuceInitialiser_GUI juce;
    vesk::WaveformBuffer ring;
    juce::Random random (7);
    for (int i = 0; i < vesk::WaveformBuffer::size; ++i)
    {
        const float x = (float)i;
        float v = 0.0f;
        switch (signal)
        {
            case Signal::pulse:
                v = ((i / 18) % 4 == 0 ? 0.5f : -0.2f) +
                    0.3f * (2.0f * std::abs (std::fmod (x / 150.0f, 2.0f) - 1.0f) - 1.0f);
                break;
            case Signal::sine:
                v = 0.8f * std::sin (x * 0.05f) + 0.1f * std::sin (x * 0.73f);
                break;
            case Signal::noise:
                v = random.nextFloat() * 1.2f - 0.6f;
                break;
        }
        ring.samples[(size_t)i].store (v);
    }
    ring.writeIndex.store (700);

    vesk::WaveformDisplay display (ring);
    display.setSize (1272, height);
    if (!intro)
        vesk::WaveformDisplayTestAccess::finishIntro (display);

    juce::Image image (juce::Image::ARGB, juce::roundToInt (1272.0f * scale), juce::roundToInt ((float)height * scale),
                       true);
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        display.paint (g); // the first frame builds the word mask, once per size
    }
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        display.paint (g);
        benchmark::ClobberMemory();
    }
}

void BM_WaveformFrameIntro (benchmark::State& state)
{
    paintFrame (state, true, 56, Signal::pulse);
}
void BM_WaveformFramePulse (benchmark::State& state)
{
    paintFrame (state, false, 56, Signal::pulse);
}
void BM_WaveformFrameSine (benchmark::State& state)
{
    paintFrame (state, false, 56, Signal::sine);
}
void BM_WaveformFrameNoise (benchmark::State& state)
{
    paintFrame (state, false, 56, Signal::noise);
}
// On a display at twice the pixel density: four times the pixels.
void BM_WaveformFrameNoiseDoubleDensity (benchmark::State& state)
{
    paintFrame (state, false, 56, Signal::noise, 2.0f);
}
void BM_WaveformFrameModernStrip (benchmark::State& state)
{
    paintFrame (state, false, 22, Signal::sine);
}
} // namespace

BENCHMARK (BM_WaveformFrameIntro)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_WaveformFramePulse)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_WaveformFrameSine)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_WaveformFrameNoise)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_WaveformFrameNoiseDoubleDensity)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_WaveformFrameModernStrip)->Unit (benchmark::kMicrosecond);
