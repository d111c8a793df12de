/*
 * Measures how fast the 6502 emulator runs a fixed loop of mixed instructions, reported as
 * "emulated_MHz": emulated cycles per second of wall time. A 64 KiB array backs the cpu's read and
 * write callbacks, with the loop copied to $0200 and a zero-page pointer set before timing. Each
 * iteration calls the cpu at $0200 and adds the cycles it really advanced.
 */
#include <benchmark/benchmark.h>

#include "chipimport/Cpu6502.h"

#include <array>
#include <cstdint>

namespace
{

// A loop of mixed loads, stores, arithmetic, read-modify-write, a subroutine call and branches, at $0200.
constexpr uint8_t mixedLoop[] = {
    0xB5, 0x10,                                     // $0200 LDA $10,X
    0x69, 0x03,                                     //       ADC #$03
    0x99, 0x00, 0x03,                               //       STA $0300,Y
    0xE8,                                           //       INX
    0xB1, 0x20,                                     //       LDA ($20),Y
    0x49, 0x5A,                                     //       EOR #$5A
    0x06, 0x40,                                     //       ASL $40
    0xEE, 0x00, 0x04,                               //       INC $0400
    0x20, 0x20, 0x02,                               //       JSR $0220
    0x88,                                           //       DEY
    0xD0, 0xE9,                                     //       BNE $0200
    0x4C, 0x00, 0x02,                               //       JMP $0200
    0xEA, 0xEA,                                     //       (padding up to $0220)
    0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xC9, 0x80, // $0220 CMP #$80
    0x6A,                                           //       ROR A
    0xAA,                                           //       TAX
    0x60,                                           //       RTS
};

void emulatedSpeed (benchmark::State& state)
{
    // Static, so the capture-free read and write lambdas below can name it; it also keeps 64 KiB
    // off the stack.
    static std::array<uint8_t, 65536> memory{};
    std::copy (std::begin (mixedLoop), std::end (mixedLoop), memory.begin() + 0x0200);
    // Little-endian pointer at $20/$21: bytes 0x00 and 0x05 make $0500, the base that LDA ($20),Y
    // reads from.
    memory[0x20] = 0x00;
    memory[0x21] = 0x05;

    vesk::Cpu6502 cpu;
    cpu.read = [] (uint16_t address) { return memory[address]; };
    cpu.write = [] (uint16_t address, uint8_t value) { memory[address] = value; };

    // The program at $0200 never returns on its own (BNE and JMP both go back to it), so this
    // count passed to call is what ends each run.
    constexpr uint64_t cyclesPerRun = 10000000;
    uint64_t total = 0;
    for (auto _ : state)
    {
        const auto before = cpu.cycles;
        // A run may stop inside the JSR with its return address still pushed, so the stack pointer
        // is reset before each call to keep it from drifting.
        cpu.sp = 0xFD;
        benchmark::DoNotOptimize (cpu.call (0x0200, 0, 0, 0, cyclesPerRun));
        // Counts the cycles actually advanced rather than assuming cyclesPerRun, so any overshoot
        // by the last instruction is included.
        total += cpu.cycles - before;
    }
    // kIsRate divides by elapsed time: 10,000,000 cycles in 5 ms gives 10 / 0.005 = 2000 MHz.
    state.counters["emulated_MHz"] = benchmark::Counter ((double)total / 1e6, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK (emulatedSpeed)->Unit (benchmark::kMillisecond);
