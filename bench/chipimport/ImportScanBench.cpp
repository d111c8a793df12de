#include <benchmark/benchmark.h>

#include "chipimport/NsfPlayer.h"
#include "chipimport/VgmImporter.h"
#include "chipimport/VgmInstrumentExtractor.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace
{

// Eight songs; PLAY stores a changing value into every sound register, $4017 down to $4000 (leaving out
// $4014 and $4016), once per frame.
std::vector<uint8_t> everyRegisterModule()
{
    std::vector<uint8_t> module{'N', 'E', 'S', 'M', 0x1A, 1, 8, 1, 0x00, 0x80, 0x00, 0x80, 0x10, 0x80};
    module.resize (128, 0);
    module[0x6E] = 0xFF; // 16,639 us: 60 Hz
    module[0x6F] = 0x40;

    const std::vector<uint8_t> init{0x85, 0x01, 0x60}; // STA $01; RTS
    const std::vector<uint8_t> play{
        0xE6, 0x00,             // INC $00
        0xA2, 0x17,             // LDX #$17
        0xE0, 0x14, 0xF0, 0x0D, // loop: CPX #$14; BEQ next
        0xE0, 0x16, 0xF0, 0x09, // CPX #$16; BEQ next
        0x8A, 0x18,             // TXA; CLC
        0x65, 0x00, 0x65, 0x01, // ADC $00; ADC $01
        0x9D, 0x00, 0x40,       // STA $4000,X
        0xCA, 0x10, 0xEC,       // next: DEX; BPL loop
        0x60,                   // RTS
    };
    std::vector<uint8_t> program (0x10 + play.size(), 0xEA);
    std::copy (init.begin(), init.end(), program.begin());
    std::copy (play.begin(), play.end(), program.begin() + 0x10);
    module.insert (module.end(), program.begin(), program.end());
    return module;
}

// scanFile on the module: eight songs of 20 seconds captured, then the instruments extracted.
void fullNsfScan (benchmark::State& state)
{
    const auto module = everyRegisterModule();
    juce::TemporaryFile temp (".nsf");
    temp.getFile().replaceWithData (module.data(), module.size());

    size_t instruments = 0;
    for (auto _ : state)
    {
        const auto scan = vesk::VgmImporter::scanFile (temp.getFile());
        instruments = scan.instruments.size();
        benchmark::DoNotOptimize (scan.instruments.data());
    }
    state.counters["instruments"] = (double)instruments;
}

// The extraction alone, over the module's captured writes.
void extractEveryRegisterWrites (benchmark::State& state)
{
    const auto module = everyRegisterModule();
    vesk::NsfPlayer player;
    player.loadData (module.data(), module.size());
    std::vector<vesk::VgmCommand> commands;
    uint64_t time = 0;
    for (int song = 0; song < 8; ++song)
        time = player.captureSong (song, player.rate * 20, commands, time);

    for (auto _ : state)
    {
        vesk::VgmInstrumentExtractor extractor;
        extractor.extract (commands, 0, (uint32_t)player.rate);
        benchmark::DoNotOptimize (extractor.instruments.data());
    }
    state.counters["writes"] = (double)commands.size();
}

} // namespace

BENCHMARK (fullNsfScan)->Unit (benchmark::kMillisecond);
BENCHMARK (extractEveryRegisterWrites)->Unit (benchmark::kMillisecond);
