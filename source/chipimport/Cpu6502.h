#pragma once

#include <cstdint>
#include <functional>

#if defined(__GNUC__)
#define VESK_CPU_INLINE __attribute__ ((always_inline)) inline
#else
#define VESK_CPU_INLINE inline
#endif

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
    VESK_CPU_INLINE uint8_t fetch() { return read (pc++); }
    VESK_CPU_INLINE uint16_t fetch16()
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
    uint8_t opInc (uint8_t value);
    uint8_t opDec (uint8_t value);
    uint8_t modify (uint16_t address, uint8_t (Cpu6502::*operation) (uint8_t));
    void bit (uint8_t value);
    void dcp (uint16_t address);
    void isc (uint16_t address);

    VESK_CPU_INLINE uint16_t zp() { return fetch(); }
    VESK_CPU_INLINE uint16_t zpx() { return (uint8_t)(fetch() + x); }
    VESK_CPU_INLINE uint16_t zpy() { return (uint8_t)(fetch() + y); }
    VESK_CPU_INLINE uint16_t absolute() { return fetch16(); }
    VESK_CPU_INLINE uint16_t absx() { return (uint16_t)(fetch16() + x); }
    VESK_CPU_INLINE uint16_t absy() { return (uint16_t)(fetch16() + y); }

    VESK_CPU_INLINE void ora (uint8_t value) { setZN (a |= value); }
    VESK_CPU_INLINE void andA (uint8_t value) { setZN (a &= value); }
    VESK_CPU_INLINE void eor (uint8_t value) { setZN (a ^= value); }
    VESK_CPU_INLINE void lda (uint8_t value) { setZN (a = value); }
    VESK_CPU_INLINE void ldx (uint8_t value) { setZN (x = value); }
    VESK_CPU_INLINE void ldy (uint8_t value) { setZN (y = value); }
    VESK_CPU_INLINE void lax (uint8_t value) { setZN (a = x = value); }
    VESK_CPU_INLINE void sbc (uint8_t value) { opAdc ((uint8_t)~value); }
    VESK_CPU_INLINE void slo (uint16_t address) { ora (modify (address, &Cpu6502::opAsl)); }
    VESK_CPU_INLINE void rla (uint16_t address) { andA (modify (address, &Cpu6502::opRol)); }
    VESK_CPU_INLINE void sre (uint16_t address) { eor (modify (address, &Cpu6502::opLsr)); }
    VESK_CPU_INLINE void rra (uint16_t address) { opAdc (modify (address, &Cpu6502::opRor)); }

    VESK_CPU_INLINE void push (uint8_t value) { write ((uint16_t)(0x0100 | sp--), value); }
    VESK_CPU_INLINE uint8_t pull() { return read ((uint16_t)(0x0100 | ++sp)); }
    VESK_CPU_INLINE void setZN (uint8_t value)
    {
        p = (uint8_t)((p & ~(flagZ | flagN)) | (value == 0 ? flagZ : 0) | (value & flagN));
    }
    VESK_CPU_INLINE void setFlag (uint8_t flag, bool on) { p = (uint8_t)(on ? (p | flag) : (p & ~flag)); }
};

} // namespace vesk
