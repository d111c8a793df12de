// Importing a bank runs on the message thread, so the host's window waits for it: the time per
// entry must stay small for banks of thousands of presets. Each entry is a factory preset as a
// bank export writes it; each import goes into an empty library on the disk that holds /tmp.
#include "presets/PresetManager.h"

#include <benchmark/benchmark.h>

namespace
{
void importBankOfFactoryPresets (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto entries = (int)state.range (0);
    const auto folder = juce::File::createTempFile ("brennik-bench");
    folder.createDirectory();

    const auto bank = folder.getChildFile ("Big.veskbank");
    {
        const vesk::PresetManager source (folder.getChildFile ("Source"));
        std::vector<int> indices;
        for (int i = 0; i < entries; ++i)
            indices.push_back (i % (int)source.factoryCount);
        source.exportBank ("Big", indices, bank);
    }

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto library = folder.getChildFile ("Library");
        library.deleteRecursively();
        library.createDirectory();
        vesk::PresetManager manager (library);
        state.ResumeTiming();

        if (manager.importBank (bank, nullptr) != entries)
        {
            state.SkipWithError ("not every entry was imported");
            break;
        }
    }
    state.counters["perEntry"] = benchmark::Counter ((double)entries, benchmark::Counter::kIsIterationInvariantRate |
                                                                          benchmark::Counter::kInvert);
    folder.deleteRecursively();
}
BENCHMARK (importBankOfFactoryPresets)->Arg (500)->Arg (2000)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
