// The top bar's 4 Hz tick, whose cost is mostly the edited-mark comparison (a copy of the
// parameter state compared with the state loaded with the preset): with nothing changed, and
// right after a knob moved (the mark then changes and the box text follows).
#include "processor/BrennikProcessor.h"
#include "ui/topbar/TopBarComponent.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
struct Bar
{
    juce::ScopedJuceInitialiser_GUI juce;
    BrennikProcessor processor;
    vesk::TopBarComponent bar{processor, processor.apvts};

    Bar()
    {
        bar.stopTimer();
        bar.setBounds (0, 0, 1280, 132);
        bar.selectPreset (71);
        bar.timerCallback();
    }
};

Bar& topBar()
{
    static Bar b;
    return b;
}

void tickSteady (benchmark::State& state)
{
    auto& b = topBar();
    for (auto _ : state)
        b.bar.timerCallback();
}
BENCHMARK (tickSteady)->Unit (benchmark::kMicrosecond);

void tickAfterKnobMove (benchmark::State& state)
{
    auto& b = topBar();
    auto* volume = b.processor.apvts.getParameter ("masterVolume");
    const float stored = volume->getValue();
    bool moved = false;
    for (auto _ : state)
    {
        state.PauseTiming();
        moved = !moved;
        volume->setValueNotifyingHost (moved ? 0.123f : stored);
        state.ResumeTiming();
        b.bar.timerCallback();
    }
}
BENCHMARK (tickAfterKnobMove)->Unit (benchmark::kMicrosecond);

// The comparison alone, as the tick makes it.
void copyStateAndCompare (benchmark::State& state)
{
    auto& b = topBar();
    const auto snapshot = b.processor.apvts.copyState().createCopy();
    for (auto _ : state)
        benchmark::DoNotOptimize (b.processor.apvts.copyState().isEquivalentTo (snapshot));
}
BENCHMARK (copyStateAndCompare)->Unit (benchmark::kMicrosecond);
} // namespace
