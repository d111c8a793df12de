// The guided tour's 90 Hz tick (move, card layout, and the repaint of overlay and editor where the
// move changed them, as a window repaints them, at 1280 x 980), a keystroke in the manual's
// search box (filter, typeset and repaint), and opening the manual over the editor (build, lay
// out, paint once).
#include "processor/BrennikProcessor.h"
#include "ui/EditorSession.h"
#include "ui/overlays/ManualComponent.h"
#include "ui/shell/BrennikEditor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace
{
benchsupport::EditorSession& session()
{
    return benchsupport::editorSession();
}

void paintInto (juce::Image& image, juce::Component& component)
{
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
}

// Each timed iteration is one tick: `advance`, then the editor repainted only where the move
// changed it. Picking the next step and painting the whole frame happen untimed.
void tourTick (benchmark::State& state)
{
    auto& s = session();
    std::unique_ptr<BrennikEditor> editor (static_cast<BrennikEditor*> (s.processor.createEditor()));
    editor->startTour();
    auto& tour = *editor->tourOverlay;
    // Ends any desktop-animator animation on the overlay, jumping it to its final position, so
    // only `advance` moves it while timing runs.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&tour, true);
    juce::Image image (juce::Image::ARGB, 1280, 980, true);
    paintInto (image, *editor);
    int step = 0;
    for (auto _ : state)
    {
        if (!tour.isMoving())
        {
            state.PauseTiming();
            // Wraps around the tour. For example, with five steps, step 4 goes back to 0.
            step = (step + 1) % static_cast<int> (tour.steps.size());
            tour.showStep (step, true);
            paintInto (image, *editor);
            state.ResumeTiming();
        }
        tour.advance();
        juce::Graphics g (image);
        // Clipping to the area the last move touched makes the repaint cost only what a window
        // would repaint.
        g.reduceClipRegion (tour.lastMoveArea);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (640, 490));
    }
}
BENCHMARK (tourTick)->Unit (benchmark::kMillisecond)->Repetitions (3)->ReportAggregatesOnly (true);

void manualKeystroke (benchmark::State& state)
{
    // Called only for its side effect, so the framework is set up before the component is built.
    session();
    vesk::ManualComponent manual (nullptr);
    manual.setBounds (0, 0, 1280, 980);
    juce::Image image (juce::Image::ARGB, 1280, 980, true);
    // Typing forward and deleting back to empty gives the filter both growing and shrinking
    // queries. The cycle repeats every ten iterations.
    const juce::StringArray typed{"s", "sp", "spl", "spli", "split", "spli", "spl", "sp", "s", ""};
    int i = 0;
    for (auto _ : state)
    {
        manual.searchText = typed[i++ % typed.size()];
        manual.applyFilter();
        paintInto (image, manual);
        benchmark::DoNotOptimize (image.getPixelAt (640, 490));
    }
}
BENCHMARK (manualKeystroke)->Unit (benchmark::kMillisecond)->Repetitions (3)->ReportAggregatesOnly (true);

void manualOpen (benchmark::State& state)
{
    auto& s = session();
    std::unique_ptr<BrennikEditor> editor (static_cast<BrennikEditor*> (s.processor.createEditor()));
    juce::Image image (juce::Image::ARGB, 1280, 980, true);
    for (auto _ : state)
    {
        editor->topBar.openManual();
        paintInto (image, *editor->topBar.manualOverlay);
        benchmark::DoNotOptimize (image.getPixelAt (640, 490));
        // Destroying the overlay untimed means each timed iteration measures a fresh build, layout
        // and paint.
        state.PauseTiming();
        editor->topBar.manualOverlay.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (manualOpen)->Unit (benchmark::kMillisecond)->Repetitions (3)->ReportAggregatesOnly (true);
} // namespace
