/*
 * Tests the 6502 emulator by wiring its read and write callbacks to a flat 64 KiB array that logs
 * every access. Short programs are placed at $0200 and stepped. The tests cover cycle counts for
 * every opcode against a table, halting opcodes, the call helper that returns through $FFFF within
 * a cycle budget, address wrapping, binary-only ADC and SBC, stack and interrupt linkage,
 * undocumented opcodes and exact bus-access sequences. Several tests compare the whole log against
 * expected reads and writes, so any extra dummy access the emulator makes fails them.
 */
#include <gtest/gtest.h>

#include "chipimport/Cpu6502.h"

#include <array>
#include <set>
#include <vector>

using vesk::Cpu6502;

namespace
{

/** 64 KiB of flat memory with an optional log of every bus access. */
struct FlatBus
{
    // Equality lets whole logs be compared with one EXPECT_EQ.
    struct Access
    {
        bool isWrite;
        uint16_t address;
        uint8_t value;
        bool operator== (const Access& o) const
        {
            return isWrite == o.isWrite && address == o.address && value == o.value;
        }
    };

    std::array<uint8_t, 65536> mem{};
    std::vector<Access> log;

    // The lambdas capture this, so a FlatBus must outlive every step of its cpu, and a copy or
    // move would leave the callbacks pointing at the old object.
    explicit FlatBus (Cpu6502& cpu)
    {
        cpu.read = [this] (uint16_t address)
        {
            // Each read is logged with the value returned, so the log shows what the cpu saw.
            log.push_back ({false, address, mem[address]});
            return mem[address];
        };
        cpu.write = [this] (uint16_t address, uint8_t value)
        {
            log.push_back ({true, address, value});
            mem[address] = value;
        };
    }

    // address is 16-bit, so bytes placed past $FFFF wrap to $0000.
    void put (uint16_t address, std::initializer_list<uint8_t> bytes)
    {
        for (auto b : bytes)
            mem[address++] = b;
    }
};

// Base cycles per opcode as the NMOS 6502 documents them (JAM opcodes 2).
constexpr uint8_t expectedCycles[256] = {
    7, 6, 2, 8, 3, 3, 5, 5, 3, 2, 2, 2, 4, 4, 6, 6, 2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, 6, 6, 2, 8, 3,
    3, 5, 5, 4, 2, 2, 2, 4, 4, 6, 6, 2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, 6, 6, 2, 8, 3, 3, 5, 5, 3, 2,
    2, 2, 3, 4, 6, 6, 2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, 6, 6, 2, 8, 3, 3, 5, 5, 4, 2, 2, 2, 5, 4, 6,
    6, 2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7, 2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4, 2, 6, 2, 6,
    4, 4, 4, 4, 2, 5, 2, 5, 5, 5, 5, 5, 2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4, 2, 5, 2, 5, 4, 4, 4, 4, 2,
    4, 2, 4, 4, 4, 4, 4, 2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6, 2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4,
    7, 7, 2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6, 2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,
};

// The test below expects exactly these 25 opcodes to make step() fail and set jammed.
const std::set<int> haltingOpcodes = {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2, 0x0B,
                                      0x2B, 0x4B, 0x6B, 0x8B, 0xAB, 0xCB, 0x93, 0x9F, 0x9B, 0x9C, 0x9E, 0xBB};

/** Runs `program` placed at $0200 for `steps` instructions on a fresh processor. */
struct Program
{
    Cpu6502 cpu;
    // Declared after cpu, so it is built second and its constructor installs the callbacks on a
    // cpu that already exists.
    FlatBus bus{cpu};

    explicit Program (std::initializer_list<uint8_t> program)
    {
        bus.put (0x0200, program);
        // pc is set directly; no reset vector is read.
        cpu.pc = 0x0200;
    }
    // The result of step() is ignored, so a jam partway through is not reported here.
    Program& steps (int count)
    {
        for (int i = 0; i < count; ++i)
            cpu.step();
        return *this;
    }
};

} // namespace

TEST (Cpu6502, EveryOpcodeCostsItsTableCyclesAndOnlyTheListedOnesHalt)
{
    EXPECT_EQ (haltingOpcodes.size(), 25u);
    for (int op = 0; op < 256; ++op)
    {
        SCOPED_TRACE (testing::Message() << "opcode 0x" << std::hex << op);
        // The operand bytes $10 $02 make a taken branch go from $0202 by +$10 to $0212, which is
        // how branchTaken is detected. That target is on the same page, so the table's base count
        // plus one is expected.
        Program run{(uint8_t)op, 0x10, 0x02};
        const bool ran = run.cpu.step();

        const bool halts = haltingOpcodes.count (op) != 0;
        EXPECT_EQ (ran, !halts);
        EXPECT_EQ (run.cpu.jammed, halts);
        // Masking with $1F matches $10, $30, …, $F0, the eight conditional branches.
        const bool isBranch = (op & 0x1F) == 0x10;
        const bool branchTaken = isBranch && run.cpu.pc == 0x0212;
        EXPECT_EQ (run.cpu.cycles, expectedCycles[op] + (branchTaken ? 1u : 0u));
        if (halts)
        {
            // A halting opcode leaves pc just past itself, and only its own fetch is logged.
            EXPECT_EQ (run.cpu.pc, 0x0201);
            EXPECT_EQ (run.bus.log.size(), 1u) << "a halting opcode fetches no operand";
        }
    }
}

TEST (Cpu6502, JammedProcessorTouchesNothingUntilCleared)
{
    Program run{0x02, 0xEA};
    EXPECT_FALSE (run.cpu.step());
    EXPECT_EQ (run.cpu.cycles, 2u);
    run.bus.log.clear();

    // While jammed, step() does nothing, and call() makes only its two stack pushes and returns
    // false. cycles stays at the 2 charged for the jam.
    EXPECT_FALSE (run.cpu.step());
    EXPECT_FALSE (run.cpu.call (0x0201, 0, 0, 0, 100));
    EXPECT_EQ (run.cpu.cycles, 2u);
    EXPECT_EQ (run.bus.log.size(), 2u) << "only the two return-address pushes of call";

    // Clearing jammed and pointing pc at the following byte lets execution resume.
    run.cpu.jammed = false;
    run.cpu.pc = 0x0201;
    EXPECT_TRUE (run.cpu.step());
}

TEST (Cpu6502, CallReturnsThroughFFFFAndStopsAtItsBudget)
{
    {
        Cpu6502 cpu;
        FlatBus bus{cpu};
        // call pushes $FFFE, so the RTS that ends the routine adds one and lands on $FFFF. The
        // push takes sp from $FD to $FB. A budget of 0 runs nothing.
        EXPECT_FALSE (cpu.call (0x0300, 1, 2, 3, 0));
        EXPECT_EQ (cpu.sp, 0xFB);
        EXPECT_EQ (bus.mem[0x01FD], 0xFF);
        EXPECT_EQ (bus.mem[0x01FC], 0xFE);
        EXPECT_EQ (cpu.cycles, 0u);
        EXPECT_EQ (bus.log.size(), 2u);
    }
    {
        Cpu6502 cpu;
        FlatBus bus{cpu};
        bus.put (0x0300, {0x60}); // RTS
        // The budget of 1000 is ample: RTS costs 6 cycles, sp returns to $FD, and A, X and Y hold
        // the arguments passed.
        EXPECT_TRUE (cpu.call (0x0300, 1, 2, 3, 1000));
        EXPECT_EQ (cpu.cycles, 6u);
        EXPECT_EQ (cpu.sp, 0xFD);
        EXPECT_EQ (cpu.pc, 0xFFFF);
        EXPECT_EQ (cpu.a, 1);
        EXPECT_EQ (cpu.x, 2);
        EXPECT_EQ (cpu.y, 3);
    }
    {
        Cpu6502 cpu;
        FlatBus bus{cpu};
        bus.put (0x0300, {0x4C, 0x00, 0x03}); // JMP $0300
        // The budget counts from the starting cycles: 30 cycles pay for ten 3-cycle JMPs of 3
        // reads each, giving 2 pushes plus 30 reads, and cycles ends at 1030.
        cpu.cycles = 1000;
        EXPECT_FALSE (cpu.call (0x0300, 0, 0, 0, 30));
        EXPECT_EQ (cpu.cycles, 1030u);
        EXPECT_EQ (bus.log.size(), 2u + 10u * 3u);
    }
    {
        // Reaching $FFFF by a jump ends the call too; the byte there never runs.
        Cpu6502 cpu;
        FlatBus bus{cpu};
        bus.put (0x0300, {0x4C, 0xFF, 0xFF});
        bus.mem[0xFFFF] = 0x02;
        // The call ends when pc reaches $FFFF, before any fetch there, so the jamming byte never
        // sets jammed.
        EXPECT_TRUE (cpu.call (0x0300, 0, 0, 0, 100));
        EXPECT_FALSE (cpu.jammed);
    }
}

TEST (Cpu6502, AddressingWrapsAsOnTheChip)
{
    {
        // The indirect pointer's high byte comes from $1000, not $1100, because the pointer fetch
        // wraps within its page. This gives $1234.
        Program run{0x6C, 0xFF, 0x10}; // JMP ($10FF)
        run.bus.mem[0x10FF] = 0x34;
        run.bus.mem[0x1000] = 0x12;
        run.bus.mem[0x1100] = 0x99;
        run.steps (1);
        EXPECT_EQ (run.cpu.pc, 0x1234);
    }
    struct Load
    {
        const char* name;
        std::initializer_list<uint8_t> program;
        uint8_t x, y;
        std::vector<std::pair<uint16_t, uint8_t>> memory;
        uint8_t expectedA;
    };
    // Zero-page pointers and indexes wrap within page zero: ($FF),Y reads the pointer $3000 from
    // $FF and $00, then adds 1. $12 plus $F0 gives $02, not $0102. $FFF0 plus $20 wraps the full
    // address to $0010.
    const Load loads[] = {
        {"LDA ($FF),Y: pointer from $FF and $00",
         {0xB1, 0xFF},
         0,
         1,
         {{0x00FF, 0x00}, {0x0000, 0x30}, {0x3001, 0x5A}},
         0x5A},
        {"LDA ($FE,X) with X 1: pointer from $FF and $00",
         {0xA1, 0xFE},
         1,
         0,
         {{0x00FF, 0x21}, {0x0000, 0x43}, {0x4321, 0x77}},
         0x77},
        {"LDA $12,X with X $F0 reads $0002", {0xB5, 0x12}, 0xF0, 0, {{0x0002, 0x42}, {0x0102, 0x99}}, 0x42},
        {"LDA $FFF0,Y wraps to page zero", {0xB9, 0xF0, 0xFF}, 0, 0x20, {{0x0010, 0x3C}}, 0x3C},
    };
    for (const auto& load : loads)
    {
        SCOPED_TRACE (load.name);
        Program run (load.program);
        run.cpu.x = load.x;
        run.cpu.y = load.y;
        for (auto [address, value] : load.memory)
            run.bus.mem[address] = value;
        run.steps (1);
        EXPECT_EQ (run.cpu.a, load.expectedA);
    }
    {
        // An indexed load across a page costs its table value and makes no dummy read.
        Program run{0xBD, 0xFF, 0x30}; // LDA $30FF,X
        run.cpu.x = 0x01;
        run.bus.mem[0x3100] = 0x66;
        run.steps (1);
        EXPECT_EQ (run.cpu.a, 0x66);
        // Three fetch reads plus one data read: no extra cycle and no dummy read for crossing into
        // $3100.
        EXPECT_EQ (run.cpu.cycles, 4u);
        EXPECT_EQ (run.bus.log.size(), 4u);
    }
    {
        // A taken branch into another page costs 3.
        Cpu6502 cpu;
        FlatBus bus{cpu};
        // The branch ends at $02F2, and +$20 takes it to $0312 on the next page. The test expects
        // 3 cycles, with no page-crossing penalty.
        bus.put (0x02F0, {0xD0, 0x20}); // BNE +32
        cpu.pc = 0x02F0;
        cpu.step();
        EXPECT_EQ (cpu.pc, 0x0312);
        EXPECT_EQ (cpu.cycles, 3u);
    }
}

TEST (Cpu6502, AdcAndSbcIgnoreDecimalMode)
{
    struct Case
    {
        uint8_t opcode, a, operand;
        bool carryIn, decimal;
        uint8_t result;
        bool c, v, z, n;
    };
    // The first case sets D yet $09+$01 gives $0A, and the decimal SBC case gives $10-$01 = $0F,
    // so the D flag changes no result. $50+$50 = $A0 sets V and N. $EB is expected to behave
    // exactly as $E9.
    const Case cases[] = {
        {0x69, 0x09, 0x01, false, true, 0x0A, false, false, false, false},
        {0x69, 0x50, 0x50, false, false, 0xA0, false, true, false, true},
        {0x69, 0xFF, 0x01, false, false, 0x00, true, false, true, false},
        {0x69, 0x80, 0x80, false, false, 0x00, true, true, true, false},
        {0x69, 0x7F, 0x00, true, false, 0x80, false, true, false, true},
        {0xE9, 0x50, 0xF0, true, false, 0x60, false, false, false, false},
        {0xE9, 0x50, 0xB0, true, false, 0xA0, false, true, false, true},
        {0xE9, 0x00, 0x01, true, false, 0xFF, false, false, false, true},
        {0xE9, 0x10, 0x10, false, false, 0xFF, false, false, false, true},
        {0xE9, 0x10, 0x01, true, true, 0x0F, true, false, false, false},
        {0xEB, 0x80, 0x01, true, false, 0x7F, true, true, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << std::hex << "op " << (int)c.opcode << " a " << (int)c.a << " m "
                                         << (int)c.operand);
        Program run{c.opcode, c.operand};
        run.cpu.a = c.a;
        // $20 is present in every starting p. Carry is bit 0 and decimal is bit 3, matching the
        // masks checked below.
        run.cpu.p = (uint8_t)(0x20 | (c.carryIn ? 0x01 : 0) | (c.decimal ? 0x08 : 0));
        run.steps (1);
        EXPECT_EQ (run.cpu.a, c.result);
        EXPECT_EQ ((run.cpu.p & 0x01) != 0, c.c);
        EXPECT_EQ ((run.cpu.p & 0x40) != 0, c.v);
        EXPECT_EQ ((run.cpu.p & 0x02) != 0, c.z);
        EXPECT_EQ ((run.cpu.p & 0x80) != 0, c.n);
        EXPECT_EQ ((run.cpu.p & 0x08) != 0, c.decimal);
    }
}

TEST (Cpu6502, StatusOnTheStackAndSubroutineLinkage)
{
    {
        Program run{0x08, 0x28}; // PHP, PLP
        run.cpu.p = 0x24 | 0x08 | 0x01;
        run.steps (1);
        // PHP pushes p with bits $30 added. PLP of $FF then gives $EF, so bit 4 is not kept in p.
        EXPECT_EQ (run.bus.mem[0x01FD], 0x24 | 0x08 | 0x01 | 0x30);
        run.bus.mem[0x01FD] = 0xFF;
        run.steps (1);
        EXPECT_EQ (run.cpu.p, 0xEF);
    }
    {
        Cpu6502 cpu;
        FlatBus bus{cpu};
        bus.put (0x8000, {0x00, 0xEA});
        bus.put (0xFFFE, {0x00, 0x90});
        cpu.pc = 0x8000;
        cpu.p = 0x20 | 0x01;
        // BRK at $8000 pushes $8002, skipping the byte after it. It then pushes p|$10 = $31, jumps
        // through $FFFE/$FFFF to $9000, adds $04 to p to give $25, and takes 7 cycles.
        cpu.step();
        EXPECT_EQ (cpu.pc, 0x9000);
        EXPECT_EQ (bus.mem[0x01FD], 0x80);
        EXPECT_EQ (bus.mem[0x01FC], 0x02);
        EXPECT_EQ (bus.mem[0x01FB], 0x31);
        EXPECT_EQ (cpu.p, 0x25);
        EXPECT_EQ (cpu.cycles, 7u);

        bus.put (0x9000, {0x40}); // RTI returns to $8002 exactly, B cleared
        cpu.step();
        EXPECT_EQ (cpu.pc, 0x8002);
        EXPECT_EQ (cpu.p, 0x21);
        EXPECT_EQ (cpu.sp, 0xFD);
    }
    {
        Program run{0x20, 0x00, 0x04}; // JSR $0400
        run.bus.put (0x0400, {0x60});
        // JSR pushes $0202, the address of its own last byte, and RTS adds one to reach $0203. 6 +
        // 6 cycles make 12.
        run.steps (1);
        EXPECT_EQ (run.bus.mem[0x01FD], 0x02);
        EXPECT_EQ (run.bus.mem[0x01FC], 0x02) << "address of JSR's last byte";
        run.steps (1);
        EXPECT_EQ (run.cpu.pc, 0x0203);
        EXPECT_EQ (run.cpu.cycles, 12u);
    }
    {
        // JSR $0400 at $01FA: the pushes land on $01FD and $01FC, the second over the operand's high byte,
        // which the chip fetches only after pushing.
        Cpu6502 cpu;
        FlatBus bus{cpu};
        bus.put (0x01FA, {0x20, 0x00, 0x04});
        cpu.pc = 0x01FA;
        cpu.step();
        EXPECT_EQ (cpu.pc, 0xFC00);
        // The pushes write pc's high byte $01 and low byte $FC. The operand's high byte is then
        // read back from $01FC, now $FC, so the target is $FC00.
        const std::vector<FlatBus::Access> expected{{false, 0x01FA, 0x20},
                                                    {false, 0x01FB, 0x00},
                                                    {true, 0x01FD, 0x01},
                                                    {true, 0x01FC, 0xFC},
                                                    {false, 0x01FC, 0xFC}};
        EXPECT_EQ (bus.log, expected);
    }
}

TEST (Cpu6502, UndocumentedOpcodesThatRun)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> program; // operand $10 addresses memory at $0010
        uint8_t a, x, memory, carryIn;
        uint8_t resultA, resultX, resultMemory, carryOut;
    };
    // Each operand $10 addresses $0010. Take SLO: $81 shifted left gives $02 with carry out 1, and
    // A $01 OR $02 gives $03. SLO abs,X reaches $0010 from $000F with X = 1. DCP (zp),Y uses the
    // pointer at $0020, with Y 0.
    const Case cases[] = {
        {"SLO", {0x07, 0x10}, 0x01, 0, 0x81, 0, 0x03, 0, 0x02, 1},
        {"RLA", {0x27, 0x10}, 0xFF, 0, 0x81, 1, 0x03, 0, 0x03, 1},
        {"SRE", {0x47, 0x10}, 0xFF, 0, 0x03, 0, 0xFE, 0, 0x01, 1},
        {"RRA carry from rotate", {0x67, 0x10}, 0x10, 0, 0x03, 0, 0x12, 0, 0x01, 0},
        {"DCP", {0xC7, 0x10}, 0x05, 0, 0x06, 0, 0x05, 0, 0x05, 1},
        {"ISC", {0xE7, 0x10}, 0x05, 0, 0x01, 1, 0x03, 0, 0x02, 1},
        {"LAX", {0xA7, 0x10}, 0x00, 0, 0x9C, 0, 0x9C, 0x9C, 0x9C, 0},
        {"SAX", {0x87, 0x10}, 0xF0, 0x3C, 0x00, 0, 0xF0, 0x3C, 0x30, 0},
        {"SLO abs,X", {0x1F, 0x0F, 0x00}, 0x00, 1, 0x40, 0, 0x80, 1, 0x80, 0},
        {"DCP (zp),Y", {0xD3, 0x20}, 0x00, 0, 0x01, 0, 0x00, 0, 0x00, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Cpu6502 cpu;
        FlatBus bus{cpu};
        for (size_t i = 0; i < c.program.size(); ++i)
            bus.mem[0x0200 + i] = c.program[i];
        bus.put (0x0020, {0x10, 0x00}); // pointer for (zp),Y
        bus.mem[0x0010] = c.memory;
        cpu.pc = 0x0200;
        cpu.a = c.a;
        cpu.x = c.x;
        // Only carry varies between cases. Y is left at its default, which the (zp),Y case relies
        // on to address $0010.
        cpu.p = (uint8_t)(0x20 | c.carryIn);
        EXPECT_TRUE (cpu.step());
        EXPECT_EQ (cpu.a, c.resultA);
        EXPECT_EQ (cpu.x, c.resultX);
        EXPECT_EQ (bus.mem[0x0010], c.resultMemory);
        EXPECT_EQ (cpu.p & 0x01, c.carryOut);
        EXPECT_EQ (cpu.pc, 0x0200 + c.program.size());
    }
}

TEST (Cpu6502, UndocumentedNopsFetchOperandsButTouchNoData)
{
    struct Case
    {
        uint8_t opcode;
        int length;
    };
    const Case cases[] = {{0x1A, 1}, {0xFA, 1}, {0x80, 2}, {0xE2, 2}, {0x04, 2},
                          {0xF4, 2}, {0x0C, 3}, {0xFC, 3}, {0x5C, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << std::hex << (int)c.opcode);
        Program run{c.opcode, 0x10, 0x02};
        // X = $FF makes any indexed form hit a different address. The log must still hold only the
        // length instruction reads, with no writes, and A and p must stay unchanged.
        run.cpu.x = 0xFF;
        const Cpu6502 before = run.cpu;
        EXPECT_TRUE (run.cpu.step());
        EXPECT_EQ (run.cpu.pc, 0x0200 + c.length);
        EXPECT_EQ ((int)run.bus.log.size(), c.length);
        for (const auto& access : run.bus.log)
            EXPECT_FALSE (access.isWrite);
        EXPECT_EQ (run.cpu.a, before.a);
        EXPECT_EQ (run.cpu.p, before.p);
    }
}

TEST (Cpu6502, ReadModifyWriteWritesOnlyTheNewValue)
{
    Program run{0xEE, 0x00, 0x30}; // INC $3000
    run.bus.mem[0x3000] = 0x7F;
    run.steps (1);
    // Three fetches, one read of $7F and a single write of $80: no write of the old value first.
    // $80 sets N.
    const std::vector<FlatBus::Access> expected = {
        {false, 0x0200, 0xEE}, {false, 0x0201, 0x00}, {false, 0x0202, 0x30},
        {false, 0x3000, 0x7F}, {true, 0x3000, 0x80},
    };
    EXPECT_EQ (run.bus.log, expected);
    EXPECT_EQ (run.cpu.p & 0x80, 0x80);
}
