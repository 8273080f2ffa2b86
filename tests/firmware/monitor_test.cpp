// The monitor as a user meets it: boot, typed commands, the keyboard matrix, breaks, printer,
// beep; and the fixed addresses the emulator's patches and traps rely on.
#include <gtest/gtest.h>

#include "firmware/monitor_fixture.h"
#include "machine/builtin_firmware.h"

namespace korvex::test {
namespace {

TEST(MonitorImage, FixedAddressesHoldWhatTheEmulatorExpects) {
    struct Expect {
        int address;
        std::vector<uint8_t> bytes;
        const char* what;
    };
    const Expect table[] = {
        {0x3AA9, {0x00, 0x00}, "write-byte routine starts with two bytes the trap may replace"},
        {0x3AF3, {0x00, 0x00}, "leader search likewise"},
        {0x3B48, {0x00, 0x00}, "read-byte routine likewise"},
        {0x3ACF, {0xC9}, "write-byte routine returns here"},
        {0x3B47, {0xC9}, "leader search returns here"},
        {0x3B8D, {0xC9}, "read-byte routine returns here"},
        {0x02EE, {0xC9}, "keyboard routine returns here"},
        {0x1DFF, {0xC3, 0x90, 0x3A}, "block-save loop ends with JP 0x3A90"},
        {0x1FAF, {0xC3, 0xA9, 0x3A}, "byte-output entry writes through the write-byte routine"},
    };
    for (const Expect& expect : table)
        for (size_t i = 0; i < expect.bytes.size(); ++i)
            EXPECT_EQ(builtinMonitor[expect.address + i], expect.bytes[i]) << expect.what;
    for (int vector : {0x0033, 0x0038, 0x0066}) EXPECT_EQ(builtinMonitor[vector], 0xC3) << "JP at " << vector;
}

class Monitor : public ::testing::Test {
  protected:
    TestFolder folder;
    MonitorMachine vg{folder.path};
};

TEST_F(Monitor, BootsToBannerAndPromptAndSaysWhichFirmwareRuns) {
    ASSERT_TRUE(vg.prompt(100)) << vg.screen();
    const auto rows = vg.lines();
    EXPECT_EQ(rows[0], " KORVEX monitor 1.0");
    EXPECT_EQ(rows[1], "KORVEX monitor 1.0");
    EXPECT_EQ(rows[2], "Free firmware. Type HELP.");
    EXPECT_EQ(rows[3], ">");
    EXPECT_EQ(firmwareDescription(vg->firmware, vg.session.options.romChoice), "KORVEX monitor");
    // The ROM patches went into our image like into a BASIC ROM.
    EXPECT_EQ(vg->readMemory(0x3AA9), 0xED);
    EXPECT_EQ(vg->readMemory(0x1E00), 0xAF);
    EXPECT_EQ(vg->readMemory(0x3A81), 0xC9);
}

// Between frame interrupts the prompt waits in HALT, not in a polling loop: the processor is
// halted for nearly all of an idle second, and a key still comes through.
TEST_F(Monitor, WaitsForKeysInHalt) {
    ASSERT_TRUE(vg.prompt(100));
    const int32_t slice = vg->config.frequencyKHz / 20;
    int64_t halted = 0, total = 0;
    for (int n = 0; n < 20 * 50; ++n) {
        total += vg->runSlice(slice);
        if (vg->cpu.iff & iffHalted) {
            halted += slice;
            EXPECT_EQ(vg->readMemory(vg->cpu.pc), 0x76);
        }
    }
    EXPECT_GT(halted, total * 9 / 10);
    setKey(*vg, findKey("A"), true);
    vg.frames(3);
    setKey(*vg, findKey("A"), false);
    vg.frames(2);
    EXPECT_EQ(vg.lastLine(), "> A");
}

TEST_F(Monitor, TypedCommandsAnswer) {
    ASSERT_TRUE(vg.prompt(100));
    struct Case {
        const char* line;
        const char* answer;
    };
    const Case cases[] = {
        {"m 4a00 41 42 7e 0", "4A00 41 42 7E 00 00 00 00 00 AB~....."},
        {"D 4A00", "4A00 41 42 7E 00 00 00 00 00 AB~....."},
        {"help", "S name addr len   save block to tape"},
        {"?", "D [addr]          dump 64 bytes"},
        {"frobnicate", "Unknown command"},
        {"dump", "Unknown command"},
        {"d 12345", "Syntax error"},
        {"d 4a0g", "Syntax error"},
        {"m 4a00 100", "Syntax error"},
        {"m 4a00", "Syntax error"},
        {"g", "Syntax error"},
        {"s toolong 4a00 10", "Syntax error"},
        {"s name 4a00 0", "Syntax error"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(vg.command(c.line)) << c.line << "\n" << vg.screen();
        const auto rows = vg.lines();
        bool found = false;
        for (const std::string& row : rows) found = found || row == c.answer;
        EXPECT_TRUE(found) << c.line << " should answer " << c.answer << "\n" << vg.screen();
    }
    // A rejected M writes nothing, even the bytes before the bad one.
    ASSERT_TRUE(vg.command("m 4b00 11 22 333"));
    EXPECT_EQ(vg.peek(0x4B00, 2), (std::vector<uint8_t>{0, 0}));
}

// The keyboard simulation types the French letters, the pound sign and one half as codes
// 0x11-0x1D; the screen shows the letters from the accented sets and the two signs from the ROM
// set, and the line keeps the codes.
TEST_F(Monitor, TypedAccentedLettersShowWithTheirAccents) {
    ASSERT_TRUE(vg.prompt(100));
    ASSERT_TRUE(vg.command("p \xE9t\xE9 \xE0 \xEE\xEF\xE7\xF9\xFB\xE2\xE8\xF4\xEA \xA3\xBD"));
    EXPECT_TRUE(vg.shows("> p \u00e9t\u00e9 \u00e0 \u00ee\u00ef\u00e7\u00f9\u00fb\u00e2\u00e8\u00f4\u00ea "
                         "\u00a3\u00bd"))
        << vg.screen();
    vg.closePrinter();
    const std::vector<uint8_t> printed = {0x12, 't',  0x12, ' ',  0x17, ' ', 0x11, 0x14, 0x15, 0x13,
                                          0x16, 0x18, 0x19, 0x1A, 0x1B, ' ', 0x1C, 0x1D, '\r', '\n'};
    EXPECT_EQ(readFile(folder.path / "korvex-printer.txt"), printed);
}

TEST_F(Monitor, DumpContinuesWhereItStopped) {
    ASSERT_TRUE(vg.prompt(100));
    ASSERT_TRUE(vg.command("d 5000"));
    ASSERT_TRUE(vg.command("d"));
    EXPECT_TRUE(vg.shows("5078 00")) << vg.screen();
    EXPECT_FALSE(vg.shows("5080"));
}

TEST_F(Monitor, GoCallsCodeAndItsReturnComesBackToThePrompt) {
    ASSERT_TRUE(vg.prompt(100));
    // LD A,0x5A ; LD (0x4B00),A ; RET
    ASSERT_TRUE(vg.command("m 4a00 3e 5a 32 00 4b c9"));
    ASSERT_TRUE(vg.command("g 4a00"));
    EXPECT_EQ(vg->readMemory(0x4B00), 0x5A);
}

TEST_F(Monitor, ScrollingKeepsTheLatestLinesAtTheBottom) {
    ASSERT_TRUE(vg.prompt(100));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(vg.command("d 4a00"));
    const auto rows = vg.lines();
    EXPECT_EQ(rows[23], "4A38 00 00 00 00 00 00 00 00 ........");
    EXPECT_EQ(rows[24], ">");
}

// Keys pressed in the matrix reach the monitor through the frame interrupt's scan.
TEST_F(Monitor, MatrixKeysTypeOnceEachWithShiftAndCaseLock) {
    ASSERT_TRUE(vg.prompt(100));
    auto tap = [&](std::initializer_list<const char*> names, int hold = 3) {
        for (const char* name : names) setKey(*vg, findKey(name), true);
        vg.frames(hold);
        for (const char* name : names) setKey(*vg, findKey(name), false);
        vg.frames(2);
    };
    tap({"H"}, 30); // held down: still one character
    tap({"MAJ GAUCHE", "1"});
    tap({"7"});
    tap({"X"});
    tap({"EFF"});
    tap({"MINUSCULE"});
    tap({"A"});
    tap({"MAJ DROITE", "B"}); // shift under the lock gives the capital
    tap({"ESPACE"});
    tap({"-"});
    EXPECT_EQ(vg.lastLine(), "> H#7aB -");
    tap({"RET"});
    EXPECT_TRUE(vg.prompt(50));
    EXPECT_TRUE(vg.shows("Unknown command"));
}

TEST_F(Monitor, EveryLetterDigitAndSignKeyTypesItsCharacter) {
    ASSERT_TRUE(vg.prompt(100));
    // The ".." key alone gives code 0x10, which the line leaves out.
    const std::string rows[] = {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", ":;],<+-=*/"};
    const char* signs[] = {":", ";", "]", "..", ",", "<", "+", "-", "=", "\xD7", "\xF7"};
    for (const std::string& row : rows) {
        for (size_t i = 0; i < (row == rows[0] ? row.size() : std::size(signs)); ++i) {
            const std::string name = row == rows[0] ? std::string(1, row[i]) : signs[i];
            const int key = findKey(name);
            ASSERT_GE(key, 0) << name;
            setKey(*vg, key, true);
            vg.frames(2);
            setKey(*vg, key, false);
            vg.frames(2);
        }
        EXPECT_EQ(vg.lastLine(), "> " + row);
        setKey(*vg, findKey("RET"), true);
        vg.frames(2);
        setKey(*vg, findKey("RET"), false);
        ASSERT_TRUE(vg.prompt(50));
    }
}

TEST_F(Monitor, DeltaBreaksARunawayProgramKeepingMemory) {
    ASSERT_TRUE(vg.prompt(100));
    ASSERT_TRUE(vg.command("m 4a00 f3 18 fe")); // DI ; JR $
    ASSERT_TRUE(vg.command("m 7000 aa bb"));
    ASSERT_TRUE(vg.type("g 4a00\r"));
    EXPECT_FALSE(vg.prompt(20));
    setKey(*vg, findKey("DELTA"), true);
    setKey(*vg, findKey("DELTA"), false);
    ASSERT_TRUE(vg.prompt(50)) << vg.screen();
    EXPECT_TRUE(vg.shows("Break"));
    EXPECT_EQ(vg.peek(0x7000, 2), (std::vector<uint8_t>{0xAA, 0xBB}));
    EXPECT_EQ(vg.peek(0x4A00, 3), (std::vector<uint8_t>{0xF3, 0x18, 0xFE}));
    // Interrupts work again: the keyboard scan types.
    setKey(*vg, findKey("Q"), true);
    vg.frames(3);
    setKey(*vg, findKey("Q"), false);
    vg.frames(2);
    EXPECT_EQ(vg.lastLine(), "> Q");
}

TEST_F(Monitor, EscapeReturnsToThePromptKeepingMemoryAndScreen) {
    ASSERT_TRUE(vg.prompt(100));
    ASSERT_TRUE(vg.command("m 4a00 18 fe"));
    ASSERT_TRUE(vg.type("g 4a00\r"));
    EXPECT_FALSE(vg.prompt(20));
    vg->programReset();
    ASSERT_TRUE(vg.prompt(50)) << vg.screen();
    EXPECT_TRUE(vg.shows("> g 4a00"));
    ASSERT_TRUE(vg.command("d 4a00"));
    EXPECT_TRUE(vg.shows("4A00 18 FE 00")) << vg.screen();
}

TEST_F(Monitor, PrintSendsTheLineToThePrinterFile) {
    ASSERT_TRUE(vg.prompt(100));
    const auto file = folder.path / "korvex-printer.txt";
    writeFile(file, {'o', 'l', 'd', '\r', '\n'});
    ASSERT_TRUE(vg.command("p Hello, World"));
    ASSERT_TRUE(vg.command("P"));
    vg.closePrinter();
    const std::string text = "old\r\nHello, World\r\n\r\n";
    EXPECT_EQ(readFile(file), std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(vg->ioPorts[0x10] & 1, 1) << "strobe back at rest";
}

TEST_F(Monitor, BeepTogglesTheSoundBitAndEndsSilent) {
    ASSERT_TRUE(vg.prompt(100));
    ASSERT_TRUE(vg.type("b\r"));
    int changes = 0;
    int level = vg->speakerLevel;
    for (int i = 0; i < 80000 * 20 && !(vg.lastLine() == ">" && i > 1000); i += 50) {
        vg->runSlice(50);
        if (vg->speakerLevel != level) ++changes;
        level = vg->speakerLevel;
    }
    EXPECT_GE(changes, 300);
    EXPECT_EQ(vg->speakerLevel, 0);
    EXPECT_EQ(vg->ioPorts[0xAF], 0);
}

} // namespace
} // namespace korvex::test
