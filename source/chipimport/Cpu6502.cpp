/*
 * Interprets 6502 instructions one at a time: execute() fetches an opcode through the read
 * callback, charges its base cycles from a table, resolves the operand with an addressing helper
 * and updates A, X, Y, sp, pc and P. Fetches, stack traffic and operands all go through read and
 * write, so both must be set first, and the order of calls here is the order the bus sees. step()
 * runs one instruction; call() plants a return address that sends the routine's final RTS to $FFFF
 * and loops until that address, a halt or the cycle budget.
 */
#include "chipimport/Cpu6502.h"

#include <limits>

namespace vesk
{

// Indexed indirect: X is added to the operand inside zero page and both pointer bytes wrap there
// too, so operand $FE with X = 1 takes its low byte from $FF and its high byte from $00.
VESK_CPU_INLINE uint16_t Cpu6502::addrIndX()
{
    const uint8_t pointer = (uint8_t)(fetch() + x);
    const uint8_t low = read (pointer);
    return (uint16_t)(low | (read ((uint8_t)(pointer + 1)) << 8));
}

// Indirect indexed: the pointer's two bytes wrap in zero page ($FF pairs with $00), then Y is
// added to the full 16-bit base, wrapping past $FFFF; this path adds no cycle when a page is
// crossed.
VESK_CPU_INLINE uint16_t Cpu6502::addrIndY()
{
    const uint8_t pointer = fetch();
    const uint8_t low = read (pointer);
    const auto base = (uint16_t)(low | (read ((uint8_t)(pointer + 1)) << 8));
    return (uint16_t)(base + y);
}

// The offset is fetched whether or not the branch is taken, so pc always moves past it; the jump
// is relative to the next instruction, so a BNE at $1000 with offset $FE comes back to $1000, and
// a taken branch costs one extra cycle with no page-crossing extra.
VESK_CPU_INLINE void Cpu6502::branch (bool taken)
{
    const auto offset = (int8_t)fetch();
    if (taken)
    {
        ++cycles;
        pc = (uint16_t)(pc + offset);
    }
}

VESK_CPU_INLINE void Cpu6502::opAdc (uint8_t value)
{
    // Never decimal, whatever D says: the 2A03 has no BCD adder.
    const unsigned sum = (unsigned)a + value + (p & flagC);
    const auto result = (uint8_t)sum;
    setFlag (flagC, sum > 0xFF);
    // V is set when both inputs share a sign and the result's sign differs: $50 + $50 gives $A0
    // with V set, while $50 + $D0 gives $20 with V clear and C set.
    setFlag (flagV, ((~(a ^ value)) & (a ^ result) & 0x80) != 0);
    a = result;
    setZN (a);
}

VESK_CPU_INLINE void Cpu6502::opCmp (uint8_t reg, uint8_t value)
{
    // Unsigned subtraction with no borrow in and no write back: C means reg >= value, and Z and N
    // come from the wrapped difference, so $05 against $10 gives $F5, N set, C clear.
    setFlag (flagC, reg >= value);
    setZN ((uint8_t)(reg - value));
}

VESK_CPU_INLINE uint8_t Cpu6502::opAsl (uint8_t value)
{
    setFlag (flagC, (value & 0x80) != 0);
    const auto result = (uint8_t)(value << 1);
    setZN (result);
    return result;
}

VESK_CPU_INLINE uint8_t Cpu6502::opLsr (uint8_t value)
{
    setFlag (flagC, (value & 0x01) != 0);
    const auto result = (uint8_t)(value >> 1);
    setZN (result);
    return result;
}

VESK_CPU_INLINE uint8_t Cpu6502::opRol (uint8_t value)
{
    // The old carry goes into bit 0 before C is overwritten with bit 7, so these two lines can't
    // swap.
    const auto result = (uint8_t)((value << 1) | (p & flagC));
    setFlag (flagC, (value & 0x80) != 0);
    setZN (result);
    return result;
}

VESK_CPU_INLINE uint8_t Cpu6502::opRor (uint8_t value)
{
    // Likewise the old carry enters bit 7 before bit 0 replaces it: $01 with C set becomes $80
    // with C set.
    const auto result = (uint8_t)((value >> 1) | ((p & flagC) << 7));
    setFlag (flagC, (value & 0x01) != 0);
    setZN (result);
    return result;
}

// The interpreter loop of call() gets its own inlined copy of the dispatch.
VESK_CPU_INLINE uint8_t Cpu6502::opInc (uint8_t value)
{
    // Both helpers wrap at eight bits: $FF + 1 is $00 with Z set and $00 - 1 is $FF with N set.
    setZN ((uint8_t)(value + 1));
    return (uint8_t)(value + 1);
}

VESK_CPU_INLINE uint8_t Cpu6502::opDec (uint8_t value)
{
    setZN ((uint8_t)(value - 1));
    return (uint8_t)(value - 1);
}

// Read-modify-write: one read of the old value, one write of the new one.
VESK_CPU_INLINE uint8_t Cpu6502::modify (uint16_t address, uint8_t (Cpu6502::*operation) (uint8_t))
{
    // The member pointer lets one routine serve ASL, LSR, ROL, ROR, INC and DEC on memory;
    // returning the new value lets SLO, RLA, SRE and RRA pass it on to A.
    const uint8_t result = (this->*operation) (read (address));
    write (address, result);
    return result;
}

VESK_CPU_INLINE void Cpu6502::bit (uint8_t value)
{
    // Z reflects A AND value, but N and V are copied from bits 7 and 6 of the memory value itself;
    // A and C are untouched, so A = $01 with $C0 sets Z, N and V.
    p = (uint8_t)((p & ~(flagZ | flagV | flagN)) | ((a & value) == 0 ? flagZ : 0) | (value & (flagV | flagN)));
}

VESK_CPU_INLINE void Cpu6502::dcp (uint16_t address)
{
    // DCP: memory is decremented and written back first, then A is compared with the new value; A
    // itself never changes.
    const auto value = (uint8_t)(read (address) - 1);
    write (address, value);
    opCmp (a, value);
}

VESK_CPU_INLINE void Cpu6502::isc (uint16_t address)
{
    // ISC: memory is incremented and written back, then subtracted from A with the current carry
    // as not-borrow.
    const auto value = (uint8_t)(read (address) + 1);
    write (address, value);
    sbc (value);
}

VESK_CPU_INLINE bool Cpu6502::execute()
{
    // Base cycles per opcode, undocumented ones included; no page-crossing extras, 2 for the JAM opcodes.
    static constexpr uint8_t kCycles[256] = {
        7, 6, 2, 8, 3, 3, 5, 5, 3, 2, 2, 2, 4, 4, 6, 6, // 0x
        2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 1x
        6, 6, 2, 8, 3, 3, 5, 5, 4, 2, 2, 2, 4, 4, 6, 6, // 2x
        2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 3x
        6, 6, 2, 8, 3, 3, 5, 5, 3, 2, 2, 2, 3, 4, 6, 6, // 4x
        2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 5x
        6, 6, 2, 8, 3, 3, 5, 5, 4, 2, 2, 2, 5, 4, 6, 6, // 6x
        2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // 7x
        2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4, // 8x
        2, 6, 2, 6, 4, 4, 4, 4, 2, 5, 2, 5, 5, 5, 5, 5, // 9x
        2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4, // Ax
        2, 5, 2, 5, 4, 4, 4, 4, 2, 4, 2, 4, 4, 4, 4, 4, // Bx
        2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6, // Cx
        2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // Dx
        2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6, // Ex
        2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, // Fx
    };

    // A halted processor fetches nothing and spends no cycles; it stays halted until the public
    // jammed flag is cleared.
    if (jammed)
        return false;

    const uint8_t op = fetch();
    // Cycles are charged before decoding, so even an opcode that halts pays its table entry, and a
    // taken branch adds to it.
    cycles += kCycles[op];

    switch (op)
    {
        // ORA, AND, EOR, ADC, LDA, CMP, SBC
        case 0x01:
            // In every case the address helper fetches the operand bytes first and read() then
            // loads the value, so operand fetches always precede the data read.
            ora (read (addrIndX()));
            break;
        case 0x05:
            ora (read (zp()));
            break;
        case 0x09:
            ora (fetch());
            break;
        case 0x0D:
            ora (read (absolute()));
            break;
        case 0x11:
            ora (read (addrIndY()));
            break;
        case 0x15:
            ora (read (zpx()));
            break;
        case 0x19:
            ora (read (absy()));
            break;
        case 0x1D:
            ora (read (absx()));
            break;
        case 0x21:
            andA (read (addrIndX()));
            break;
        case 0x25:
            andA (read (zp()));
            break;
        case 0x29:
            andA (fetch());
            break;
        case 0x2D:
            andA (read (absolute()));
            break;
        case 0x31:
            andA (read (addrIndY()));
            break;
        case 0x35:
            andA (read (zpx()));
            break;
        case 0x39:
            andA (read (absy()));
            break;
        case 0x3D:
            andA (read (absx()));
            break;
        case 0x41:
            eor (read (addrIndX()));
            break;
        case 0x45:
            eor (read (zp()));
            break;
        case 0x49:
            eor (fetch());
            break;
        case 0x4D:
            eor (read (absolute()));
            break;
        case 0x51:
            eor (read (addrIndY()));
            break;
        case 0x55:
            eor (read (zpx()));
            break;
        case 0x59:
            eor (read (absy()));
            break;
        case 0x5D:
            eor (read (absx()));
            break;
        case 0x61:
            opAdc (read (addrIndX()));
            break;
        case 0x65:
            opAdc (read (zp()));
            break;
        case 0x69:
            opAdc (fetch());
            break;
        case 0x6D:
            opAdc (read (absolute()));
            break;
        case 0x71:
            opAdc (read (addrIndY()));
            break;
        case 0x75:
            opAdc (read (zpx()));
            break;
        case 0x79:
            opAdc (read (absy()));
            break;
        case 0x7D:
            opAdc (read (absx()));
            break;
        case 0xA1:
            lda (read (addrIndX()));
            break;
        case 0xA5:
            lda (read (zp()));
            break;
        case 0xA9:
            lda (fetch());
            break;
        case 0xAD:
            lda (read (absolute()));
            break;
        case 0xB1:
            lda (read (addrIndY()));
            break;
        case 0xB5:
            lda (read (zpx()));
            break;
        case 0xB9:
            lda (read (absy()));
            break;
        case 0xBD:
            lda (read (absx()));
            break;
        case 0xC1:
            opCmp (a, read (addrIndX()));
            break;
        case 0xC5:
            opCmp (a, read (zp()));
            break;
        case 0xC9:
            opCmp (a, fetch());
            break;
        case 0xCD:
            opCmp (a, read (absolute()));
            break;
        case 0xD1:
            opCmp (a, read (addrIndY()));
            break;
        case 0xD5:
            opCmp (a, read (zpx()));
            break;
        case 0xD9:
            opCmp (a, read (absy()));
            break;
        case 0xDD:
            opCmp (a, read (absx()));
            break;
        case 0xE1:
            // SBC is ADC of the inverted operand: A + ~M + C equals A - M - (1 - C), so C set
            // means no borrow; $05 - $03 with C set gives $02 and leaves C set.
            sbc (read (addrIndX()));
            break;
        case 0xE5:
            sbc (read (zp()));
            break;
        case 0xE9:
        // $EB is the undocumented copy of immediate SBC and runs the same code.
        case 0xEB:
            sbc (fetch());
            break;
        case 0xED:
            sbc (read (absolute()));
            break;
        case 0xF1:
            sbc (read (addrIndY()));
            break;
        case 0xF5:
            sbc (read (zpx()));
            break;
        case 0xF9:
            sbc (read (absy()));
            break;
        case 0xFD:
            sbc (read (absx()));
            break;

        // STA, STX, STY, SAX
        case 0x81:
            write (addrIndX(), a);
            break;
        case 0x85:
            write (zp(), a);
            break;
        case 0x8D:
            write (absolute(), a);
            break;
        case 0x91:
            write (addrIndY(), a);
            break;
        case 0x95:
            write (zpx(), a);
            break;
        case 0x99:
            write (absy(), a);
            break;
        case 0x9D:
            write (absx(), a);
            break;
        case 0x86:
            write (zp(), x);
            break;
        case 0x8E:
            write (absolute(), x);
            break;
        case 0x96:
            write (zpy(), x);
            break;
        case 0x84:
            write (zp(), y);
            break;
        case 0x8C:
            write (absolute(), y);
            break;
        case 0x94:
            write (zpx(), y);
            break;
        // SAX stores A AND X and changes no flag.
        case 0x83:
            write (addrIndX(), (uint8_t)(a & x));
            break;
        case 0x87:
            write (zp(), (uint8_t)(a & x));
            break;
        case 0x8F:
            write (absolute(), (uint8_t)(a & x));
            break;
        case 0x97:
            write (zpy(), (uint8_t)(a & x));
            break;

        // LDX, LDY, LAX
        case 0xA2:
            ldx (fetch());
            break;
        case 0xA6:
            ldx (read (zp()));
            break;
        case 0xAE:
            ldx (read (absolute()));
            break;
        case 0xB6:
            ldx (read (zpy()));
            break;
        case 0xBE:
            ldx (read (absy()));
            break;
        case 0xA0:
            ldy (fetch());
            break;
        case 0xA4:
            ldy (read (zp()));
            break;
        case 0xAC:
            ldy (read (absolute()));
            break;
        case 0xB4:
            ldy (read (zpx()));
            break;
        case 0xBC:
            ldy (read (absx()));
            break;
        // LAX loads the same value into A and X and sets Z and N from it.
        case 0xA3:
            lax (read (addrIndX()));
            break;
        case 0xA7:
            lax (read (zp()));
            break;
        case 0xAF:
            lax (read (absolute()));
            break;
        case 0xB3:
            lax (read (addrIndY()));
            break;
        case 0xB7:
            lax (read (zpy()));
            break;
        case 0xBF:
            lax (read (absy()));
            break;

        // CPX, CPY, BIT
        case 0xE0:
            opCmp (x, fetch());
            break;
        case 0xE4:
            opCmp (x, read (zp()));
            break;
        case 0xEC:
            opCmp (x, read (absolute()));
            break;
        case 0xC0:
            opCmp (y, fetch());
            break;
        case 0xC4:
            opCmp (y, read (zp()));
            break;
        case 0xCC:
            opCmp (y, read (absolute()));
            break;
        case 0x24:
            bit (read (zp()));
            break;
        case 0x2C:
            bit (read (absolute()));
            break;

        // Shifts, rotates, increments and decrements
        case 0x0A:
            // Accumulator forms call the memory helpers directly, with no bus access for the
            // operand.
            a = opAsl (a);
            break;
        case 0x4A:
            a = opLsr (a);
            break;
        case 0x2A:
            a = opRol (a);
            break;
        case 0x6A:
            a = opRor (a);
            break;
        case 0x06:
            modify (zp(), &Cpu6502::opAsl);
            break;
        case 0x0E:
            modify (absolute(), &Cpu6502::opAsl);
            break;
        case 0x16:
            modify (zpx(), &Cpu6502::opAsl);
            break;
        case 0x1E:
            modify (absx(), &Cpu6502::opAsl);
            break;
        case 0x46:
            modify (zp(), &Cpu6502::opLsr);
            break;
        case 0x4E:
            modify (absolute(), &Cpu6502::opLsr);
            break;
        case 0x56:
            modify (zpx(), &Cpu6502::opLsr);
            break;
        case 0x5E:
            modify (absx(), &Cpu6502::opLsr);
            break;
        case 0x26:
            modify (zp(), &Cpu6502::opRol);
            break;
        case 0x2E:
            modify (absolute(), &Cpu6502::opRol);
            break;
        case 0x36:
            modify (zpx(), &Cpu6502::opRol);
            break;
        case 0x3E:
            modify (absx(), &Cpu6502::opRol);
            break;
        case 0x66:
            modify (zp(), &Cpu6502::opRor);
            break;
        case 0x6E:
            modify (absolute(), &Cpu6502::opRor);
            break;
        case 0x76:
            modify (zpx(), &Cpu6502::opRor);
            break;
        case 0x7E:
            modify (absx(), &Cpu6502::opRor);
            break;
        case 0xE6:
            modify (zp(), &Cpu6502::opInc);
            break;
        case 0xEE:
            modify (absolute(), &Cpu6502::opInc);
            break;
        case 0xF6:
            modify (zpx(), &Cpu6502::opInc);
            break;
        case 0xFE:
            modify (absx(), &Cpu6502::opInc);
            break;
        case 0xC6:
            modify (zp(), &Cpu6502::opDec);
            break;
        case 0xCE:
            modify (absolute(), &Cpu6502::opDec);
            break;
        case 0xD6:
            modify (zpx(), &Cpu6502::opDec);
            break;
        case 0xDE:
            modify (absx(), &Cpu6502::opDec);
            break;
        case 0xE8:
            // Register steps wrap too: X = $FF plus one gives $00 and sets Z.
            setZN (++x);
            break;
        case 0xC8:
            setZN (++y);
            break;
        case 0xCA:
            setZN (--x);
            break;
        case 0x88:
            setZN (--y);
            break;

        // Undocumented read-modify-write groups: (zp,X), zp, abs, (zp),Y, zp,X, abs,Y, abs,X
        case 0x03:
            // SLO: memory is shifted left and written back, then ORed into A; C keeps the
            // shifted-out bit 7, while Z and N end up from the new A.
            slo (addrIndX());
            break;
        case 0x07:
            slo (zp());
            break;
        case 0x0F:
            slo (absolute());
            break;
        case 0x13:
            slo (addrIndY());
            break;
        case 0x17:
            slo (zpx());
            break;
        case 0x1B:
            slo (absy());
            break;
        case 0x1F:
            slo (absx());
            break;
        case 0x23:
            rla (addrIndX());
            break;
        case 0x27:
            rla (zp());
            break;
        case 0x2F:
            rla (absolute());
            break;
        case 0x33:
            rla (addrIndY());
            break;
        case 0x37:
            rla (zpx());
            break;
        case 0x3B:
            rla (absy());
            break;
        case 0x3F:
            rla (absx());
            break;
        case 0x43:
            sre (addrIndX());
            break;
        case 0x47:
            sre (zp());
            break;
        case 0x4F:
            sre (absolute());
            break;
        case 0x53:
            sre (addrIndY());
            break;
        case 0x57:
            sre (zpx());
            break;
        case 0x5B:
            sre (absy());
            break;
        case 0x5F:
            sre (absx());
            break;
        // RRA: the bit rotated out of memory becomes the carry the following ADC adds, so memory
        // $01 and A = $00 with C clear leave memory $00 and A = $01.
        case 0x63:
            rra (addrIndX());
            break;
        case 0x67:
            rra (zp());
            break;
        case 0x6F:
            rra (absolute());
            break;
        case 0x73:
            rra (addrIndY());
            break;
        case 0x77:
            rra (zpx());
            break;
        case 0x7B:
            rra (absy());
            break;
        case 0x7F:
            rra (absx());
            break;
        case 0xC3:
            dcp (addrIndX());
            break;
        case 0xC7:
            dcp (zp());
            break;
        case 0xCF:
            dcp (absolute());
            break;
        case 0xD3:
            dcp (addrIndY());
            break;
        case 0xD7:
            dcp (zpx());
            break;
        case 0xDB:
            dcp (absy());
            break;
        case 0xDF:
            dcp (absx());
            break;
        case 0xE3:
            isc (addrIndX());
            break;
        case 0xE7:
            isc (zp());
            break;
        case 0xEF:
            isc (absolute());
            break;
        case 0xF3:
            isc (addrIndY());
            break;
        case 0xF7:
            isc (zpx());
            break;
        case 0xFB:
            isc (absy());
            break;
        case 0xFF:
            isc (absx());
            break;

        // Transfers and stack
        case 0xAA:
            setZN (x = a);
            break;
        case 0x8A:
            setZN (a = x);
            break;
        case 0xA8:
            setZN (y = a);
            break;
        case 0x98:
            setZN (a = y);
            break;
        case 0xBA:
            setZN (x = sp);
            break;
        // TXS is the one transfer that leaves the flags alone.
        case 0x9A:
            sp = x;
            break;
        case 0x48:
            push (a);
            break;
        case 0x68:
            setZN (a = pull());
            break;
        // Only the pushed copy of P carries B: PHP sets B and U in what it pushes, and PLP and RTI
        // drop B and force U on the way back.
        case 0x08:
            push ((uint8_t)(p | flagB | flagU));
            break;
        case 0x28:
            p = (uint8_t)((pull() & ~flagB) | flagU);
            break;

        // Flags
        case 0x18:
            p &= (uint8_t)~flagC;
            break;
        case 0x38:
            p |= flagC;
            break;
        case 0x58:
            p &= (uint8_t)~flagI;
            break;
        case 0x78:
            p |= flagI;
            break;
        case 0xB8:
            p &= (uint8_t)~flagV;
            break;
        // D can be set, cleared and pushed, but opAdc never reads it.
        case 0xD8:
            p &= (uint8_t)~flagD;
            break;
        case 0xF8:
            p |= flagD;
            break;

        // Branches
        case 0x10:
            branch ((p & flagN) == 0);
            break;
        case 0x30:
            branch ((p & flagN) != 0);
            break;
        case 0x50:
            branch ((p & flagV) == 0);
            break;
        case 0x70:
            branch ((p & flagV) != 0);
            break;
        case 0x90:
            branch ((p & flagC) == 0);
            break;
        case 0xB0:
            branch ((p & flagC) != 0);
            break;
        case 0xD0:
            branch ((p & flagZ) == 0);
            break;
        case 0xF0:
            branch ((p & flagZ) != 0);
            break;

        // Jumps, calls and returns
        case 0x4C:
            pc = fetch16();
            break;
        case 0x6C:
        {
            // The high byte of the target comes from the same page as the low byte.
            const uint16_t pointer = fetch16();
            const uint8_t low = read (pointer);
            // With pointer $10FF the low byte comes from $10FF and the high byte from $1000, not
            // $1100.
            pc = (uint16_t)(low | (read ((uint16_t)((pointer & 0xFF00) | ((pointer + 1) & 0x00FF))) << 8));
            break;
        }
        case 0x20:
        {
            // As on the chip, the return address (that of JSR's last byte) is pushed before the target's high
            // byte is fetched: a stack that overlaps the operand changes the target.
            const uint8_t low = fetch();
            // pc now points at the operand's high byte; RTS adds one to this address to resume
            // after the JSR.
            const auto last = pc;
            push ((uint8_t)(last >> 8));
            push ((uint8_t)last);
            pc = (uint16_t)(low | (fetch() << 8));
            break;
        }
        case 0x60:
        {
            const uint8_t low = pull();
            // RTS pulls low then high and adds one, which is how the $FFFE planted by call()
            // becomes $FFFF.
            pc = (uint16_t)((low | (pull() << 8)) + 1);
            break;
        }
        case 0x40:
        {
            // RTI restores P first, then the exact pushed pc, without the +1 of RTS.
            p = (uint8_t)((pull() & ~flagB) | flagU);
            const uint8_t low = pull();
            pc = (uint16_t)(low | (pull() << 8));
            break;
        }
        case 0x00:
        {
            ++pc;
            push ((uint8_t)(pc >> 8));
            push ((uint8_t)pc);
            push ((uint8_t)(p | flagB | flagU));
            p |= flagI;
            const uint8_t low = read (0xFFFE);
            pc = (uint16_t)(low | (read (0xFFFF) << 8));
            break;
        }

        // NOPs, documented and undocumented
        case 0xEA:
        case 0x1A:
        case 0x3A:
        case 0x5A:
        case 0x7A:
        case 0xDA:
        case 0xFA:
            break;
        // Two-byte NOPs fetch and drop their operand to keep pc in step, and for zero-page forms
        // make no read at the address it names.
        case 0x80:
        case 0x82:
        case 0x89:
        case 0xC2:
        case 0xE2:
        case 0x04:
        case 0x44:
        case 0x64:
        case 0x14:
        case 0x34:
        case 0x54:
        case 0x74:
        case 0xD4:
        case 0xF4:
            fetch();
            break;
        // Three-byte NOPs skip a 16-bit operand, again without reading the address, indexed forms
        // included.
        case 0x0C:
        case 0x1C:
        case 0x3C:
        case 0x5C:
        case 0x7C:
        case 0xDC:
        case 0xFC:
            fetch16();
            break;

        // JAM, and the unstable undocumented opcodes that are not emulated: the processor halts.
        default:
            jammed = true;
            return false;
    }
    return true;
}

bool Cpu6502::step()
{
    // Runs one instruction, or none once halted; cycles grows by the opcode's table entry plus one
    // for a taken branch.
    return execute();
}

bool Cpu6502::call (uint16_t address, uint8_t regA, uint8_t regX, uint8_t regY, uint64_t maxCycles)
{
    // Only A, X, Y and pc are reset; sp, p, cycles and jammed carry over, so after a halt a later
    // call fails at once (unless address is $FFFF) until jammed is cleared.
    a = regA;
    x = regX;
    y = regY;
    pc = address;

    // The routine's final RTS pulls $FFFE and continues at $FFFF, which ends the call.
    push (0xFF);
    // If the routine halts or runs out of cycles, nothing pulls these two bytes back and sp is not
    // restored.
    push (0xFE);

    // The end point is clamped to the largest uint64 rather than wrapping when cycles + maxCycles
    // would overflow.
    const uint64_t limit = maxCycles > std::numeric_limits<uint64_t>::max() - cycles
                               ? std::numeric_limits<uint64_t>::max()
                               : cycles + maxCycles;
    // maxCycles of 0 leaves limit equal to cycles, as does a counter already at the maximum, so
    // the call fails without running an instruction.
    if (limit <= cycles)
        return false;

    for (;;)
    {
        // The return check comes before execute(), so $FFFF is never fetched as an opcode.
        if (pc == 0xFFFF)
            return true;
        if (jammed || !execute())
            return false;
        // The budget is checked after each instruction, so the last may overshoot limit by its own
        // cost, and an RTS that reaches $FFFF on the cycle that exhausts it still counts as
        // failure.
        if (cycles >= limit)
            return false;
    }
}

} // namespace vesk
