// The debugger's logic without a window: pause held while open, run modes, breakpoint, step
// over, patching, loading and filling memory, the persisted fields and the views' text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "machine/debugger.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

class CountingHost : public QuietHost {
  public:
    void presentFrame(const ScreenBuffer&) override { ++frames; }
    int frames = 0;
};

// 48 KB of RAM, a ROM of NOPs, the program at 0x4000, the stack at 0x8000; the cycles counted are
// the instruction tables'.
class DebuggerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        machine->m1Wait = false;
        machine->firmware.basic11.fill(0x00);
        setRamSize(*machine, session, 2);
        hardReset(*machine, session);
        machine->cpu.pc = 0x4000;
        machine->cpu.sp = 0x8000;
    }
    void code(uint16_t address, std::initializer_list<uint8_t> bytes) {
        patchMemory(*machine, address, std::vector<uint8_t>(bytes));
    }
    // Runs ticks until the run stops; false when it is still going after `ticks`.
    bool runUntilStopped(int ticks = 20) {
        for (int i = 0; i < ticks && session.debuggerState.running; ++i) runTick(*machine, session);
        return !session.debuggerState.running;
    }
    CountingHost host;
    std::unique_ptr<Machine> machine = std::make_unique<Machine>(host);
    Session session;
};

// The R shown is what LD A,R reads when it comes next, in both timings, bit 7 kept.
TEST_F(DebuggerTest, RegisterRIsShownAsLdARReadsIt) {
    code(0x4000, {0xED, 0x5F, 0xED, 0x5F, 0x00, 0xED, 0x5F}); // LD A,R; LD A,R; NOP; LD A,R
    for (const bool m1Wait : {false, true}) {
        for (const uint8_t start : {uint8_t{0x00}, uint8_t{0xFA}}) {
            SCOPED_TRACE(std::to_string(m1Wait) + " " + std::to_string(start));
            machine->m1Wait = m1Wait;
            machine->cpu.pc = 0x4000;
            machine->cpu.r = start;
            for (int n = 0; n < 4; ++n) {
                const bool load = machine->cpu.pc != 0x4004;
                const std::string shown = registerPanel(*machine).cpu[14];
                EXPECT_EQ(registerLine(*machine).substr(registerLine(*machine).size() - 4), "R=" + shown);
                singleStep(*machine, session);
                char read[3];
                std::snprintf(read, sizeof read, "%02x", machine->cpu.a());
                if (load) {
                    EXPECT_EQ(shown, read);
                }
            }
        }
    }
}

TEST_F(DebuggerTest, HoldsThePauseWhileOpenAndRestoresIt) {
    for (const bool pausedBefore : {false, true}) {
        setPause(*machine, session, pausedBefore);
        openDebugger(*machine, session);
        EXPECT_TRUE(session.paused);
        setPause(*machine, session, false); // the Pause key, the menu command, an emulated key
        EXPECT_TRUE(session.paused);
        hardReset(*machine, session);
        EXPECT_TRUE(session.paused);
        closeDebugger(*machine, session, 0, 0x4000, 0xFF);
        EXPECT_EQ(session.paused, pausedBefore);
        setPause(*machine, session, !pausedBefore);
        EXPECT_EQ(session.paused, !pausedBefore); // free again
    }
}

TEST_F(DebuggerTest, FieldsSurviveClosingAndARestart) {
    openDebugger(*machine, session);
    takeBreakpoint(*machine, session, 0x4321);
    closeDebugger(*machine, session, 0xF800, 0x5000, 0xAA);
    openDebugger(*machine, session);
    EXPECT_EQ(session.debugger.shownBreakpoint, 0x4321);
    EXPECT_EQ(session.debuggerState.breakpoint, 0x4321);
    EXPECT_EQ(session.debugger.dumpAddress, 0xF800);
    EXPECT_EQ(session.debugger.loadAddress, 0x5000);
    EXPECT_EQ(session.debugger.fillByte, 0xAA);
    closeDebugger(*machine, session, 0xF800, 0x5000, 0xAA);

    testing::TempDir folder;
    const std::string path = folder.file(optionsFileName);
    ASSERT_TRUE(saveOptions(*machine, session, path));
    QuietHost otherHost;
    Machine restarted(otherHost);
    Session restartedSession;
    ASSERT_EQ(loadOptions(restarted, restartedSession, path), OptionsRead::taken);
    EXPECT_EQ(restartedSession.debugger.shownBreakpoint, 0x4321);
    EXPECT_EQ(restartedSession.debugger.dumpAddress, 0xF800);
    EXPECT_EQ(restartedSession.debugger.loadAddress, 0x5000);
    EXPECT_EQ(restartedSession.debugger.fillByte, 0xAA);
    EXPECT_EQ(restartedSession.debuggerState.breakpoint, 0); // not persisted: taken at the next run
}

TEST_F(DebuggerTest, SingleStepExecutesOneInstructionAndShowsThePicture) {
    code(0x4000, {0x3E, 0x42, 0x00}); // LD A,42h; NOP
    openDebugger(*machine, session);
    nextStep(*machine, session, 0x1234);
    EXPECT_EQ(machine->cpu.pc, 0x4002);
    EXPECT_EQ(machine->cpu.a(), 0x42);
    EXPECT_EQ(machine->clock.frameCycles, 7);
    EXPECT_EQ(host.frames, 1);
    EXPECT_EQ(session.debugger.shownBreakpoint, 0x1234);
    EXPECT_FALSE(session.debuggerState.running);
}

TEST_F(DebuggerTest, StepOnHaltTakesOneCycleUntilTheFrameInterrupt) {
    code(0x4000, {0xED, 0x56, 0xFB, 0x76, 0x00}); // IM 1; EI; HALT; NOP
    openDebugger(*machine, session);
    for (int i = 0; i < 3; ++i) singleStep(*machine, session);
    EXPECT_EQ(machine->cpu.pc, 0x4003); // on the HALT
    EXPECT_EQ(session.debuggerState.stepOverTarget, 0x4004);
    machine->clock.frameCycles = machine->clock.framePeriod - 3;
    for (int i = 0; i < 3; ++i) {
        const int32_t before = machine->clock.frameCycles;
        singleStep(*machine, session);
        EXPECT_EQ(machine->cpu.pc, 0x4003);
        EXPECT_EQ(machine->clock.frameCycles, before + 1);
    }
    singleStep(*machine, session); // past the period: the interrupt frees the processor
    EXPECT_EQ(machine->cpu.pc, 0x0038);
    EXPECT_EQ(machine->readMemory(0x7FFE), 0x04); // returns after the HALT
    EXPECT_EQ(machine->readMemory(0x7FFF), 0x40);
}

TEST_F(DebuggerTest, StepOverRunsTheSubroutineAndStopsAfterTheCall) {
    code(0x4000, {0xCD, 0x34, 0x12, 0x00});       // CALL 1234h; NOP
    code(0x1234, {0x3E, 0x42, 0x06, 0x07, 0xC9}); // LD A,42h; LD B,07h; RET (in the ROM image)
    openDebugger(*machine, session);
    stepOver(*machine, session, 0x5555);
    EXPECT_TRUE(session.debuggerState.running);
    EXPECT_TRUE(breakpointArmed(session));
    EXPECT_EQ(session.debuggerState.breakpoint, 0x4003);
    EXPECT_EQ(session.debugger.shownBreakpoint, 0x5555); // the user's breakpoint stays shown
    EXPECT_EQ(runTick(*machine, session), 17 + 7 + 7 + 10);
    EXPECT_FALSE(session.debuggerState.running);
    EXPECT_EQ(machine->cpu.pc, 0x4003);
    EXPECT_EQ(machine->cpu.a(), 0x42);
    EXPECT_EQ(machine->cpu.bc >> 8, 0x07);
}

TEST_F(DebuggerTest, StepOverAnythingButCallOrHaltIsASingleStep) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint16_t pcAfter;
    };
    const Case cases[] = {
        {{0xFF}, 0x0038},             // RST 38h
        {{0x00}, 0x4001},             // NOP
        {{0xC3, 0x00, 0x50}, 0x5000}, // JP 5000h
    };
    for (const Case& c : cases) {
        machine->cpu.pc = 0x4000;
        patchMemory(*machine, 0x4000, c.bytes);
        openDebugger(*machine, session);
        stepOver(*machine, session, 0);
        EXPECT_FALSE(session.debuggerState.running);
        EXPECT_EQ(machine->cpu.pc, c.pcAfter);
        closeDebugger(*machine, session, 0, 0x4000, 0xFF);
    }

    // Over a HALT: on until the instruction after it, once an interrupt has freed the processor.
    code(0x4000, {0xED, 0x56, 0xFB, 0x76, 0x00}); // IM 1; EI; HALT; NOP
    code(0x0038, {0xFB, 0xC9});                   // EI; RET
    machine->cpu.pc = 0x4000;
    openDebugger(*machine, session);
    for (int i = 0; i < 3; ++i) singleStep(*machine, session);
    stepOver(*machine, session, 0);
    EXPECT_EQ(session.debuggerState.breakpoint, 0x4004);
    ASSERT_TRUE(runUntilStopped(100));
    EXPECT_EQ(machine->cpu.pc, 0x4004);
}

TEST_F(DebuggerTest, RunStopsAtTheBreakpointUnlessDisabled) {
    code(0x4000, {0x00, 0x00, 0x18, 0xFC}); // a loop: NOP; NOP; JR -04h
    openDebugger(*machine, session);
    runToBreakpoint(*machine, session, 0x4002, false);
    EXPECT_TRUE(breakpointArmed(session));
    EXPECT_EQ(runTick(*machine, session), 8);
    EXPECT_EQ(machine->cpu.pc, 0x4002);
    EXPECT_FALSE(session.debuggerState.running);

    // Started on the breakpoint: its instruction runs first, the run stops when PC comes back.
    runToBreakpoint(*machine, session, 0x4002, false);
    EXPECT_EQ(runTick(*machine, session), 12 + 4 + 4);
    EXPECT_EQ(machine->cpu.pc, 0x4002);

    // Disabled: the breakpoint is ignored until Stop.
    runToBreakpoint(*machine, session, 0x4002, true);
    EXPECT_FALSE(breakpointArmed(session));
    EXPECT_EQ(runTick(*machine, session), 1666 * 20 + 12 + 4); // 5000 instructions from the JR
    EXPECT_TRUE(session.debuggerState.running);
    runTick(*machine, session);
    EXPECT_TRUE(session.debuggerState.running);
    stopRun(*machine, session);
    EXPECT_FALSE(session.debuggerState.running);
    EXPECT_EQ(runTick(*machine, session), 0);

    // Next step during a run ends it.
    runToBreakpoint(*machine, session, 0x4002, true);
    singleStep(*machine, session);
    EXPECT_FALSE(session.debuggerState.running);
    // And closing ends it too.
    runToBreakpoint(*machine, session, 0x4002, true);
    closeDebugger(*machine, session, 0, 0x4000, 0xFF);
    EXPECT_FALSE(session.debuggerState.running);
}

TEST_F(DebuggerTest, ModifyReachesTheRomAndTheFillDoesNot) {
    const uint8_t romByte = machine->readMemory(0x1000);
    modifyByte(*machine, session, 0x1000, 0xA5);
    EXPECT_EQ(machine->firmware.basic11[0x1000], 0xA5);
    EXPECT_EQ(machine->readMemory(0x1000), 0xA5);
    EXPECT_EQ(session.debugger.dumpAddress, 0x1001);
    EXPECT_EQ(machine->memory.writeFloor, 0x4000);
    machine->writeMemory(0x1000, romByte); // the program still cannot write there
    EXPECT_EQ(machine->readMemory(0x1000), 0xA5);

    fillMemory(*machine, session, 0x1000, 0x5A);
    EXPECT_EQ(machine->readMemory(0x1000), 0xA5);
    EXPECT_EQ(machine->readMemory(0x1FFF), 0x00);
    EXPECT_EQ(session.debugger.loadAddress, 0x1000);
    EXPECT_EQ(session.debugger.fillByte, 0x5A);

    // 4096 bytes, wrapping past 0xFFFF into the ROM, which stays as it was.
    fillMemory(*machine, session, 0xF800, 0x77);
    EXPECT_EQ(machine->readMemory(0xF7FF), 0x00);
    EXPECT_EQ(machine->readMemory(0xF800), 0x77);
    EXPECT_EQ(machine->readMemory(0xFFFF), 0x77);
    EXPECT_EQ(machine->readMemory(0x0000), 0x00);

    // Past the RAM top, and on the disk ROM, writes are dropped even while patching.
    setRamSize(*machine, session, 0);
    modifyByte(*machine, session, 0x9000, 0x11);
    EXPECT_EQ(machine->memory.ram[0x5000], 0x00);
    setSdInterface(*machine, session, true);
    const uint8_t diskByte = machine->readMemory(0xE000);
    modifyByte(*machine, session, 0xE000, static_cast<uint8_t>(diskByte ^ 0xFF));
    EXPECT_EQ(machine->readMemory(0xE000), diskByte);
    modifyByte(*machine, session, 0xFFFF, 0x01);
    EXPECT_EQ(session.debugger.dumpAddress, 0x0000);
}

TEST_F(DebuggerTest, BinaryFilesWrapPastTheTopOfMemory) {
    testing::TempDir folder;
    for (const size_t size : {size_t{3}, size_t{65536 + 16}, size_t{200000}}) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 65536 * 0x55);
        const std::string path = folder.file("program.bin");
        testing::writeBytes(path, bytes);

        std::vector<uint8_t> expected(65536);
        for (int a = 0; a < 65536; ++a)
            expected[static_cast<size_t>(a)] = machine->readMemory(static_cast<uint16_t>(a));
        for (size_t i = 0; i < size; ++i) expected[(0x4000 + i) & 0xFFFF] = bytes[i];

        ASSERT_TRUE(loadBinaryFile(*machine, session, 0x4000, path));
        EXPECT_EQ(session.debugger.loadAddress, 0x4000);
        EXPECT_EQ(machine->memory.writeFloor, 0x4000);
        int wrong = 0;
        for (int a = 0; a < 65536; ++a)
            wrong += machine->readMemory(static_cast<uint16_t>(a)) != expected[static_cast<size_t>(a)];
        EXPECT_EQ(wrong, 0) << size << " bytes";
    }
    EXPECT_EQ(machine->readMemory(0x4000), static_cast<uint8_t>(196608 * 7 + 3 * 0x55)); // overwritten twice

    // A file that cannot be read changes nothing.
    const uint8_t before = machine->readMemory(0x5000);
    EXPECT_FALSE(loadBinaryFile(*machine, session, 0x5000, folder.file("missing.bin")));
    EXPECT_FALSE(loadBinaryFile(*machine, session, 0x5000, folder.path().string()));
    ASSERT_EQ(mkfifo(folder.file("pipe.bin").c_str(), 0600), 0); // would block a plain open
    EXPECT_FALSE(loadBinaryFile(*machine, session, 0x5000, folder.file("pipe.bin")));
    EXPECT_EQ(machine->readMemory(0x5000), before);
}

TEST_F(DebuggerTest, HexFields) {
    struct Case {
        const char* text;
        int digits;
        uint32_t value;
    };
    const Case cases[] = {
        {"4000", 4, 0x4000},   {"ffFF", 4, 0xFFFF}, {"1", 4, 0x1}, {"", 4, 0},
        {"zz", 4, 0},          {"12g", 4, 0},       {"-1", 4, 0},  {" 3f", 4, 0x3F},
        {"123456", 4, 0x1234}, {"1ff", 2, 0x1F},
    };
    for (const Case& c : cases) EXPECT_EQ(readHexField(c.text, c.digits), c.value) << c.text;
}

TEST_F(DebuggerTest, RegisterAndPortViews) {
    CpuState& cpu = machine->cpu;
    cpu.pc = 0x4abc;
    cpu.af = 0x1234;
    cpu.hl2 = 0xbeef;
    cpu.iff = 0x0b;
    cpu.r = 0x7e; // shown as the next LD A,R reads it: 8 on in the low seven bits
    machine->m1Wait = false;
    machine->ef9345.r[6] = 0x08; // row 8
    machine->ef9345.r[7] = 0x45; // district bit 6, column 5
    machine->ef9345.mat = 0x50;
    machine->clock.frameCycles = 12345;
    machine->clock.bandIndex = 30;
    const RegisterPanel panel = registerPanel(*machine);
    EXPECT_EQ(panel.cpu[0], "4abc");
    EXPECT_EQ(panel.cpu[4], "0b");
    EXPECT_EQ(panel.cpu[5], "1234");
    EXPECT_EQ(panel.cpu[13], "beef");
    EXPECT_EQ(panel.ef9345[6], "08");
    EXPECT_EQ(panel.ef9345[9], "50");
    EXPECT_EQ(panel.ef9345[14], "1205"); // 0x1000 + 8 * 64 + 5
    EXPECT_EQ(panel.cycles[0], "12345");
    EXPECT_EQ(panel.cycles[2], "30");
    session.debugger = DebuggerFields{0x4a00, 0x4000, 0x0001, 0x07};
    machine->writeMemory(0x4000, 0xC3);
    const FieldTexts fields = fieldTexts(*machine, session);
    EXPECT_EQ(fields.breakpoint, "4a00");
    EXPECT_EQ(fields.dumpAddress, "4000");
    EXPECT_EQ(fields.value, "c3");
    EXPECT_EQ(fields.loadAddress, "0001");
    EXPECT_EQ(fields.fillByte, "07");
    EXPECT_EQ(registerLine(*machine),
              "PC=4abc SP=8000 IY=0000 IX=0000 IFF=0b AF=1234 BC=0000 DE=0000 HL=0000 "
              "I=00 A'F'=0000 B'C'=0000 D'E'=0000 H'L'=beef R=06");

    for (int p = 0; p < 16; ++p)
        machine->ioPorts[static_cast<size_t>(0xA0 + p)] = static_cast<uint8_t>(0x3A + p);
    machine->ioPorts[0xAF] = 0x80;
    const std::vector<std::string> ports = portListLines(*machine);
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].substr(0, 8), "0080\tff\t");
    EXPECT_EQ(ports[1],
              "00a0\t3a\t3b\t3c\t3d\t3e\t3f\t40\t41\t42\t43\t44\t45\t46\t47\t48\t80  :;<=>?@ABCDEFGH.");
    EXPECT_EQ(ports[2].substr(0, 4), "00c0");

    // Copied: one line each with CR LF, tabs turned to spaces.
    EXPECT_EQ(clipboardText({ports[1], "a\tb", ""}),
              "00a0 3a 3b 3c 3d 3e 3f 40 41 42 43 44 45 46 47 48 80  :;<=>?@ABCDEFGH.\r\na b\r\n\r\n");
    EXPECT_EQ(expandTabs("0080\tff\t0a  ..", 3), "0080  ff 0a  ..");
    EXPECT_EQ(expandTabs("4000  00       \tNOP    \t", 8), "4000  00        NOP     ");
    // At most 64996 bytes of lines: the line that would go past and those after are left out.
    const std::string longLine(32000, 'x');
    EXPECT_EQ(clipboardText({longLine, longLine, longLine, "y"}).size(), 2 * 32002u);
}

TEST_F(DebuggerTest, DisassemblyAndDumpLists) {
    code(0x4000, {0xCD, 0x34, 0x12, 0xdd, 0x36, 0x05, 0x12});
    const std::vector<std::string> atPc = pcDisassemblyLines(*machine);
    ASSERT_EQ(atPc.size(), 20u);
    EXPECT_EQ(atPc[0], "4000  CD3412   \tCALL   \t1234H");
    EXPECT_EQ(atPc[1], "4003  DD360512 \tLD     \t(IX+05H),12H");
    EXPECT_EQ(atPc[2].substr(0, 4), "4007");
    updateStepOverTarget(*machine, session);
    EXPECT_EQ(session.debuggerState.stepOverTarget, 0x4003);

    // From 0xF800 the lists stop at the top of memory: the dump's last line is 0xFFF0.
    const std::vector<std::string> dump = memoryDumpLines(*machine, 0xF800);
    ASSERT_EQ(dump.size(), 128u);
    EXPECT_EQ(dump.back().substr(0, 8), "fff0\t00\t");
    const std::vector<std::string> listing = dumpDisassemblyLines(*machine, 0xF800);
    ASSERT_EQ(listing.size(), 0x7FFu); // NOPs at 0xF800-0xFFFE
    EXPECT_EQ(listing.back(), "FFFE  00       \tNOP    \t");
    EXPECT_EQ(memoryDumpLines(*machine, 0x4000).size(), 256u);
    EXPECT_EQ(dumpDisassemblyLines(*machine, 0x4000).front(), atPc[0]);

    machine->ef9345.vram[0x3FFF] = 0x41;
    const std::vector<std::string> vram = videoRamLines(machine->ef9345);
    ASSERT_EQ(vram.size(), 1024u);
    EXPECT_EQ(vram.back(),
              "3ff0\t00\t00\t00\t00\t00\t00\t00\t00\t00\t00\t00\t00\t00\t00\t00\t41  ...............A");

    // peek: any count, wrapping at the top.
    const std::vector<std::string> peeked = peekLines(*machine, 0xFFFE, 19);
    ASSERT_EQ(peeked.size(), 2u);
    EXPECT_EQ(peeked[0].substr(0, 8), "fffe\t00\t");
    EXPECT_EQ(peeked[1], "000e\t00\t00\t00  ...");
}

} // namespace
} // namespace korvex
