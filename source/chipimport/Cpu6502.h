#pragma once

#include <cstdint>
#include <functional>

namespace vesk
{

/** The NMOS 6502 core of the NES 2A03, interpreted one instruction at a time against a bus that the owner
    supplies. No decimal arithmetic, no interrupt inputs, no reset sequence; timing from a fixed per-opcode
    table. The common undocumented read-modify-write, load/store and NOP opcodes run; every other
    undocumented opcode halts the processor (`jammed`). */
class Cpu6502
{
public:
    enum Flag : uint8_t
    {
        flagC = 0x01,
        flagZ = 0x02,
        flagI = 0x04,
        flagD = 0x08,
        flagB = 0x10,
        flagU = 0x20,
        flagV = 0x40,
        flagN = 0x80
    };

    std::function<uint8_t (uint16_t)> read;
    std::function<void (uint16_t, uint8_t)> write;

    uint16_t pc = 0;
    uint8_t a = 0;
    uint8_t x = 0;
    uint8_t y = 0;
    uint8_t sp = 0xFD;
    uint8_t p = 0x24;
    uint64_t cycles = 0;
    bool jammed = false;

    /** Runs one instruction; false when the processor is (or has just become) jammed. */
    bool step();

    /** Runs the subroutine at `address` until it returns to the caller (true), halts or spends `maxCycles`
        (false). */
    bool call (uint16_t address, uint8_t regA, uint8_t regX, uint8_t regY, uint64_t maxCycles);

private:
    bool execute();
    uint8_t fetch() { return read (pc++); }
    uint16_t fetch16()
    {
        const uint8_t low = fetch();
        return (uint16_t)(low | (fetch() << 8));
    }
    uint16_t addrIndX();
    uint16_t addrIndY();
    void branch (bool taken);
    void opAdc (uint8_t value);
    void opCmp (uint8_t reg, uint8_t value);
    uint8_t opAsl (uint8_t value);
    uint8_t opLsr (uint8_t value);
    uint8_t opRol (uint8_t value);
    uint8_t opRor (uint8_t value);

    void push (uint8_t value) { write ((uint16_t)(0x0100 | sp--), value); }
    uint8_t pull() { return read ((uint16_t)(0x0100 | ++sp)); }
    void setZN (uint8_t value) { p = (uint8_t)((p & ~(flagZ | flagN)) | (value == 0 ? flagZ : 0) | (value & flagN)); }
    void setFlag (uint8_t flag, bool on) { p = (uint8_t)(on ? (p | flag) : (p & ~flag)); }
};

} // namespace vesk
