#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/typing.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

using namespace std::string_literals;

class CountingHost : public QuietHost {
  public:
    void presentFrame(const ScreenBuffer&) override { ++frames; }
    int frames = 0;
};

// A stand-in for the BASIC ROM: a loop that calls the keyboard routine and stores each character
// at 0x5000 upwards, and the value of the routine's variable 0x47FE it sees right after each call
// at 0x6000 upwards. The routine itself returns 0 when nobody intercepts it.
//   0000  31 00 70   LD SP,7000h
//   0003  21 00 50   LD HL,5000h
//   0006  11 00 60   LD DE,6000h
//   0009  CD A7 02   CALL 02A7h
//   000C  77         LD (HL),A
//   000D  23         INC HL
//   000E  3A FE 47   LD A,(47FEh)
//   0011  12         LD (DE),A
//   0012  13         INC DE
//   0013  18 F4      JR 0009h
//   02A7  AF         XOR A
//   02A8  C3 EE 02   JP 02EEh
//   02EE  C9         RET
constexpr std::initializer_list<uint8_t> callerProgram = {0x31, 0x00, 0x70, 0x21, 0x00, 0x50, 0x11,
                                                          0x00, 0x60, 0xCD, 0xA7, 0x02, 0x77, 0x23,
                                                          0x3A, 0xFE, 0x47, 0x12, 0x13, 0x18, 0xF4};
constexpr std::initializer_list<uint8_t> keyboardRoutine = {0xAF, 0xC3, 0xEE, 0x02};
constexpr std::initializer_list<uint8_t> spinForever = {0x18, 0xFE}; // JR $

class TypingTest : public ::testing::Test {
  protected:
    CountingHost host;
    std::unique_ptr<Machine> machine = std::make_unique<Machine>(host);
    Session session;
    korvex::testing::TempDir dir;

    void SetUp() override {
        place(0x0000, callerProgram);
        place(0x02A7, keyboardRoutine);
        place(0x02EE, {0xC9});
        machine->cpu.pc = 0x0000;
    }

    void place(uint16_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) (*machine->rom.image)[address++] = b;
    }

    uint8_t& keyboardVariable() { return machine->memory.ram[0x47FE - 0x4000]; }

    // Everything the program has stored so far: runs it up to its next call of the routine.
    std::string typed() {
        for (int n = 0; n < 100 && machine->cpu.pc != keyboardRoutineAddress; ++n) machine->runSlice(1);
        std::string text;
        for (uint16_t a = 0x5000; a < machine->cpu.hl; ++a) text += static_cast<char>(machine->readMemory(a));
        return text;
    }

    // Runs steps until typing is over; the typed text of each step.
    std::vector<std::string> typeAll() {
        std::vector<std::string> steps;
        std::string before = typed();
        for (int n = 0; n < 100; ++n) {
            const TypingStepResult result = typingStep(*machine, session.typing);
            const std::string now = typed();
            if (result == TypingStepResult::idle) {
                if (now != before) steps.push_back(now.substr(before.size()) + "(end)");
                return steps;
            }
            steps.push_back(now.substr(before.size()));
            before = now;
        }
        ADD_FAILURE() << "typing did not end";
        return steps;
    }
};

TEST_F(TypingTest, TypesThroughTheKeyboardRoutineOneLinePerStep) {
    loadClipboardText(session.typing, "10 PRINT \"\xE9\"\rRUN\r");
    EXPECT_EQ(session.typing.state, TypingState::waiting);
    EXPECT_EQ(typeAll(), (std::vector<std::string>{"10 PRINT \"\x12\"\r", "RUN\r"}));
    EXPECT_EQ(session.typing.state, TypingState::idle);
    EXPECT_EQ(session.typing.text, nullptr);
    EXPECT_EQ(host.frames, 2); // a redraw after each line, none at the end of the text
}

TEST_F(TypingTest, FileLineEndsControlBytesAndZeros) {
    const std::string path = dir.file("text.txt");
    korvex::testing::writeBytes(
        path, {'A', '\r', '\n', 'B', '\n', 'C', '\t', 'D', 0x80, 'E', 0x00, 'F', 0xEB, 0xFF});
    ASSERT_TRUE(loadFileText(session.typing, path));
    // CR LF and a bare line feed each type one carriage return.
    EXPECT_EQ(typeAll(), (std::vector<std::string>{"A\r", "B\r", "CDE Fe?(end)"}));
}

TEST_F(TypingTest, LinuxAndWindowsLineEndsTypeTheSameLines) {
    const std::vector<std::string> expected = {"10 PRINT 1\r", "\r", "RUN\r", "END(end)"};
    for (const char* text : {"10 PRINT 1\n\nRUN\nEND", "10 PRINT 1\r\n\r\nRUN\r\nEND",
                             "10 PRINT 1\r\rRUN\rEND", "10 PRINT 1\n\r\nRUN\r\nEND"}) {
        SCOPED_TRACE(text);
        SetUp();
        const std::string path = dir.file("lines.txt");
        const std::string bytes = text;
        korvex::testing::writeBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        ASSERT_TRUE(loadFileText(session.typing, path));
        EXPECT_EQ(typeAll(), expected);
        // The clipboard reads the same way.
        SetUp();
        loadClipboardText(session.typing, bytes);
        EXPECT_EQ(typeAll(), expected);
    }
}

// A boot that reads the keyboard 20000 times (about 0.33 s) and drops what it gets, then a
// prompt that stores the characters it gets at 5000h upwards (none for a call that gave none).
//   0100  31 00 70   LD SP,7000h          0000  31 00 70   LD SP,7000h
//   0103  01 20 4E   LD BC,4E20h          0003  21 00 50   LD HL,5000h
//   0106  CD A7 02   CALL 02A7h           0006  CD A7 02   CALL 02A7h
//   0109  0B         DEC BC               0009  B7         OR A
//   010A  78         LD A,B               000A  28 FA      JR Z,0006h
//   010B  B1         OR C                 000C  77         LD (HL),A
//   010C  20 F8      JR NZ,0106h          000D  23         INC HL
//   010E  C3 00 00   JP 0000h             000E  18 F6      JR 0006h
constexpr std::initializer_list<uint8_t> bootThatReadsKeys = {
    0x31, 0x00, 0x70, 0x01, 0x20, 0x4E, 0xCD, 0xA7, 0x02, 0x0B, 0x78, 0xB1, 0x20, 0xF8, 0xC3, 0x00, 0x00};
constexpr std::initializer_list<uint8_t> promptThatKeepsCharacters = {
    0x31, 0x00, 0x70, 0x21, 0x00, 0x50, 0xCD, 0xA7, 0x02, 0xB7, 0x28, 0xFA, 0x77, 0x23, 0x18, 0xF6};

TEST_F(TypingTest, TextTypedFromPowerOnWaitsForThePrompt) {
    for (const bool waits : {false, true}) {
        SCOPED_TRACE(waits);
        machine = std::make_unique<Machine>(host);
        SetUp();
        place(0x0000, promptThatKeepsCharacters);
        place(0x0100, bootThatReadsKeys);
        machine->cpu.pc = 0x0100;
        loadClipboardText(session.typing, "RUN\rLIST\r");
        if (waits) typeOnceReady(session.typing);
        int steps = 0;
        while (typingStep(*machine, session.typing) != TypingStepResult::idle && ++steps < 1000) {
        }
        EXPECT_FALSE(session.typing.awaitingPrompt);
        // Without the wait the boot swallows the text.
        for (int n = 0; n < 2000000 && machine->cpu.pc != 0x0006; ++n) machine->runSlice(1);
        EXPECT_EQ(typed(), waits ? "RUN\rLIST\r" : "");
    }
}

TEST_F(TypingTest, StepLimitSplitsALongLine) {
    const std::string line(300, 'X');
    loadClipboardText(session.typing, line + "\r");
    EXPECT_EQ(typeAll(), (std::vector<std::string>{std::string(256, 'X'), std::string(44, 'X') + "\r"}));
    EXPECT_EQ(host.frames, 2);

    loadClipboardText(session.typing, "AB\rC");
    session.typing.stepLimit = typingStepPerKey;
    EXPECT_EQ(typeAll(), (std::vector<std::string>{"A", "B", "\r", "C"}));
}

TEST_F(TypingTest, KeyboardVariableIsZeroDuringAStepAndRestoredAfter) {
    keyboardVariable() = 0x5A;
    machine->setWriteFloor(0x8000); // the variable is reached directly, not through the bus
    loadClipboardText(session.typing, "AB\rC");
    EXPECT_EQ(typingStep(*machine, session.typing), TypingStepResult::stepDone);
    EXPECT_EQ(keyboardVariable(), 0x5A);
    EXPECT_EQ(machine->readMemory(0x6000), 0x00); // seen by the program after A
    EXPECT_EQ(machine->readMemory(0x6001), 0x00); // and after B
    EXPECT_EQ(typingStep(*machine, session.typing), TypingStepResult::idle);
    EXPECT_EQ(keyboardVariable(), 0x5A);
}

TEST_F(TypingTest, WaitForTheRoutineIsBoundedAndResumesWithTheSameCharacter) {
    for (int32_t frequency : {4000, 8000}) {
        SCOPED_TRACE(frequency);
        SetUp();
        place(0x0000, spinForever);
        session.options.frequencyKHz = frequency;
        configureHardware(*machine, session);
        // The frame counter, made to never fire, counts the cycles that pass.
        machine->clock.frameCycles = 0;
        machine->clock.framePeriod = INT32_MAX;
        keyboardVariable() = 0x33;
        loadClipboardText(session.typing, "OK");

        EXPECT_EQ(typingStep(*machine, session.typing), TypingStepResult::routineNotReached);
        EXPECT_EQ(session.typing.state, TypingState::waiting);
        EXPECT_EQ(keyboardVariable(), 0x33);
        // 20 ms of emulated time, to the instruction.
        EXPECT_GE(machine->clock.frameCycles, frequency * 20);
        EXPECT_LT(machine->clock.frameCycles, frequency * 20 + 12);
        EXPECT_EQ(typingStep(*machine, session.typing), TypingStepResult::routineNotReached);
        machine->clock.frameCycles = 0;
        machine->clock.framePeriod = 80000;

        // The program starts reading the keyboard: nothing was lost.
        place(0x0000, callerProgram);
        machine->cpu.pc = 0x0000;
        EXPECT_EQ(typeAll(), (std::vector<std::string>{"OK(end)"}));
    }
}

// A line editor that holds 8 characters, stored at 5000h upwards. Once full it reads no more
// keys through the routine but waits for RET on the keyboard itself, as the BASIC does at a full
// line; RET ends the line either way.
//   0000  31 00 70   LD SP,7000h          0016  DB 81      IN A,(81h)   ; RET: row 1, bit 5
//   0003  21 00 50   LD HL,5000h          0018  E6 20      AND 20h
//   0006  06 08      LD B,8               001A  20 FA      JR NZ,0016h
//   0008  CD A7 02   CALL 02A7h           001C  36 0D      LD (HL),0Dh
//   000B  B7         OR A                 001E  23         INC HL
//   000C  28 FA      JR Z,0008h           001F  DB 81      IN A,(81h)   ; until RET is up
//   000E  77 23      LD (HL),A / INC HL   0021  E6 20      AND 20h
//   0010  FE 0D      CP 0Dh               0023  28 FA      JR Z,001Fh
//   0012  28 F2      JR Z,0006h           0025  18 DF      JR 0006h
//   0014  10 F2      DJNZ 0008h
constexpr std::initializer_list<uint8_t> lineEditorFullAtEight = {
    0x31, 0x00, 0x70, 0x21, 0x00, 0x50, 0x06, 0x08, 0xCD, 0xA7, 0x02, 0xB7, 0x28,
    0xFA, 0x77, 0x23, 0xFE, 0x0D, 0x28, 0xF2, 0x10, 0xF2, 0xDB, 0x81, 0xE6, 0x20,
    0x20, 0xFA, 0x36, 0x0D, 0x23, 0xDB, 0x81, 0xE6, 0x20, 0x28, 0xFA, 0x18, 0xDF};

// A line longer than the editor holds is typed on as a person would: the keys it no longer reads
// through the routine are pressed, RET among them, and the next line goes through the routine
// again. After a carriage return nothing is pressed: the wait for the routine stays unbounded.
TEST_F(TypingTest, ALineLongerThanTheEditorHoldsStillEnds) {
    place(0x0000, lineEditorFullAtEight);
    loadClipboardText(session.typing, "ABCDEFGHIJ\rK\r");
    int steps = 0;
    while (typingStep(*machine, session.typing) != TypingStepResult::idle && ++steps < 1000) {
    }
    EXPECT_LT(steps, 1000);
    for (int n = 0; n < 100 && machine->cpu.pc != keyboardRoutineAddress; ++n) machine->runSlice(1);
    std::string text;
    for (uint16_t a = 0x5000; a < machine->cpu.hl; ++a) text += static_cast<char>(machine->readMemory(a));
    EXPECT_EQ(text, "ABCDEFGH\rK\r");
    for (size_t row = 0; row < keyMatrixRows; ++row) EXPECT_EQ(machine->keyMatrix.rows[row], 0xFF) << row;

    place(0x0000, spinForever);
    machine->cpu.pc = 0x0000;
    loadClipboardText(session.typing, "RUN");
    for (int n = 0; n < 3 * pressAfterFrames; ++n) {
        EXPECT_EQ(typingStep(*machine, session.typing), TypingStepResult::routineNotReached);
        for (size_t row = 0; row < keyMatrixRows; ++row) EXPECT_EQ(machine->keyMatrix.rows[row], 0xFF) << row;
    }
    EXPECT_EQ(session.typing.pending, 'R');
}

TEST_F(TypingTest, NewSourceReplacesTheTextAndStopEndsTypingAtOnce) {
    loadClipboardText(session.typing, "ABC");
    session.typing.stepLimit = typingStepPerKey;
    EXPECT_EQ(typingStep(*machine, session.typing), TypingStepResult::stepDone);
    loadClipboardText(session.typing, "XY");
    EXPECT_EQ(typingStep(*machine, session.typing), TypingStepResult::stepDone);
    EXPECT_EQ(typed(), "AX");

    stopTyping(session.typing);
    EXPECT_EQ(session.typing.state, TypingState::idle);
    EXPECT_EQ(typingStep(*machine, session.typing), TypingStepResult::idle);
    EXPECT_EQ(typed(), "AX");
}

TEST_F(TypingTest, NothingToTypeReturnsToIdleWithoutRunningTheMachine) {
    const std::string empty = dir.file("empty.txt");
    korvex::testing::writeBytes(empty, {});
    for (int source = 0; source < 4; ++source) {
        SCOPED_TRACE(source);
        bool loaded = false;
        switch (source) {
        case 0: loaded = loadClipboardText(session.typing, ""); break;
        case 1: loaded = loadFileText(session.typing, dir.file("missing.txt")); break;
        case 2: loaded = loadFileText(session.typing, dir.path().string()); break;
        case 3: loaded = loadFileText(session.typing, empty); break;
        }
        EXPECT_EQ(loaded, source == 3);
        EXPECT_EQ(session.typing.state, TypingState::waiting);
        EXPECT_EQ(typingStep(*machine, session.typing), TypingStepResult::idle);
        EXPECT_EQ(session.typing.state, TypingState::idle);
        EXPECT_EQ(machine->cpu.pc, 0x0000);
    }
}

TEST_F(TypingTest, NestedStepDoesNothing) {
    loadClipboardText(session.typing, "A");
    session.typing.state = TypingState::running;
    typingStep(*machine, session.typing);
    EXPECT_EQ(machine->cpu.pc, 0x0000);
    EXPECT_EQ(session.typing.position, 0u);
}

TEST(TypingTranslationTest, FrenchLettersAndTheRest) {
    const std::pair<uint8_t, uint8_t> listed[] = {
        {0xA3, 0x1C}, {0xBD, 0x1D}, {0xE0, 0x17}, {0xE2, 0x18}, {0xE7, 0x15}, {0xE8, 0x19},
        {0xE9, 0x12}, {0xEA, 0x1B}, {0xEB, 0x65}, {0xEE, 0x11}, {0xEF, 0x14}, {0xF4, 0x1A},
        {0xF6, 0x5F}, {0xF9, 0x13}, {0xFB, 0x16}, {0x00, 0x20}, {0x0D, 0x0D}, {0x41, 0x41},
        {0x7F, 0x7F}, {0x80, 0x80}, {0x81, 0x3F}, {0xC9, 0x3F}, {0xFF, 0x3F},
    };
    for (auto [source, stored] : listed) EXPECT_EQ(typingTranslation[source], stored) << int(source);
    int changedBelow0x80 = 0;
    for (int b = 1; b <= 0x80; ++b) changedBelow0x80 += typingTranslation[b] != b;
    EXPECT_EQ(changedBelow0x80, 0);
}

TEST(Windows1252Test, FromUtf8) {
    EXPECT_EQ(windows1252FromUtf8("abc\r"), "abc\r");
    EXPECT_EQ(windows1252FromUtf8("\xC3\xA9t\xC3\xA9 \xC2\xA3"), "\xE9t\xE9 \xA3");
    EXPECT_EQ(windows1252FromUtf8("\xE2\x82\xAC"), "\x80");               // euro sign
    EXPECT_EQ(windows1252FromUtf8("\xE2\x80\x99"), "\x92");               // right quote
    EXPECT_EQ(windows1252FromUtf8("\xE6\x97\xA5\xF0\x9F\x98\x80"), "??"); // outside the code page
    EXPECT_EQ(windows1252FromUtf8("\xC2\x85"), "?");                      // a C1 control
    // Not UTF-8: kept byte for byte (a text already in Windows-1252).
    EXPECT_EQ(windows1252FromUtf8("\xE9t\xE9"), "\xE9t\xE9");
    EXPECT_EQ(windows1252FromUtf8("\xC3"), "\xC3");
    EXPECT_EQ(windows1252FromUtf8("\xC0\x80"), "\xC0\x80");         // overlong
    EXPECT_EQ(windows1252FromUtf8("\xED\xA0\x80"), "\xED\xA0\x80"); // surrogate
}

TEST_F(TypingTest, DeltaRaisesOneNmiPerPress) {
    machine->cpu.pc = 0x1234;
    machine->cpu.sp = 0x7000;
    pcKeyEvent(*machine, 0x00E, true); // Backspace
    EXPECT_EQ(machine->cpu.pc, 0x0066);
    EXPECT_EQ(machine->cpu.sp, 0x6FFE);
    EXPECT_EQ(machine->readMemory(0x6FFE), 0x34);
    EXPECT_EQ(machine->readMemory(0x6FFF), 0x12);
    pcKeyEvent(*machine, 0x00E, false);
    EXPECT_EQ(machine->cpu.pc, 0x0066);
    EXPECT_EQ(machine->cpu.sp, 0x6FFE);
    for (const uint8_t row : machine->keyMatrix.rows) EXPECT_EQ(row, 0xFF);
}

} // namespace
} // namespace korvex
