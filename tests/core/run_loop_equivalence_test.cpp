// The run loop's fast path against the plain one. The same machine runs twice: once with one
// instruction per core call (the reference loop, which singleStepping selects), once as it
// normally runs, with long core budgets. Every slice must pass the same cycles with the same
// speaker sum, and both machines must end in the same state, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "firmware/monitor_fixture.h"
#include "machine/machine.h"
#include "support/temp_dir.h"

namespace korvex::test {
namespace {

class RecordingHost : public QuietHost {
  public:
    void presentFrame(const ScreenBuffer&) override { ++frames; }
    int frames = 0;
};

struct Twin {
    RecordingHost host;
    std::unique_ptr<Machine> machine = std::make_unique<Machine>(host);
    Session session;
    korvex::testing::TempDir folder;
};

class Twins {
  public:
    // `setup` prepares each machine the same way (firmware, code, registers).
    explicit Twins(const std::function<void(Machine&, Session&)>& setup) {
        for (Twin* run : {&reference, &fast}) {
            run->session.programFolder = run->folder.path().string() + "/";
            run->session.keyMapPath = (run->folder.path() / "korvex.key").string();
            setup(*run->machine, run->session);
        }
        reference.session.watchEveryInstruction = true;
    }

    // Runs both machines through the same slices; stops at the first slice that differs.
    ::testing::AssertionResult slices(const std::vector<int32_t>& lengths, int count) {
        for (int n = 0; n < count; ++n) {
            const int32_t length = lengths[n % lengths.size()];
            const int32_t a = runSlice(*reference.machine, reference.session, length);
            const int32_t b = runSlice(*fast.machine, fast.session, length);
            const int32_t sa = reference.machine->clock.speakerSum, sb = fast.machine->clock.speakerSum;
            if (a != b || sa != sb)
                return ::testing::AssertionFailure()
                       << "slice " << n << " of " << length << ": cycles " << a << " / " << b << ", speaker "
                       << sa << " / " << sb << ", PC " << std::hex << reference.machine->cpu.pc << " / "
                       << fast.machine->cpu.pc;
        }
        return ::testing::AssertionSuccess();
    }

    // Both machines at once, e.g. typing.
    void both(const std::function<void(Machine&)>& action) {
        action(*reference.machine);
        action(*fast.machine);
    }
    void bothRuns(const std::function<void(Machine&, Session&)>& action) {
        action(*reference.machine, reference.session);
        action(*fast.machine, fast.session);
    }

    void expectSameState() const {
        const Machine& a = *reference.machine;
        const Machine& b = *fast.machine;
        EXPECT_EQ(saveRegisterBlock(a.cpu), saveRegisterBlock(b.cpu));
        EXPECT_EQ(a.cycleCount, b.cycleCount);
        std::vector<uint8_t> memoryA, memoryB;
        for (int address = 0; address < 65536; ++address) {
            memoryA.push_back(a.readMemory(static_cast<uint16_t>(address)));
            memoryB.push_back(b.readMemory(static_cast<uint16_t>(address)));
        }
        EXPECT_TRUE(memoryA == memoryB) << "memory";
        EXPECT_EQ(a.ioPorts, b.ioPorts);
        EXPECT_EQ(a.keyMatrix.rows, b.keyMatrix.rows);
        EXPECT_EQ(a.joysticks.bytes, b.joysticks.bytes);
        EXPECT_EQ(a.speakerLevel, b.speakerLevel);
        EXPECT_EQ(a.clock.frameCycles, b.clock.frameCycles);
        EXPECT_EQ(a.clock.bandCycles, b.clock.bandCycles);
        EXPECT_EQ(a.clock.bandIndex, b.clock.bandIndex);
        EXPECT_EQ(a.ef9345.r, b.ef9345.r);
        EXPECT_EQ(a.ef9345.tgs, b.ef9345.tgs);
        EXPECT_EQ(a.ef9345.mat, b.ef9345.mat);
        EXPECT_EQ(a.ef9345.pat, b.ef9345.pat);
        EXPECT_EQ(a.ef9345.dor, b.ef9345.dor);
        EXPECT_EQ(a.ef9345.ror, b.ef9345.ror);
        EXPECT_EQ(a.ef9345.status, b.ef9345.status);
        EXPECT_EQ(a.ef9345.busyCycles, b.ef9345.busyCycles);
        EXPECT_TRUE(a.ef9345.vram == b.ef9345.vram) << "video RAM";
        EXPECT_TRUE(a.renderer.screen.pixels == b.renderer.screen.pixels) << "picture";
        EXPECT_EQ(a.renderer.flashFrames, b.renderer.flashFrames);
        EXPECT_EQ(a.renderer.cursorPhase, b.renderer.cursorPhase);
        EXPECT_EQ(a.renderer.characterPhase, b.renderer.characterPhase);
        EXPECT_EQ(a.tape.position, b.tape.position);
        EXPECT_EQ(a.tape.length, b.tape.length);
        EXPECT_EQ(reference.host.frames, fast.host.frames);
        EXPECT_EQ(reference.host.warningCount, fast.host.warningCount);
    }

    Twin reference, fast;
};

std::vector<int32_t> pumpSlices(int32_t frequencyKHz) {
    return {frequencyKHz / 20};
}

// Slices of every size the callers use, one cycle (typing, the debugger) included.
const std::vector<int32_t> mixedSlices = {200, 1, 200, 7, 2000, 20, 200, 3, 513};

void useMonitor(Machine& machine, Session& session) {
    FirmwarePaths none; // our own monitor and character set
    loadFirmware(machine.firmware, none);
    hardResetWithFiles(machine, session);
}

// Code at 0x4000 in RAM, run with the monitor's frame interrupt handler in ROM.
std::function<void(Machine&, Session&)> withCode(std::vector<uint8_t> code, bool m1Wait = false) {
    return [code, m1Wait](Machine& machine, Session& session) {
        useMonitor(machine, session);
        machine.m1Wait = m1Wait;
        for (size_t i = 0; i < code.size(); ++i)
            machine.writeMemory(static_cast<uint16_t>(0x4000 + i), code[i]);
        machine.cpu.pc = 0x4000;
        machine.cpu.sp = 0x7F00;
    };
}

TEST(RunLoopEquivalence, MonitorIdleAndBusy) {
    for (bool m1Wait : {false, true}) {
        Twins twins([m1Wait](Machine& machine, Session& session) {
            useMonitor(machine, session);
            machine.m1Wait = m1Wait;
        });
        ASSERT_TRUE(twins.slices(pumpSlices(4000), 20000 * 3)) << "start-up and idle prompt";
        // Typing steps one instruction at a time in both machines.
        twins.bothRuns(
            [](Machine&, Session& session) { loadClipboardText(session.typing, "d 0\rb\rhelp\r"); });
        for (int step = 0; step < 200; ++step) {
            twins.bothRuns([](Machine& machine, Session& session) { typingStep(machine, session.typing); });
            ASSERT_TRUE(twins.slices(mixedSlices, 400)) << "step " << step;
        }
        ASSERT_TRUE(twins.slices(pumpSlices(4000), 20000 * 2)) << "dump, beep and help";
        twins.expectSameState();
    }
}

TEST(RunLoopEquivalence, DemonstrationAtSeveralFrequencies) {
    for (int32_t frequency : {400, 4000, 40000}) {
        Twins twins([frequency](Machine& machine, Session& session) {
            useMonitor(machine, session);
            session.options.frequencyKHz = frequency;
            configureHardware(machine, session);
            machine.updateBandPeriod();
        });
        ASSERT_TRUE(twins.slices(pumpSlices(frequency), 20000));
        twins.bothRuns([](Machine&, Session& session) { loadClipboardText(session.typing, "demo\r"); });
        for (int step = 0; step < 10; ++step)
            twins.bothRuns([](Machine& machine, Session& session) { typingStep(machine, session.typing); });
        ASSERT_TRUE(twins.slices(pumpSlices(frequency), 20000 * 2)) << frequency;
        twins.expectSameState();
    }
}

TEST(RunLoopEquivalence, TapeSaveAndLoad) {
    Twins twins([](Machine& machine, Session& session) { useMonitor(machine, session); });
    for (Twin* run : {&twins.reference, &twins.fast}) {
        Machine& machine = *run->machine;
        const auto path = run->folder.path() / "t.k7";
        writeFile(path, {});
        machine.tape.path = path.string();
        machine.tape.writeProtected = false;
        ASSERT_TRUE(loadTape(machine.tape, false, run->host));
    }
    ASSERT_TRUE(twins.slices(pumpSlices(4000), 20000));
    for (const char* line : {"m 5000 de ad be ef\r", "s demo 5000 4\r", "m 5000 0 0 0 0\r", "l demo\r"}) {
        if (line[0] == 'l') twins.both([](Machine& machine) { machine.tape.position = 0; }); // rewound
        twins.bothRuns([line](Machine&, Session& session) { loadClipboardText(session.typing, line); });
        while (twins.fast.session.typing.state != TypingState::idle) {
            twins.bothRuns([](Machine& machine, Session& session) { typingStep(machine, session.typing); });
            ASSERT_TRUE(twins.slices(pumpSlices(4000), 200));
        }
        ASSERT_TRUE(twins.slices(pumpSlices(4000), 20000 * 3)) << line;
    }
    EXPECT_EQ(twins.fast.machine->readMemory(0x5000), 0xDE) << "loaded back";
    EXPECT_GT(twins.fast.machine->tape.length, 20);
    twins.expectSameState();
}

TEST(RunLoopEquivalence, HaltedWithTheSpeakerHigh) {
    // LD A,08h ; OUT (AFh),A ; EI ; HALT ; JR -3 (back to the HALT, interrupts taken or not)
    for (bool interrupts : {false, true}) {
        Twins twins(withCode({0x3E, 0x08, 0xD3, 0xAF, uint8_t(interrupts ? 0xFB : 0xF3), 0x76, 0x18, 0xFD}));
        ASSERT_TRUE(twins.slices(mixedSlices, 40000));
        EXPECT_EQ(twins.fast.machine->speakerLevel, 1);
        twins.expectSameState();
    }
}

// Small programs at the places where a long budget could differ from one instruction per call.
TEST(RunLoopEquivalence, InstructionsThatWatchTheBudget) {
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> programs = {
        // EI ; HALT over and over, the frame interrupt returning at once.
        {"EI HALT", {0xFB, 0x76, 0x18, 0xFC}},
        // EI, free prefixed instructions, HALT.
        {"EI free HALT", {0xFB, 0xDD, 0x00, 0xFD, 0x00, 0x76, 0x18, 0xF8}},
        // The speaker toggled by a free prefixed OUT in the middle of a chain of free
        // instructions: DD 00 x 200, DD D3 AF, DD 00 x 100, INC A, JR.
        {"free OUT in a chain",
         [] {
             std::vector<uint8_t> code;
             for (int i = 0; i < 200; ++i) code.insert(code.end(), {0xDD, 0x00});
             code.insert(code.end(), {0xDD, 0xD3, 0xAF});
             for (int i = 0; i < 100; ++i) code.insert(code.end(), {0xDD, 0x00});
             code.insert(code.end(), {0xEE, 0x08, 0xC3, 0x00, 0x40}); // XOR 08h ; JP 4000h
             return code;
         }()},
        // OTIR to the speaker port from a table of alternating levels: LD HL,4100h ; LD BC,40AFh ;
        // OTIR ; JR.
        {"OTIR to the speaker", {0x21, 0x00, 0x41, 0x01, 0xAF, 0x40, 0xED, 0xB3, 0x18, 0xF6}},
        // The speaker toggled inside the EI window: EI ; OUT (AFh),A ; XOR 08h ; JR.
        {"OUT after EI", {0xFB, 0xD3, 0xAF, 0xEE, 0x08, 0x18, 0xF9}},
        // LD A,R stored: LD A,R ; LD (HL),A ; INC L ; JR.
        {"LD A,R", {0x21, 0x00, 0x50, 0xED, 0x5F, 0x77, 0x2C, 0x18, 0xFA}},
        // LDIR copying over its own instruction: LD HL,4100h ; LD DE,400Ah ; LD BC,8 ; LDIR ;
        // (then whatever it wrote) — the copy brings NOPs and a JR back.
        {"LDIR over itself", {0x21, 0x00, 0x41, 0x11, 0x0A, 0x40, 0x01, 0x08, 0x00, 0xED, 0xB0, 0x18, 0xF3}},
        // DI in the EI window, then a long chain of free instructions.
        {"EI DI chain",
         [] {
             std::vector<uint8_t> code = {0xFB, 0xDD, 0x00, 0xF3};
             for (int i = 0; i < 300; ++i) code.insert(code.end(), {0xFD, 0x00});
             code.insert(code.end(), {0xC3, 0x00, 0x40});
             return code;
         }()},
        // The counted loop of the M1 test, with the sound toggled each outer pass.
        {"DEC BC loop", {0x0B, 0x78, 0xB1, 0x20, 0xFB, 0xEE, 0x08, 0xD3, 0xAF, 0x18, 0xF5}},
    };
    for (bool m1Wait : {false, true})
        for (const auto& [name, code] : programs) {
            Twins twins([&, m1Wait](Machine& machine, Session& session) {
                withCode(code, m1Wait)(machine, session);
                for (int i = 0; i < 256; ++i) // data for OTIR and LDIR: levels, then NOPs and JR
                    machine.writeMemory(static_cast<uint16_t>(0x4100 + i),
                                        static_cast<uint8_t>(i & 1 ? 0x08 : 0));
                for (int i = 0; i < 6; ++i) machine.writeMemory(static_cast<uint16_t>(0x4100 + i), 0x00);
                machine.writeMemory(0x4106, 0x18);
                machine.writeMemory(0x4107, 0xFE);
                machine.cpu.iff = iffMode1;
            });
            ASSERT_TRUE(twins.slices(mixedSlices, 3000)) << name << (m1Wait ? ", M1 wait" : "");
            SCOPED_TRACE(name);
            twins.expectSameState();
        }
}

// The instruction exerciser inside the machine: 48 KB of RAM, the ROM made writable for the
// program at 0100h, its BDOS calls answered by a RET, no frame interrupt (it executes EI among
// the instructions it tests). Its first 140 million cycles, compared slice by slice.
TEST(RunLoopEquivalence, ExerciserInsideTheMachine) {
    const std::filesystem::path path = KORVEX_SHARED_DIR "/z80/zexdoc.com";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "zexdoc.com not found";
    const std::vector<uint8_t> program = readFile(path);
    for (bool m1Wait : {false, true}) {
        Twins twins([&](Machine& machine, Session& session) {
            useMonitor(machine, session);
            machine.m1Wait = m1Wait;
            setRamSize(machine, session, 2);
            machine.setWriteFloor(0);
            const uint8_t low[] = {0xC3, 0x00, 0x01, 0x00,
                                   0x00, 0xC3, 0x00, 0xFE}; // JP 0100h; BDOS: JP FE00h
            for (uint16_t n = 0; n < sizeof low; ++n) machine.writeMemory(n, low[n]);
            for (size_t n = 0; n < program.size(); ++n)
                machine.writeMemory(static_cast<uint16_t>(0x100 + n), program[n]);
            machine.writeMemory(0xFE00, 0xC9);
            machine.cpu.pc = 0x100;
            machine.cpu.iff = 0;
            machine.clock.framePeriod = std::numeric_limits<int32_t>::max();
        });
        ASSERT_TRUE(twins.slices(mixedSlices, 400000)) << (m1Wait ? "M1 wait" : "");
        SCOPED_TRACE(m1Wait ? "M1 wait" : "");
        twins.expectSameState();
    }
}

// Random bytes as code, with the frame interrupt and the monitor's handler behind them: every odd
// corner (prefix chains, undefined opcodes, block instructions, port writes) sooner or later.
TEST(RunLoopEquivalence, RandomCode) {
    for (uint32_t seed = 1; seed <= 48; ++seed) {
        std::mt19937 random(seed);
        std::vector<uint8_t> code(0x3000);
        for (uint8_t& byte : code) byte = static_cast<uint8_t>(random());
        Twins twins([&](Machine& machine, Session& session) {
            withCode(code, seed % 2 == 0)(machine, session);
            machine.cpu.iff = static_cast<uint8_t>(seed % 3 == 0 ? iffMode1 | iffIff1 | iffIff2 : iffMode1);
        });
        ASSERT_TRUE(twins.slices(mixedSlices, 1500)) << "seed " << seed;
        SCOPED_TRACE(seed);
        twins.expectSameState();
    }
}

} // namespace
} // namespace korvex::test
