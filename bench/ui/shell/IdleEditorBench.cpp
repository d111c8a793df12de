// One second of an idle Classic editor as a host's window shows it: the FX tab open with every
// effect on, the VRC6 expansion on so that all eight strips show, every channel sounding, and the
// oscilloscope drawing a live trace. Each second the panels' timers tick as they do in the
// editor (the scope 30 times, the strips and the effects bar 15 times, the top bar 4 times); what
// they mark for repainting is painted at each of the 30 frames, clipped to the marked areas as a
// window's peer paints them. Reported: the message thread's time for that second (ticks and
// paints), and how much of the window the second paints.
#include "processor/BrennikProcessor.h"
#include "ui/shell/BrennikEditor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace vesk
{
struct ChannelStripComponentTestAccess
{
    static void tick (ChannelStripComponent& s) { s.timerCallback(); }
};

struct BarTestAccess
{
    template <typename Bar> static void tick (Bar& bar) { bar.timerCallback(); }
};

struct WaveformDisplayTestAccess
{
    static void tick (WaveformDisplay& d) { d.timerCallback(); }
};
} // namespace vesk

namespace
{
// Collects the areas that the editor and its children mark for repainting, in the editor's
// coordinates, as a window's peer would.
class RepaintRecorder final : public juce::CachedComponentImage
{
public:
    explicit RepaintRecorder (juce::Component& c)
        : component (c)
    {
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        marked.add (component.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        marked.add (area);
        return true;
    }
    void releaseResources() override {}

    juce::RectangleList<int> marked;

private:
    juce::Component& component;
};

struct IdleEditor
{
    static constexpr int framesPerSecond = 30;

    IdleEditor()
    {
        // The editor reads its settings below HOME: keep the user's own out of the figures.
        std::string home = "/tmp/brennik-bench-XXXXXX";
        if (mkdtemp (home.data()) != nullptr)
        {
            setenv ("HOME", home.c_str(), 1);
            setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        }
        for (const auto* id :
             {"vrc6Enabled", "dpcmEnabled", "bcEnabled", "fltEnabled", "chEnabled", "dlEnabled", "rvEnabled"})
            processor.apvts.getParameter (id)->setValueNotifyingHost (1.0f);
        for (auto& active : processor.channelActive)
            active.store (true);

        editor.reset (dynamic_cast<BrennikEditor*> (processor.createEditor()));
        editor->setSize (BrennikEditor::designWidth, BrennikEditor::designHeight);
        editor->setVisible (true); // repaints of a hidden window mark nothing
        recorder = new RepaintRecorder (*editor);
        editor->setCachedComponentImage (recorder);

        // Past the scope's start-up animation, with the first frame painted whole.
        for (int i = 0; i < vesk::WaveformDisplay::introLength; ++i)
            vesk::WaveformDisplayTestAccess::tick (editor->waveformDisplay);
        paint (editor->getLocalBounds());
        recorder->marked.clear();
    }

    ~IdleEditor() { editor->setCachedComponentImage (nullptr); }

    // What the audio thread leaves in the ring during one frame: a pulse lead over a triangle bass.
    void playOneFrame()
    {
        auto& ring = processor.scopeBuffer;
        constexpr int samplesPerFrame = 48000 / framesPerSecond;
        int write = ring.writeIndex.load();
        for (int i = 0; i < samplesPerFrame; ++i, ++clock)
        {
            const auto t = static_cast<float> (clock);
            const float pulse = std::fmod (t, 109.0f) < 27.0f ? 0.45f : -0.15f;
            const float bass = 0.3f * (2.0f * std::abs (std::fmod (t / 218.0f, 2.0f) - 1.0f) - 1.0f);
            ring.samples[static_cast<size_t> (write)].store (pulse + bass, std::memory_order_relaxed);
            write = (write + 1) % vesk::WaveformBuffer::size;
        }
        ring.writeIndex.store (write);
    }

    // The timers due at a frame of the second, in the editor's own rates.
    void tick (int frame)
    {
        vesk::WaveformDisplayTestAccess::tick (editor->waveformDisplay);
        if (frame % 2 == 0)
        {
            for (int i = 0; i < vesk::ChannelStripArea::numStrips; ++i)
                vesk::ChannelStripComponentTestAccess::tick (
                    editor->channelStrips.getStrip (static_cast<vesk::ChannelType> (i)));
            vesk::BarTestAccess::tick (editor->effectsBar);
        }
        if ((frame * 4) % framesPerSecond < 4)
            editor->topBar.timerCallback();
    }

    void paint (const juce::RectangleList<int>& area)
    {
        juce::Graphics g (canvas);
        g.reduceClipRegion (area);
        editor->paintEntireComponent (g, true);
    }

    // One second: returns the painted pixels.
    juce::int64 runOneSecond()
    {
        juce::int64 pixels = 0;
        for (int frame = 0; frame < framesPerSecond; ++frame)
        {
            playOneFrame();
            tick (frame);
            auto marked = recorder->marked;
            recorder->marked.clear();
            marked.consolidate();
            for (const auto& r : marked)
                pixels += static_cast<juce::int64> (r.getWidth()) * r.getHeight();
            if (!marked.isEmpty())
                paint (marked);
        }
        return pixels;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    BrennikProcessor processor;
    std::unique_ptr<BrennikEditor> editor;
    RepaintRecorder* recorder = nullptr; // owned by the editor
    juce::Image canvas{juce::Image::ARGB, BrennikEditor::designWidth, BrennikEditor::designHeight, true};
    juce::int64 clock = 0;
};

void idleClassicEditorSecond (benchmark::State& state)
{
    IdleEditor idle;
    juce::int64 pixels = 0;
    for (auto _ : state)
        pixels = idle.runOneSecond();
    state.counters["paintedShare"] =
        static_cast<double> (pixels) /
        (IdleEditor::framesPerSecond * BrennikEditor::designWidth * BrennikEditor::designHeight);
}
BENCHMARK (idleClassicEditorSecond)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
} // namespace
