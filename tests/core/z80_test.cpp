// Z80 core: cycle accounting, interrupts, HALT, block suspension, the trap and undefined opcodes.
// Instruction semantics at large are covered by the ZEXDOC run (tests.cmake).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "z80/z80.h"

namespace korvex {
namespace {

struct FlatBus {
    std::array<uint8_t, 0x10000> memory{};
    std::vector<uint16_t> portReads;
    std::vector<std::pair<uint16_t, uint8_t>> portWrites;
    std::vector<uint16_t> trapPcs;
    uint16_t trapSetsPc = 0; // nonzero: the trap jumps there

    uint8_t readMemory(uint16_t address) const { return memory[address]; }
    void writeMemory(uint16_t address, uint8_t value) { memory[address] = value; }
    uint8_t portIn(uint16_t port) {
        portReads.push_back(port);
        return 0x5A;
    }
    void portOut(uint16_t port, uint8_t value) { portWrites.emplace_back(port, value); }
    void dispatchTrap(CpuState& cpu) {
        trapPcs.push_back(cpu.pc);
        if (trapSetsPc) cpu.pc = trapSetsPc;
    }
    void unknownOpcode(std::string_view line) {
        reported += line;
        reported += '\n';
    }
    std::string reported; // the undefined opcodes' lines, each with its line end
};

class Z80Test : public ::testing::Test {
  protected:
    void SetUp() override { cpuReset(cpu); }
    void load(uint16_t address, std::vector<uint8_t> bytes) {
        for (uint8_t b : bytes) bus.memory[address++] = b;
    }
    int32_t step(int32_t budget = 1) { return cpuExecute(cpu, bus, budget); }

    CpuState cpu;
    FlatBus bus;
};

// ---- Costs with the run loop's budget of 1 ----------------------------------------------------

struct CostCase {
    const char* name;
    std::vector<uint8_t> code; // at 0x8000
    void (*setup)(CpuState&);
    int32_t result;
    uint16_t pcAfter;
};

void noSetup(CpuState&) {}
void zeroFlagSet(CpuState& c) {
    c.setF(flagZ);
}
void interruptsOn(CpuState& c) {
    c.iff = iffIff1 | iffIff2;
}
void bTwo(CpuState& c) {
    c.bc = 0x0200;
}
void bOne(CpuState& c) {
    c.bc = 0x0100;
}

class Z80CostTest : public Z80Test, public ::testing::WithParamInterface<CostCase> {};

TEST_P(Z80CostTest, ReturnsBudgetLeftAndAdvancesPc) {
    const CostCase& c = GetParam();
    load(0x8000, c.code);
    cpu.pc = 0x8000;
    cpu.sp = 0x9000;
    c.setup(cpu);
    EXPECT_EQ(step(), c.result);
    EXPECT_EQ(cpu.pc, c.pcAfter);
    EXPECT_FALSE(cpu.iff & iffEiPending);
}

const CostCase costCases[] = {
    {"LdAn", {0x3E, 0x42}, noSetup, -6, 0x8002},
    {"JrNzTaken", {0x20, 0x05}, noSetup, -11, 0x8007},
    {"JrNzNotTaken", {0x20, 0x05}, zeroFlagSet, -6, 0x8002},
    {"DjnzTaken", {0x10, 0xFE}, bTwo, -12, 0x8000},
    {"DjnzNotTaken", {0x10, 0xFE}, bOne, -7, 0x8002},
    {"RetNzTaken", {0xC0}, noSetup, -10, 0x0000},
    {"RetNzNotTaken", {0xC0}, zeroFlagSet, -4, 0x8001},
    {"CallNzTaken", {0xC4, 0x00, 0x40}, noSetup, -16, 0x4000},
    {"CallNzNotTaken", {0xC4, 0x00, 0x40}, zeroFlagSet, -9, 0x8003},
    {"JpZEitherWay", {0xCA, 0x00, 0x40}, noSetup, -9, 0x8003},
    {"UnaffectedPrefixIsFree", {0xDD, 0x01, 0x34, 0x12, 0x00}, noSetup, -3, 0x8005},
    {"UnaffectedPrefixedJrTakenIsFree", {0xFD, 0x18, 0x00, 0x00}, noSetup, -3, 0x8004},
    {"IndexHalfLoad", {0xDD, 0x26, 0x12}, noSetup, -8, 0x8003},
    {"IndexHalfAlu", {0xFD, 0x84}, noSetup, -8, 0x8002},
    {"IndexBitRotate", {0xDD, 0xCB, 0x01, 0x06}, noSetup, -22, 0x8004},
    {"IndexBitTest", {0xFD, 0xCB, 0x01, 0x46}, noSetup, -19, 0x8004},
    {"IndexBitUndefinedIsFree", {0xDD, 0xCB, 0x01, 0x00, 0x00}, noSetup, -3, 0x8005},
    {"UndefinedEdIsFree", {0xED, 0x4C, 0x00}, noSetup, -3, 0x8003},
    {"EdEdStartsOver", {0xED, 0xED, 0x4C, 0x00}, noSetup, -3, 0x8004},
    {"DdEdIsFree", {0xDD, 0xED, 0x00}, noSetup, -3, 0x8003},
    {"DoublePrefixDropsTheFirst", {0xDD, 0xFD, 0x21, 0x34, 0x12}, noSetup, -13, 0x8005},
    {"EiWindowTakesNextInstruction", {0xFB, 0x05}, noSetup, -7, 0x8002},
    {"EiWindowExtendedByFreeInstruction", {0xFB, 0xDD, 0x00, 0x05}, noSetup, -7, 0x8004},
    {"EiWhileEnabledCostsFour", {0xFB, 0x05}, interruptsOn, -3, 0x8001},
    {"DiInsideEiWindow", {0xFB, 0xF3}, noSetup, -7, 0x8002},
    {"HaltAfterEi", {0xFB, 0x76}, noSetup, -1, 0x8001},
    {"LdirOnePass", {0xED, 0xB0}, [](CpuState& c) { c.bc = 2; }, -20, 0x8000},
    {"LdirLastPass", {0xED, 0xB0}, [](CpuState& c) { c.bc = 1; }, -15, 0x8002},
};

INSTANTIATE_TEST_SUITE_P(Cpu, Z80CostTest, ::testing::ValuesIn(costCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Z80Test, NoBudgetRunsNothing) {
    load(0, {0x3E, 0x42});
    EXPECT_EQ(step(0), 0);
    EXPECT_EQ(step(-5), -5);
    EXPECT_EQ(cpu.pc, 0);
}

TEST_F(Z80Test, LargeBudgetRunsUntilSpent) {
    load(0, {0x00, 0x00, 0x00, 0x3E, 0x01});
    EXPECT_EQ(step(10), -2); // NOP NOP NOP: 12 T-states
    EXPECT_EQ(cpu.pc, 3);
}

// A chain of free instructions is cut at the 256th, which costs 4 and so ends the call.
TEST_F(Z80Test, FreeJumpOntoItselfStillReturns) {
    load(0x5000, {0xDD, 0xC3, 0x00, 0x50});
    cpu.pc = 0x5000;
    EXPECT_EQ(step(), -3);
    EXPECT_EQ(cpu.pc, 0x5000);
    EXPECT_EQ(step(), -3);
}

// DD FB and DD F3 are free too, though they open and close the EI window: a free loop of them
// must still be cut, with the run loop's budget and with a larger one.
TEST_F(Z80Test, FreeEiDiLoopStillReturns) {
    load(0x5000, {0xDD, 0xFB, 0xDD, 0xF3, 0xDD, 0xC3, 0x00, 0x50});
    cpu.pc = 0x5000;
    EXPECT_EQ(step(), -3); // the 256th free instruction, a DD FB, is charged
    EXPECT_EQ(cpu.pc, 0x5002);
    EXPECT_EQ(cpu.iff & (iffIff1 | iffIff2 | iffEiPending), iffIff1 | iffIff2);

    cpu.pc = 0x5000;
    cpu.iff = 0;
    EXPECT_LE(step(10), 0);
    EXPECT_FALSE(cpu.iff & iffEiPending);
}

TEST_F(Z80Test, FreeChainBoundCountsOnlyConsecutiveFreeInstructions) {
    for (int n = 0; n < 255; ++n) load(static_cast<uint16_t>(0x1000 + 2 * n), {0xDD, 0x00});
    load(0x1000 + 2 * 255, {0x00, 0x00});
    cpu.pc = 0x1000;
    EXPECT_EQ(step(), -3); // 255 free, then the NOP
    EXPECT_EQ(cpu.pc, 0x1000 + 2 * 255 + 1);

    load(0x1000 + 2 * 255, {0xDD, 0x00, 0x00});
    cpu.pc = 0x1000;
    EXPECT_EQ(step(), -3); // the 256th free one is charged; the NOP waits for the next call
    EXPECT_EQ(cpu.pc, 0x1000 + 2 * 256);

    cpu.pc = 0x1000;
    EXPECT_EQ(step(1000), 0); // the charged 256th, then NOPs (zeroed memory) until the budget is spent
    EXPECT_EQ(cpu.pc, 0x1000 + 2 * 256 + 249);
}

// ---- EI, HALT, interrupts --------------------------------------------------------------------

TEST_F(Z80Test, EiEnablesAfterNextInstructionAndEarlierRequestIsLost) {
    load(0x8000, {0xFB, 0x05, 0x00});
    cpu.pc = 0x8000;
    cpu.bc = 0x0300;
    cpuInterrupt(cpu, bus, 0x00FF); // disabled: lost, nothing pushed
    EXPECT_EQ(cpu.pc, 0x8000);
    EXPECT_EQ(cpu.sp, 0xF000);
    EXPECT_EQ(step(), -7);
    EXPECT_EQ(cpu.iff & (iffIff1 | iffIff2 | iffEiPending), iffIff1 | iffIff2);
    EXPECT_EQ(cpu.bc, 0x0200);
}

TEST_F(Z80Test, HaltWithInterruptsDisabled) {
    load(0x8000, {0x76});
    cpu.pc = 0x8000;
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(step(), 0);
        EXPECT_EQ(cpu.pc, 0x8000);
        EXPECT_TRUE(cpu.iff & iffHalted);
    }
    cpuInterrupt(cpu, bus, 0x00FF);
    EXPECT_EQ(cpu.pc, 0x8001);
    EXPECT_EQ(cpu.sp, 0xF000);
    EXPECT_EQ(cpu.iff, 0);
}

// A halted processor fetches its HALT again at every call: one written over runs what is there
// now, whatever the budget.
TEST_F(Z80Test, HaltWrittenOverRunsTheNewInstruction) {
    for (int32_t budget : {1, 1000}) {
        load(0x8000, {0x76});
        cpu.pc = 0x8000;
        cpu.iff = 0;
        EXPECT_EQ(cpuExecute(cpu, bus, budget), 0);
        ASSERT_TRUE(cpu.iff & iffHalted);
        load(0x8000, {0x3C, 0x18, 0xFE}); // INC A ; JR $
        cpu.af = 0;
        cpuExecute(cpu, bus, budget);
        EXPECT_EQ(cpu.a(), 1) << budget;
        EXPECT_NE(cpu.pc, 0x8000) << budget;
    }
}

TEST_F(Z80Test, HaltInMode1TakesInterrupt) {
    load(0x8000, {0xED, 0x56, 0xFB, 0x00, 0x76});
    cpu.pc = 0x8000;
    step(); // IM 1
    step(); // EI; NOP
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(cpu.pc, 0x8004);
    cpuInterrupt(cpu, bus, 0x00FF);
    EXPECT_EQ(cpu.pc, 0x0038);
    EXPECT_EQ(cpu.sp, 0xEFFE);
    EXPECT_EQ(bus.memory[0xEFFE], 0x05);
    EXPECT_EQ(bus.memory[0xEFFF], 0x80);
    EXPECT_EQ(cpu.iff, iffMode1);
}

TEST_F(Z80Test, DdHaltIsHalt) {
    load(0x8000, {0xDD, 0x76});
    cpu.pc = 0x8000;
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(cpu.pc, 0x8001);
    EXPECT_TRUE(cpu.iff & iffHalted);
    EXPECT_EQ(step(), 0);
}

TEST_F(Z80Test, NmiKeepsIff2AndRetnRestoresIff1) {
    load(0x0066, {0xED, 0x45});
    cpu.pc = 0x1234;
    cpu.iff = iffIff1 | iffIff2 | iffMode1;
    cpuInterrupt(cpu, bus, nmiRequest);
    EXPECT_EQ(cpu.pc, 0x0066);
    EXPECT_EQ(cpu.iff, iffIff2 | iffMode1);
    EXPECT_EQ(step(), -13);
    EXPECT_EQ(cpu.pc, 0x1234);
    EXPECT_EQ(cpu.iff, iffIff1 | iffIff2 | iffMode1);
}

TEST_F(Z80Test, NmiIsTakenWithInterruptsDisabled) {
    cpu.pc = 0x1234;
    cpuInterrupt(cpu, bus, nmiRequest);
    EXPECT_EQ(cpu.pc, 0x0066);
    EXPECT_EQ(cpu.sp, 0xEFFE);
}

TEST_F(Z80Test, RetiCopiesIff2) {
    load(0x8000, {0xED, 0x4D});
    cpu.pc = 0x8000;
    cpu.sp = 0x9000;
    cpu.iff = iffIff1; // IFF2 clear
    EXPECT_EQ(step(), -13);
    EXPECT_EQ(cpu.iff, 0);
}

TEST_F(Z80Test, Mode2ReadsVector) {
    load(0x12FE, {0x78, 0x56});
    cpu.pc = 0x4000;
    cpu.i = 0x12;
    cpu.iff = iffIff1 | iffIff2 | iffMode2;
    cpuInterrupt(cpu, bus, 0x00FE);
    EXPECT_EQ(cpu.pc, 0x5678);
    EXPECT_EQ(cpu.iff, iffMode2);
}

TEST_F(Z80Test, Mode0TakesRstOrStaysPut) {
    cpu.pc = 0x4000;
    cpu.iff = iffIff1 | iffIff2;
    cpuInterrupt(cpu, bus, 0x00D7);
    EXPECT_EQ(cpu.pc, 0x0010);
    cpu.iff = iffIff1;
    cpuInterrupt(cpu, bus, 0x0000); // not an RST: execution goes on where it was
    EXPECT_EQ(cpu.pc, 0x0010);
    EXPECT_EQ(cpu.sp, 0xEFFC);
}

// ---- Block instructions ----------------------------------------------------------------------

TEST_F(Z80Test, LdirSuspendsBetweenPasses) {
    load(0x8000, {0xED, 0xB0});
    load(0x2000, {0x11, 0x22});
    cpu.pc = 0x8000;
    cpu.hl = 0x2000;
    cpu.de = 0x3000;
    cpu.bc = 0x0202;
    cpu.setF(flagN | flagH | flagS | flag5);
    EXPECT_EQ(step(), -20);
    EXPECT_EQ(cpu.pc, 0x8000);
    EXPECT_EQ(cpu.bc, 0x0201);
    EXPECT_EQ(cpu.f(), flagS | flag5 | flagPV);
    while (cpu.bc != 1) EXPECT_EQ(step(), -20);
    EXPECT_EQ(step(), -15);
    EXPECT_EQ(cpu.pc, 0x8002);
    EXPECT_EQ(cpu.f(), flagS | flag5);
    EXPECT_EQ(bus.memory[0x3000], 0x11);
    EXPECT_EQ(bus.memory[0x3001], 0x22);
    EXPECT_EQ(cpu.de, 0x3202);
}

TEST_F(Z80Test, LdirCompletesWithinLargeBudget) {
    load(0x8000, {0xED, 0xB0});
    cpu.pc = 0x8000;
    cpu.bc = 3;
    EXPECT_EQ(step(21 + 21 + 16), 0); // all passes in one call
    EXPECT_EQ(cpu.pc, 0x8002);
    EXPECT_EQ(cpu.bc, 0);
}

TEST_F(Z80Test, CpdrWithoutMatchRunsOnePassPerCall) {
    load(0x8000, {0xED, 0xB9});
    load(0x2000, {0x10, 0x30});
    cpu.pc = 0x8000;
    cpu.hl = 0x2001;
    cpu.bc = 0x0202;
    cpu.af = 0x2001; // A = 0x20, carry set and kept
    EXPECT_EQ(step(), -20);
    EXPECT_EQ(cpu.pc, 0x8000);
    EXPECT_EQ(cpu.hl, 0x2000);
    EXPECT_EQ(cpu.bc, 0x0201);
    EXPECT_EQ(cpu.f(), flagS | flagN | flagPV | flagC); // 0x20 - 0x30: negative, no half borrow
    EXPECT_EQ(step(), -20);
    EXPECT_EQ(cpu.f(), flagN | flagPV | flagC); // 0x20 - 0x10
}

TEST_F(Z80Test, CpirStopsOnMatch) {
    load(0x8000, {0xED, 0xB1});
    load(0x2000, {0x01, 0x42, 0x03});
    cpu.pc = 0x8000;
    cpu.hl = 0x2000;
    cpu.bc = 0x0010;
    cpu.setA(0x42);
    EXPECT_EQ(step(21 + 16), 0);
    EXPECT_EQ(cpu.pc, 0x8002);
    EXPECT_EQ(cpu.hl, 0x2002);
    EXPECT_EQ(cpu.bc, 0x000E);
    EXPECT_EQ(cpu.f(), flagZ | flagN | flagPV);
}

TEST_F(Z80Test, InirAndOtirFlags) {
    load(0x8000, {0xED, 0xB2});
    cpu.pc = 0x8000;
    cpu.hl = 0x2000;
    cpu.bc = 0x0210;
    EXPECT_EQ(step(), -20);
    EXPECT_EQ(cpu.f(), flagN);
    EXPECT_EQ(bus.portReads.front(), 0x0210); // B not yet decremented
    EXPECT_EQ(step(), -15);
    EXPECT_EQ(cpu.f(), flagZ | flagN);
    EXPECT_EQ(bus.memory[0x2001], 0x5A);

    load(0x8000, {0xED, 0xB3});
    load(0x2010, {0x01, 0x02});
    cpu.pc = 0x8000;
    cpu.hl = 0x2010;
    cpu.bc = 0x0210;
    EXPECT_EQ(step(), -20); // 0x01 + L (0x11 after the step): no carry
    EXPECT_EQ(cpu.f(), flagN);
    EXPECT_EQ(step(), -15);
    EXPECT_EQ(cpu.f(), flagZ | flagN);
    ASSERT_EQ(bus.portWrites.size(), 2u);
    EXPECT_EQ(bus.portWrites[0], std::make_pair(uint16_t{0x0110}, uint8_t{0x01}));

    load(0x20F0, {0xF0, 0xF0});
    cpu.pc = 0x8000;
    cpu.hl = 0x20F0;
    cpu.bc = 0x0210;
    EXPECT_EQ(step(), -20); // 0xF0 + 0xF1 > 255
    EXPECT_EQ(cpu.f(), flagN | flagH | flagC);
    EXPECT_EQ(step(), -15);
    EXPECT_EQ(cpu.f(), 0x53);
}

// ---- Trap, ports, R, flags -------------------------------------------------------------------

TEST_F(Z80Test, TrapRunsWithPcPastItAndExecutionGoesOn) {
    load(0x3AA9, {0xED, 0xFE, 0x3E, 0x05});
    cpu.pc = 0x3AA9;
    EXPECT_EQ(step(), -6);
    ASSERT_EQ(bus.trapPcs.size(), 1u);
    EXPECT_EQ(bus.trapPcs[0], 0x3AAB);
    EXPECT_EQ(cpu.a(), 0x05);
    EXPECT_EQ(cpu.pc, 0x3AAD);

    bus.trapSetsPc = 0x4000;
    load(0x4000, {0x3C}); // INC A
    cpu.pc = 0x3AA9;
    EXPECT_EQ(step(), -3);
    EXPECT_EQ(cpu.pc, 0x4001);
    EXPECT_EQ(cpu.a(), 0x06);
}

TEST_F(Z80Test, PortAddresses) {
    load(0, {0xDB, 0x81, 0xD3, 0x11, 0xED, 0x78, 0xED, 0x70});
    cpu.bc = 0x1234;
    cpu.setA(0x77);
    step();
    step();
    step();
    cpu.setF(flagC);
    step();
    EXPECT_EQ(bus.portReads, (std::vector<uint16_t>{0x0081, 0x1234, 0x1234}));
    EXPECT_EQ(bus.portWrites[0], std::make_pair(uint16_t{0x0011}, uint8_t{0x5A}));
    EXPECT_EQ(cpu.a(), 0x5A); // ED 70 does not store
    EXPECT_EQ(cpu.f(), szpFlags[0x5A] | flagC);
}

TEST_F(Z80Test, LdARAddsTheCyclesOfTheCall) {
    load(0, {0xED, 0x5F, 0xED, 0x5F});
    cpu.r = 0x85;
    cpu.iff = iffIff2;
    EXPECT_EQ(step(), -8);
    EXPECT_EQ(cpu.a(), 0x8D);
    EXPECT_EQ(cpu.f(), flagS | flagPV);
    step();
    EXPECT_EQ(cpu.a(), 0x95);
    EXPECT_EQ(cpu.r, 0x95);
}

TEST_F(Z80Test, LdARWrapsLowSevenBitsAndKeepsBit7) {
    load(0, {0xED, 0x5F});
    cpu.r = 0xFC;
    step();
    EXPECT_EQ(cpu.r, 0x84);
}

TEST_F(Z80Test, DaaCopiesBits5And3ArithmeticDoesNot) {
    load(0, {0xC6, 0x08, 0x27});
    step();
    EXPECT_EQ(cpu.a(), 0x08);
    EXPECT_EQ(cpu.f(), 0x00);
    step();
    EXPECT_EQ(cpu.a(), 0x08);
    EXPECT_EQ(cpu.f(), 0x08);
}

TEST_F(Z80Test, AddHlAndScfKeepBits5And3) {
    load(0, {0x09, 0x37, 0xB7});
    cpu.hl = 0x0FFF;
    cpu.bc = 0x0001;
    cpu.setF(flag5 | flag3 | flagN);
    step();
    EXPECT_EQ(cpu.f(), flag5 | flag3 | flagH);
    step();
    EXPECT_EQ(cpu.f(), flag5 | flag3 | flagC);
    cpu.setA(0x28);
    step(); // OR A: bits 5 and 3 not taken from the result
    EXPECT_EQ(cpu.f(), flagPV);
}

TEST_F(Z80Test, ResetState) {
    cpu.pc = 0x1234;
    cpu.af = cpu.hl2 = 0x5555;
    cpu.iff = iffIff1 | iffMode2;
    cpu.r = 9;
    cpu.reportUnknown = true;
    cpu.cpuId = 3;
    cpuReset(cpu);
    EXPECT_EQ(cpu.sp, 0xF000);
    EXPECT_EQ(cpu.pc, 0);
    EXPECT_EQ(cpu.af, 0);
    EXPECT_EQ(cpu.hl2, 0);
    EXPECT_EQ(cpu.iff, 0);
    EXPECT_EQ(cpu.r, 0);
    EXPECT_TRUE(cpu.reportUnknown);
    EXPECT_EQ(cpu.cpuId, 3u);
}

TEST_F(Z80Test, RegisterBlockRoundTrip) {
    cpu.af = 0x0102;
    cpu.bc = 0x0304;
    cpu.de = 0x0506;
    cpu.hl = 0x0708;
    cpu.ix = 0x090A;
    cpu.iy = 0x0B0C;
    cpu.pc = 0x0D0E;
    cpu.sp = 0x0F10;
    cpu.af2 = 0x1112;
    cpu.bc2 = 0x1314;
    cpu.de2 = 0x1516;
    cpu.hl2 = 0x1718;
    cpu.iff = 0x8B;
    cpu.i = 0x1A;
    cpu.r = 0x1B;
    const auto block = saveRegisterBlock(cpu);
    EXPECT_EQ(block[0], 0x02); // F first
    EXPECT_EQ(block[1], 0x01);
    EXPECT_EQ(block[9], 0x09);  // IXh
    EXPECT_EQ(block[12], 0x0E); // PC low
    EXPECT_EQ(block[24], 0x8B);
    EXPECT_EQ(block[26], 0x1B);
    CpuState copy;
    loadRegisterBlock(copy, block.data());
    EXPECT_EQ(saveRegisterBlock(copy), block);
    EXPECT_EQ(copy.hl2, 0x1718);
}

// ---- Undefined opcode reports ----------------------------------------------------------------

struct ReportCase {
    const char* name;
    std::vector<uint8_t> code; // at 0x8000, followed by a NOP
    bool reportUnknown;
    const char* text;
};

class Z80ReportTest : public Z80Test, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(Z80ReportTest, PrintsLineAndSkips) {
    const ReportCase& c = GetParam();
    load(0x8000, c.code);
    cpu.pc = 0x8000;
    cpu.cpuId = 0x1A;
    cpu.reportUnknown = c.reportUnknown;
    const int32_t result = step();
    EXPECT_EQ(bus.reported, c.text);
    EXPECT_EQ(result, -3);
    EXPECT_EQ(cpu.pc, 0x8000 + c.code.size() + 1);
}

const ReportCase reportCases[] = {
    {"Ed", {0xED, 0x4C}, true, "[Z80 1A] Unrecognized instruction: ED 4C at PC=8000\n"},
    {"EdQuiet", {0xED, 0x4C}, false, ""},
    {"DdEd", {0xDD, 0xED}, true, "[Z80 1A] Unrecognized instruction: DD ED at PC=8000\n"},
    {"DdCb", {0xDD, 0xCB, 0x05, 0x01}, true, "[Z80 1A] Unrecognized instruction: DD CB 05 01 at PC=8000\n"},
    {"FdCb", {0xFD, 0xCB, 0xFF, 0x87}, true, "[Z80 1A] Unrecognized instruction: FD CB FF 87 at PC=8000\n"},
    {"FdCbQuiet", {0xFD, 0xCB, 0xFF, 0x87}, false, ""},
    {"FdEdAlways", {0xFD, 0xED}, false, "Unrecognized instruction: FD ED at PC=8000\n"},
};

INSTANTIATE_TEST_SUITE_P(Cpu, Z80ReportTest, ::testing::ValuesIn(reportCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The M1 wait state ------------------------------------------------------------------------

// What each instruction costs more with the wait state: one T-state per opcode fetch.
TEST_F(Z80Test, M1WaitAddsOneCyclePerOpcodeFetch) {
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
        int32_t fetches;
    };
    const Case cases[] = {
        {"NOP", {0x00}, 1},
        {"LD A,n", {0x3E, 0x42}, 1},
        {"CB", {0xCB, 0x00}, 2},
        {"ED", {0xED, 0x44}, 2},
        {"LDI", {0xED, 0xA0}, 2},
        {"DD", {0xDD, 0x21, 0x34, 0x12}, 2},
        {"DD CB d op: displacement and op are not fetches", {0xDD, 0xCB, 0x01, 0x06}, 2},
        {"free DD prefix", {0xDD, 0x00}, 2},
        {"dropped DD prefix", {0xDD, 0xFD, 0x21, 0x00, 0x00}, 3},
        {"ED ED", {0xED, 0xED, 0x44}, 3},
        {"undefined ED", {0xED, 0x00}, 2},
        {"trap", {0xED, 0xFE}, 2},
    };
    for (const Case& c : cases) {
        int32_t cost[2] = {0, 0};
        for (bool m1 : {false, true}) {
            // Up to the end of a NOP behind it: a free instruction shares its call with the next.
            cpuReset(cpu);
            bus.memory.fill(0);
            std::copy(c.code.begin(), c.code.end(), bus.memory.begin() + 0x8000);
            cpu.pc = 0x8000;
            while (cpu.pc != 0x8000 + c.code.size() + 1)
                cost[m1] += 1 - (m1 ? cpuExecute<true>(cpu, bus, 1) : cpuExecute(cpu, bus, 1));
        }
        EXPECT_EQ(cost[1] - cost[0], c.fetches + 1) << c.name; // the NOP's own fetch
    }
}

// ---- Long budgets -----------------------------------------------------------------------------

// Where the bus sees the call: where the instruction making the access began, in the EI window
// and pass by pass too.
TEST_F(Z80Test, BusCyclesCountTheCallUpToTheAccess) {
    struct Recorder : FlatBus {
        CpuState* cpu = nullptr;
        std::vector<int32_t> at;
        void portOut(uint16_t, uint8_t) { at.push_back(cpu->busCycles); }
    } recorder;
    recorder.cpu = &cpu;
    // NOP ; OUT (AFh),A ; EI ; OUT (AFh),A ; LD B,2 ; LD C,AFh ; OTIR ; HALT
    const std::vector<uint8_t> code = {0x00, 0xD3, 0xAF, 0xFB, 0xD3, 0xAF, 0x06,
                                       0x02, 0x0E, 0xAF, 0xED, 0xB3, 0x76};
    for (size_t i = 0; i < code.size(); ++i) recorder.memory[0x8000 + i] = code[i];
    cpu.pc = 0x8000;
    EXPECT_EQ(cpuExecute(cpu, recorder, 1000), 0);
    EXPECT_EQ(recorder.at, (std::vector<int32_t>{4, 4 + 11 + 4, 30 + 7 + 7, 44 + 21}));
}

// A call with a long budget does what calls with a budget of 1 do one after the other: random
// code, compared state by state (the machine's equivalence tests do the same with the devices).
TEST_F(Z80Test, LongBudgetEqualsOneCallPerInstruction) {
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        uint32_t x = seed * 2654435761u;
        FlatBus one, many;
        for (auto& byte : one.memory) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            byte = static_cast<uint8_t>(x);
        }
        many.memory = one.memory;
        CpuState a, b;
        a.pc = b.pc = static_cast<uint16_t>(seed * 977);
        const int32_t budget = 5000 + static_cast<int32_t>(seed);
        int32_t used = 0;
        while (used < budget) used += 1 - cpuExecute(a, one, 1);
        EXPECT_EQ(budget - used, cpuExecute(b, many, budget)) << seed;
        EXPECT_EQ(saveRegisterBlock(a), saveRegisterBlock(b)) << seed;
        EXPECT_TRUE(one.memory == many.memory) << seed;
        EXPECT_EQ(one.portWrites, many.portWrites) << seed;
        EXPECT_EQ(one.portReads, many.portReads) << seed;
    }
}

// Asked to stop by the bus, a call ends where a call with a budget of 1 would have ended and
// gives back the rest: after a charged OUT at once, after a free one with the next instruction.
TEST_F(Z80Test, StopRequestEndsTheCallAtTheInstructionBoundary) {
    struct Stopper : FlatBus {
        CpuState* cpu = nullptr;
        void portOut(uint16_t, uint8_t) { cpu->stopRequested = true; }
    } stopper;
    stopper.cpu = &cpu;
    const std::pair<std::vector<uint8_t>, int32_t> cases[] = {
        {{0x00, 0xD3, 0xAF, 0x00}, 15},       // NOP ; OUT (n),A
        {{0xDD, 0xD3, 0xAF, 0x00, 0x00}, 4},  // free DD OUT ; NOP
        {{0xFB, 0xDD, 0xD3, 0xAF, 0x00}, 8},  // EI ; free DD OUT ; NOP (the EI window)
        {{0x06, 0x03, 0xED, 0xB3, 0x00}, 28}, // LD B,3 ; one pass of OTIR
    };
    for (const auto& [code, used] : cases) {
        cpuReset(cpu);
        stopper.memory.fill(0);
        for (size_t i = 0; i < code.size(); ++i) stopper.memory[0x8000 + i] = code[i];
        cpu.pc = 0x8000;
        EXPECT_EQ(cpuExecute(cpu, stopper, 1000), 1000 - used) << used;
    }
}

} // namespace
} // namespace korvex
