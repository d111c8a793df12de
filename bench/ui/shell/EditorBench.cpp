// Opening the editor (build, lay out, paint once into a 1280 x 980 image) and repainting the
// whole window at 100 % and 200 %. The first opening in a process also parses the embedded
// fonts; it is measured on its own, once.
#include "processor/BrennikProcessor.h"
#include "ui/shell/BrennikEditor.h"

#include "ui/EditorSession.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
benchsupport::EditorSession& session()
{
    return benchsupport::editorSession();
}

void paintInto (juce::Image& image, juce::Component& component, float scale)
{
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
}

void openOnce (BrennikProcessor& processor, juce::Image& image)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    paintInto (image, *editor, 1.0f);
    benchmark::DoNotOptimize (image.getPixelAt (640, 490));
}

void editorOpenFirstInProcess (benchmark::State& state)
{
    auto& s = session();
    juce::Image image (juce::Image::ARGB, 1280, 980, true);
    for (auto _ : state)
        openOnce (s.processor, image);
}
BENCHMARK (editorOpenFirstInProcess)->Iterations (1)->Unit (benchmark::kMillisecond);

void editorOpen (benchmark::State& state)
{
    auto& s = session();
    juce::Image image (juce::Image::ARGB, 1280, 980, true);
    for (auto _ : state)
        openOnce (s.processor, image);
}
BENCHMARK (editorOpen)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

void editorRepaint (benchmark::State& state)
{
    auto& s = session();
    const auto scale = static_cast<float> (state.range (0)) / 100.0f;
    std::unique_ptr<juce::AudioProcessorEditor> editor (s.processor.createEditor());
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1280 * scale), juce::roundToInt (980 * scale), true);
    for (auto _ : state)
    {
        paintInto (image, *editor, scale);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
BENCHMARK (editorRepaint)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

// The whole window at 100 % with its panels at their fullest: argument 0 the Classic engine with
// the VRC6 strips, every effect on and every channel sounding; 1 the Modern engine's panel.
void editorRepaintFilled (benchmark::State& state)
{
    session(); // the framework and a fresh HOME
    BrennikProcessor processor;
    const bool modern = state.range (0) == 1;
    for (const auto* id :
         {"vrc6Enabled", "dpcmEnabled", "bcEnabled", "fltEnabled", "chEnabled", "dlEnabled", "rvEnabled"})
        processor.apvts.getParameter (id)->setValueNotifyingHost (1.0f);
    processor.apvts.getParameter ("engineMode")->setValueNotifyingHost (modern ? 1.0f : 0.0f);
    for (auto& active : processor.channelActive)
        active.store (true);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    juce::Image image (juce::Image::ARGB, 1280, 980, true);
    for (auto _ : state)
    {
        paintInto (image, *editor, 1.0f);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
BENCHMARK (editorRepaintFilled)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
} // namespace
