/*
 * Times capturing the register writes of a synthetic NSF module built in memory. Each iteration
 * loads a fresh player and captures 20 seconds of each of up to eight songs into one command list,
 * so loading and capture are both timed. The record count of the last iteration is reported.
 */
#include <benchmark/benchmark.h>

#include "chipimport/NsfPlayer.h"

#include <vector>

namespace
{

/** An eight-song module whose PLAY routine writes every 2A03 sound register ($4000-$4013, $4015, $4017)
    each frame, with values that change from frame to frame. */
std::vector<uint8_t> syntheticModule()
{
    std::vector<uint8_t> bytes (128, 0);
    const char magic[] = "NESM\x1a\x01\x08\x01";
    std::copy (magic, magic + 8, bytes.begin());
    // Little-endian: put16 (0x0C, 0x8010) stores 0x10 at 0x0C and 0x80 at 0x0D.
    auto put16 = [&bytes] (size_t at, unsigned v)
    {
        bytes[at] = (uint8_t)v;
        bytes[at + 1] = (uint8_t)(v >> 8);
    };
    put16 (0x08, 0x8000); // load
    put16 (0x0A, 0x8000); // INIT
    put16 (0x0C, 0x8010); // PLAY
    put16 (0x6E, 16639);

    std::vector<uint8_t> code;
    const auto emit = [&code] (std::initializer_list<uint8_t> b)
    {
        for (auto v : b)
            code.push_back (v);
    };
    emit ({0x85, 0x01, 0x60}); // INIT: STA $01; RTS
    // Pads with 0xEA to offset 0x10 so that PLAY begins at 0x8010, the address written for it,
    // given the load address 0x8000.
    while (code.size() < 0x10)
        code.push_back (0xEA);
    emit ({0xA5, 0x00, 0x18, 0x65, 0x01, 0x69, 0x01, 0x85, 0x00}); // PLAY: $00 += song + 1
    for (unsigned reg = 0; reg <= 0x17; ++reg)
    {
        // Skipping these two leaves 22 of the 24 registers from 0x00 to 0x17, the ones the module
        // comment lists.
        if (reg == 0x14 || reg == 0x16)
            continue;
        emit ({0x8D, (uint8_t)reg, 0x40, 0x49, (uint8_t)(reg * 11)}); // STA $40xx; EOR #n
    }
    code.push_back (0x60);
    // The code goes right after the 128-byte header, so its first byte is what lands at the load
    // address.
    bytes.insert (bytes.end(), code.begin(), code.end());
    return bytes;
}

void fullNsfCapture (benchmark::State& state)
{
    const auto module = syntheticModule();
    size_t records = 0;
    for (auto _ : state)
    {
        vesk::NsfPlayer player;
        player.loadData (module.data(), module.size());
        std::vector<vesk::VgmCommand> commands;
        uint64_t time = 0;
        for (int song = 0; song < player.songCount && song < 8; ++song)
            time = player.captureSong (song, player.rate * 20, commands, time);
        records = commands.size();
        benchmark::DoNotOptimize (commands.data());
    }
    state.counters["records"] = (double)records;
}

} // namespace

BENCHMARK (fullNsfCapture)->Unit (benchmark::kMillisecond);
