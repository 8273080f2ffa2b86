// The run loop's time bases, the resets and the pause.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "driver/driver.h"
#include "machine/machine.h"

namespace korvex {
namespace {

class CountingHost : public QuietHost {
  public:
    void presentFrame(const ScreenBuffer&) override { ++frames; }
    void refreshStatusBar() override { ++statusRefreshes; }
    void pauseChanged(bool paused) override { pauseEvents.push_back(paused); }
    int frames = 0;
    int statusRefreshes = 0;
    std::vector<bool> pauseEvents;
};

// The ROM is all NOPs (4 T-states each, the instruction tables' timing) unless a test writes code
// into it.
class RunLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        machine->m1Wait = false;
        machine->firmware.basic11.fill(0x00);
        hardReset(*machine, session);
    }
    void loadCode(uint16_t address, std::initializer_list<uint8_t> code) {
        std::copy(code.begin(), code.end(), machine->firmware.basic11.begin() + address);
    }
    CountingHost host;
    std::unique_ptr<Machine> machine = std::make_unique<Machine>(host);
    Session session;
};

TEST_F(RunLoopTest, SliceRunsWholeInstructions) {
    machine->cpu.pc = 0x4000;
    machine->runSlice(1);
    EXPECT_EQ(machine->clock.frameCycles, 4);
    EXPECT_EQ(machine->cpu.pc, 0x4001);
    machine->runSlice(10); // 12 cycles: three NOPs
    EXPECT_EQ(machine->clock.frameCycles, 16);
    EXPECT_EQ(machine->clock.bandCycles, 16);
}

TEST_F(RunLoopTest, FrameTestIsStrictAndTheExcessCarriesOver) {
    machine->cpu.pc = 0x4000; // cleared RAM: NOPs, 4 T-states each
    machine->clock.frameCycles = 80000 - 400;
    machine->runSlice(200);
    machine->runSlice(200);
    EXPECT_EQ(machine->clock.frameCycles, 80000); // exactly the period: nothing fires yet
    machine->runSlice(200);
    EXPECT_EQ(machine->clock.frameCycles, 200);
}

TEST_F(RunLoopTest, BandPeriodFollowsTheFrequency) {
    const std::pair<int32_t, int32_t> cases[] = {{4000, 2580}, {8000, 5161}, {400, 258}, {40000, 25806}};
    for (auto [frequency, period] : cases) {
        session.options.frequencyKHz = frequency;
        configureHardware(*machine, session);
        machine->updateBandPeriod();
        EXPECT_EQ(machine->clock.bandPeriod, period) << frequency;
    }
}

TEST_F(RunLoopTest, PictureIsPresentedEveryThirtyOneBands) {
    // 4000 kHz, slices of 200 cycles as the sound pump runs them.
    loadCode(0x0000, {0x18, 0xFE}); // JR $
    int64_t cycles = 0;
    while (host.frames < 100) {
        cycles += machine->runSlice(200);
        EXPECT_LT(machine->clock.bandIndex, 31);
    }
    // One band at most per slice, the remainder carried over: the average is exact.
    EXPECT_GT(cycles, 100 * 31 * 2580);
    EXPECT_LE(cycles, 100 * 31 * 2580 + 212);
}

TEST_F(RunLoopTest, FrameInterruptIsTakenWhenEnabledAndLostOtherwise) {
    loadCode(0x0000, {0xED, 0x56, 0xFB, 0x18, 0xFE}); // IM 1; EI; JR $
    loadCode(0x0038, {0x18, 0xFE});                   // JR $
    loadCode(0x0010, {0xF3, 0x18, 0xFE});             // DI; JR $
    hardReset(*machine, session);
    while (machine->clock.frameCycles + 200 <= 80000) machine->runSlice(200);
    EXPECT_EQ(machine->cpu.pc, 0x0003);
    machine->runSlice(200);
    machine->runSlice(1);
    EXPECT_EQ(machine->cpu.pc, 0x0038);
    EXPECT_EQ(machine->cpu.iff & (iffIff1 | iffIff2), 0);

    hardReset(*machine, session);
    machine->cpu.pc = 0x0010;
    for (int n = 0; n < 800; ++n) machine->runSlice(200); // two frames with interrupts disabled
    EXPECT_EQ(machine->cpu.pc, 0x0011);
}

TEST_F(RunLoopTest, ProgramResetKeepsRegistersAndMemory) {
    machine->runSlice(500);
    machine->cpu.sp = 0x7000;
    machine->writeMemory(0x4100, 0x12);
    machine->programReset();
    EXPECT_EQ(machine->cpu.pc, 0x0033);
    EXPECT_EQ(machine->cpu.sp, 0x7000);
    EXPECT_EQ(machine->readMemory(0x4100), 0x12);
    EXPECT_EQ(machine->clock.frameCycles, 0);
    EXPECT_EQ(machine->clock.bandIndex, 0);
}

// Escape while the program waits in HALT: the reset routine runs from its first byte, and the
// next frame interrupt does not step past one of its bytes.
TEST_F(RunLoopTest, ProgramResetLeavesAHalt) {
    loadCode(0x0033, {0x3E, 0x42, 0x18, 0xFE}); // LD A,42h ; JR $
    loadCode(0x0100, {0x76});                   // HALT
    machine->cpu.pc = 0x0100;
    machine->runSlice(200);
    ASSERT_TRUE(machine->cpu.iff & iffHalted);
    machine->programReset();
    EXPECT_FALSE(machine->cpu.iff & iffHalted);
    for (int n = 0; n < 800; ++n) machine->runSlice(200); // through two frame interrupts
    EXPECT_EQ(machine->cpu.a(), 0x42);
    EXPECT_EQ(machine->cpu.pc, 0x0035);
}

TEST_F(RunLoopTest, HardResetRestartsFromZeroWithClearedRam) {
    machine->writeMemory(0x4100, 0x12);
    machine->cpu.sp = 0x7000;
    machine->runSlice(3000);
    const int refreshes = host.statusRefreshes;
    hardReset(*machine, session);
    EXPECT_EQ(machine->cpu.pc, 0x0000);
    EXPECT_EQ(machine->cpu.sp, 0xF000);
    EXPECT_EQ(machine->readMemory(0x4100), 0);
    EXPECT_EQ(machine->clock.bandCycles, 0);
    EXPECT_GT(host.statusRefreshes, refreshes);
}

TEST_F(RunLoopTest, PauseSurvivesHardResetAndTheDebuggerHoldsIt) {
    setPause(*machine, session, true);
    host.pauseEvents.clear();
    hardResetWithFiles(*machine, session);
    EXPECT_TRUE(session.paused);
    EXPECT_EQ(host.pauseEvents, (std::vector<bool>{true, true}));

    setPause(*machine, session, !session.paused);
    setPause(*machine, session, !session.paused);
    EXPECT_TRUE(session.paused);

    session.debuggerOpen = true;
    setPause(*machine, session, false);
    EXPECT_TRUE(session.paused);
}

// The machine's M1 wait state: DEC BC / LD A,B / OR C / JR NZ costs 26 T-states a pass, 30 with
// it, whether the run loop steps or runs the core on.
TEST_F(RunLoopTest, M1WaitStateLengthensTheCountedLoop) {
    for (bool m1 : {false, true})
        for (int32_t slice : {1, 200}) {
            hardReset(*machine, session);
            machine->m1Wait = m1;
            loadCode(0x0100, {0x0B, 0x78, 0xB1, 0x20, 0xFB, 0x18, 0xFE}); // ... ; JR $
            machine->cpu.pc = 0x0100;
            machine->cpu.bc = 0; // 65536 passes
            const int64_t start = machine->cycleCount;
            while (machine->cpu.pc != 0x0105) machine->runSlice(slice);
            const int64_t passes = 65536, lastJump = m1 ? 8 : 7; // the last JR NZ is not taken
            const int64_t expected = passes * (m1 ? 30 : 26) - (m1 ? 13 : 12) + lastJump;
            if (slice == 1)
                EXPECT_EQ(machine->cycleCount - start, expected) << m1;
            else
                EXPECT_NEAR(machine->cycleCount - start, expected, slice + 13) << m1; // the slice overshoots
        }
}

// The core reports an undefined opcode to its bus; the machine hands the line to the host, which
// prints it (standard output, a log), whether the core runs one instruction per call or many.
TEST_F(RunLoopTest, UndefinedOpcodesReachTheHostsLog) {
    for (int32_t slice : {1, 200}) {
        SCOPED_TRACE(slice);
        host.logged.clear();
        loadCode(0x0100, {0xFD, 0xED, 0x00, 0xED, 0x4C, 0x18, 0xFE}); // FD ED; NOP; ED 4C; JR $
        machine->cpu.pc = 0x0100;
        machine->runSlice(slice);
        machine->runSlice(slice);
        EXPECT_EQ(host.logged, std::vector<std::string>{"Unrecognized instruction: FD ED at PC=0100"});
        machine->cpu.reportUnknown = true;
        machine->cpu.cpuId = 2;
        machine->cpu.pc = 0x0103;
        machine->runSlice(slice);
        machine->cpu.reportUnknown = false;
        EXPECT_EQ(host.logged.back(), "[Z80 2] Unrecognized instruction: ED 4C at PC=0103");
        EXPECT_EQ(host.logged.size(), 2u);
    }
}

} // namespace
} // namespace korvex
