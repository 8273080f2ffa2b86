// Golden pictures: small Z80 programs program the EF9345 through ports 0x8F/0xCF as a ROM
// would (waiting for the busy bit, IND writes of TGS/MAT/PAT/DOR/ROR, KRF/KRG/80-column writes
// with increment, OCT writes of user glyphs, a block move), the machine runs them with the
// frame interrupt and the bands, and the screen is compared with tests/golden/<name>.bmp.
//
// After a reviewed change to the rendering, regenerate the references with
//   KORVEX_UPDATE_GOLDEN=1 ctest --test-dir build-video -R Golden
// (any build folder will do) and look at the pictures before committing them.
#include <gtest/gtest.h>

#include <memory>

#include "golden.h"
#include "machine/builtin_firmware.h"
#include "machine/machine.h"
#include "z80_program.h"

namespace korvex::test {
namespace {

constexpr uint8_t black = 0, red = 1, green = 2, yellow = 3, blue = 4, magenta = 5, cyan = 6, white = 7;
constexpr uint8_t colours(uint8_t fg, uint8_t bg) {
    return static_cast<uint8_t>(fg << 4 | bg);
}

// The program skeleton and the EF9345 routines every scene uses:
//
//         DI
//         LD   SP,7F00h
//         JR   main
// reg:    PUSH AF            ; A = register address (20h-2Fh), E = value
// busy:   LD   A,20h         ; wait until the busy bit (status bit 7) clears
//         OUT  (8Fh),A
//         IN   A,(CFh)
//         RLCA
//         JR   C,busy
//         POP  AF
//         OUT  (8Fh),A
//         LD   A,E
//         OUT  (CFh),A
//         RET
// print:  LD   A,(HL)        ; HL = text ending with 0: each byte to R1, B to R2, C to R3,
//         OR   A             ; then command D executed
//         RET  Z
//         LD   E,A : LD A,21h : CALL reg
//         LD   E,B : LD A,22h : CALL reg
//         LD   E,C : LD A,23h : CALL reg
//         LD   E,D : LD A,28h : CALL reg
//         INC  HL
//         JR   print
// prints: LD   A,(HL)        ; the same for the short code: B to R1, each byte to R2
//         ...
// main:   ...                ; the scene
// end:    JR   end
//         ...                ; its texts
class Scene : public Z80Program {
  public:
    Scene() {
        di();
        ldSp(0x7F00);
        jr("main");
        label("reg");
        pushAf();
        label("busy");
        ldA(0x20);
        outA(0x8F);
        inA(0xCF);
        rlca();
        jrC("busy");
        popAf();
        outA(0x8F);
        ldAE();
        outA(0xCF);
        ret();
        printRoutine("print", false);
        printRoutine("prints", true);
        label("main");
    }

    void reg(uint8_t address, uint8_t value) {
        ldE(value);
        ldA(address);
        call("reg");
    }
    void exec(uint8_t command) { reg(0x28, command); }
    void indirect(int number, uint8_t value) {
        reg(0x21, value);
        exec(static_cast<uint8_t>(0x80 | number));
    }
    void mainPointer(uint8_t y, uint8_t x) {
        reg(0x26, y);
        reg(0x27, x);
    }
    void auxPointer(uint8_t y, uint8_t x) {
        reg(0x24, y);
        reg(0x25, x);
    }
    // Long code (KRF write, increment): text bytes with second byte `r2` and third byte `r3`.
    void print(uint8_t y, uint8_t x, const std::string& text, uint8_t r2, uint8_t r3,
               uint8_t command = 0x01) {
        mainPointer(y, x);
        ldHl(addText(text));
        ldB(r2);
        ldC(r3);
        ldD(command);
        call("print");
    }
    // Short code (KRG write, increment): attribute byte `r1`, text bytes as the second byte.
    void printShort(uint8_t y, uint8_t x, const std::string& text, uint8_t r1) {
        mainPointer(y, x);
        ldHl(addText(text));
        ldB(r1);
        ldD(0x03);
        call("prints");
    }
    // One byte through MP (OCT write).
    void poke(uint8_t y, uint8_t x, uint8_t value) {
        mainPointer(y, x);
        reg(0x21, value);
        exec(0x30);
    }

    // Ends the scene in a loop (a HALT would resume at the next frame interrupt, even under DI).
    std::vector<uint8_t> finish() {
        label("end");
        jr("end");
        for (const auto& [name, text] : texts) {
            label(name);
            this->text(text);
        }
        return assemble();
    }

  private:
    std::vector<std::pair<std::string, std::string>> texts;

    std::string addText(const std::string& text) {
        std::string name = "text" + std::to_string(texts.size());
        texts.emplace_back(name, text);
        return name;
    }
    void printRoutine(const std::string& name, bool shortCode) {
        label(name);
        ldAFromHl();
        orA();
        retZ();
        ldEA();
        ldA(shortCode ? 0x22 : 0x21);
        call("reg");
        ldEB();
        ldA(shortCode ? 0x21 : 0x22);
        call("reg");
        if (!shortCode) {
            ldEC();
            ldA(0x23);
            call("reg");
        }
        ldED();
        ldA(0x28);
        call("reg");
        incHl();
        jr(name);
    }
};

class Golden : public ::testing::Test {
  protected:
    // Runs the program from address 0 as the BASIC ROM, up to the end of frame `frames`.
    void run(Scene& scene, int frames) {
        const std::vector<uint8_t> program = scene.finish();
        endAddress = scene.address("end");
        ASSERT_LT(program.size(), 0x3A00u);
        machine->firmware.characterSet = builtinCharacterSet;
        machine->firmware.basic11.fill(0);
        std::copy(program.begin(), program.end(), machine->firmware.basic11.begin());
        session.options.romChoice = RomChoice::basic11;
        hardReset(*machine, session);
        runTo(frames);
    }
    void runTo(int frames) {
        const int64_t cycles = int64_t(frames) * 80000;
        while (elapsed < cycles) elapsed += machine->runSlice(200);
        ASSERT_EQ(machine->cpu.pc, endAddress) << "the program did not finish";
    }
    void expectGolden(const std::string& name) {
        std::string message;
        EXPECT_TRUE(
            matchesGolden(machine->renderer.screen, machine->renderer.config.pixelRepeat, name, message))
            << name << ": " << message;
    }

    QuietHost host;
    std::unique_ptr<Machine> machine = std::make_unique<Machine>(host);
    Session session;
    int64_t elapsed = 0;
    uint16_t endAddress = 0;
};

// Long code with every cell attribute, flash and a flashing-underline cursor in both phases.
TEST_F(Golden, LongCodeFlashPhases) {
    Scene s;
    s.indirect(1, 0x00);        // TGS: 40 columns long code, service row from row 0
    s.indirect(2, 0x70 | blue); // MAT: cursor shown, flashing underline; blue margin
    s.indirect(4, 0x00);        // DOR
    s.indirect(7, 0x08);        // ROR: bulk from row 8
    s.indirect(3, 0x4F);        // PAT: flash and conceal enabled, all zones on
    s.print(0x00, 0, " KORVEX  long code, 40 columns ", 0x00, colours(yellow, red));
    for (uint8_t c = 0; c < 8; ++c) s.print(0x08, uint8_t(5 * c), " ink ", 0x00, colours(c, uint8_t(7 - c)));
    s.print(0x09, 0, "underlined", 0x10, colours(white, black));
    s.print(0x09, 12, "negative", 0x00, 0x80 | colours(cyan, black));
    s.print(0x09, 22, "set 1 plain", 0x10 | 0x00, colours(green, black));
    s.print(0x0A, 0, "steady FLASHING", 0x00, colours(white, black));
    s.print(0x0A, 7, "FLASHING", 0x00, 0x08 | colours(red, black));
    s.print(0x0A, 18, "visible", 0x00, colours(green, black));
    s.print(0x0A, 26, "concealed", 0x04, colours(green, black));
    s.print(0x0B, 0, "TALL letters", 0x02, colours(yellow, blue));
    s.print(0x0C, 0, "lower halves", 0x00, colours(yellow, blue));
    s.print(0x0D, 0, "W-I-D-E", 0x08, colours(magenta, black));
    s.print(0x0E, 0, "B-I-G", 0x0A, colours(white, red));
    s.print(0x0F, 0, "b-i-g", 0x00, colours(white, red));
    // Accented sets 4 (plain, bar, acute, grave) and 6 (plain, dot, diaeresis, cedilla).
    s.print(0x10, 0, "\x25\x25\x45\x61\x31\x35", 0x40, colours(white, black));
    s.print(0x10, 8, "\x49\x43\x63\x57\x21", 0x60, colours(white, black));
    std::string mosaics, boxes, more;
    for (int c = 1; c <= 40; ++c) mosaics += char(c + 23), boxes += char(c), more += char(c + 40);
    s.print(0x11, 0, mosaics, 0x20, colours(green, black));
    s.print(0x12, 0, boxes, 0x30, colours(cyan, blue));
    s.print(0x13, 0, more, 0x30, colours(white, black));
    // MVT from MP to AP, to the end of the row: row 8 copied to row 20.
    s.mainPointer(0x08, 0);
    s.auxPointer(0x14, 0);
    s.exec(0xF5);
    s.print(0x15, 0, "cursor>", 0x00, colours(white, black));
    s.mainPointer(0x15, 6); // the cursor on ">" (an empty cell would underline in black)
    run(s, 20);
    expectGolden("long_code_flash0"); // both flash phases 0: cursor hidden, characters shown
    runTo(40);                        // after one step of 25 frames both phases are 1
    expectGolden("long_code_flash1");
}

// MAT bit 7: the service row at its height, bulk rows 1-12 doubled over the whole page, the
// double-size characters and the cursor inside it as usual.
TEST_F(Golden, WholePictureDoubleHeight) {
    Scene s;
    s.indirect(1, 0x00);
    s.indirect(2, 0xC0 | cyan); // double height, steady complemented cursor, cyan margin
    s.indirect(7, 0x08);
    s.indirect(3, 0x07);
    s.print(0x00, 0, " service row at its own height ", 0x00, colours(black, yellow));
    for (uint8_t row = 0; row < 24; ++row) {
        const std::string text = "bulk row " + std::to_string(row + 1);
        s.print(uint8_t(0x08 + row), 0, text, 0x00, colours(uint8_t(1 + row % 7), black));
    }
    s.print(0x0A, 14, "DOUBLE", 0x0A, colours(white, blue));
    s.mainPointer(0x09, 5); // the cursor on "row" of bulk row 2
    run(s, 5);
    expectGolden("whole_picture_double_height");
}

TEST_F(Golden, ShortCodeSerialAttributes) {
    Scene s;
    s.indirect(1, 0x00);
    s.indirect(2, green);
    s.indirect(7, 0x08);
    s.indirect(3, 0x8F); // short code, conceal enabled, all zones
    s.printShort(0x00, 0, "short code, serial attributes", white);
    s.printShort(0x08, 0, "plain red", red);
    s.printShort(0x08, 12, "negative", 0x40 | yellow);
    s.printShort(0x09, 0,
                 "before \x84underlined \x80"
                 "after",
                 white);
    // A mosaic cell sets the serial background (blue) that the letters after it take.
    s.printShort(0x0A, 0, "\x3F", 0x80 | (blue << 4) | yellow);
    s.printShort(0x0A, 1, " on blue background", yellow);
    s.printShort(0x0A, 22, "\x2A\x15", 0x80 | (red << 4) | white);
    s.printShort(0x0A, 24, " on red", white);
    s.printShort(0x0B, 0, "TALL", 0x10 | cyan);
    s.printShort(0x0C, 0, "halves", cyan);
    s.printShort(0x0D, 0, "W-I-D-E", 0x20 | magenta);
    s.printShort(0x0E, 0, "shown \x81hidden \x80shown", white);
    run(s, 20);
    expectGolden("short_code");
}

TEST_F(Golden, EightyColumns) {
    Scene s;
    s.indirect(1, 0xC0);                   // 80 columns
    s.indirect(2, blue);                   // margin, also colour 0 of the characters
    s.indirect(4, colours(yellow, white)); // colour 1: white, or yellow with attribute bit 0
    s.indirect(7, 0x08);
    s.indirect(3, 0x47);
    const std::string line80 =
        "80 columns: the quick brown fox jumps over the lazy dog 0123456789 !?#$%&*+-/";
    s.print(0x00, 0, "service row in 80 columns", 0, 0x00, 0x51);
    s.print(0x08, 0, line80, 0, 0x00, 0x51);
    s.print(0x09, 0, "colour 1 from DOR bits 4-6", 0, 0x11, 0x51);
    s.print(0x0A, 0, "underlined", 0, 0x22, 0x51);
    s.print(0x0B, 0, "negative", 0, 0x88, 0x51);
    s.print(0x0C, 0, "flashing (phase 0 shows it)", 0, 0x44, 0x51);
    std::string mosaics;
    for (int c = 0x80; c < 0x80 + 80; ++c) mosaics += char(c);
    s.print(0x0D, 0, mosaics, 0, 0xEF, 0x51);
    run(s, 20);
    expectGolden("columns80");
}

TEST_F(Golden, QuadrichromeAndUserGlyphs) {
    Scene s;
    s.indirect(1, 0x00);
    s.indirect(2, 0x40 | magenta); // cursor: colours complemented
    s.indirect(4, 0x03);           // user set (glyph sets 8, 9) in district 3
    s.indirect(7, 0x08);
    s.indirect(3, 0x07);
    // Quadrichrome glyphs 0x20 and 0x21 in district 4: row 8 of the district, column (c AND 3) + 4 x line.
    for (int line = 0; line < 10; ++line) {
        uint8_t stripes = 0, steps = 0;
        for (int pair = 0; pair < 4; ++pair) {
            stripes = uint8_t(stripes | (((line / 3 + pair) & 3) << (2 * pair)));
            steps = uint8_t(steps | ((pair < line / 2 ? 3 : line & 3) << (2 * pair)));
        }
        s.poke(0x28, uint8_t(4 * line), stripes);
        s.poke(0x28, uint8_t(1 + 4 * line), steps);
    }
    // User glyph 0x24 in district 3 (column byte bits 7 and 6): row 9, column 4 x line.
    const uint8_t face[10] = {0x00, 0x3C, 0x42, 0xA5, 0x81, 0xA5, 0x99, 0x42, 0x3C, 0x00};
    for (int line = 0; line < 10; ++line) s.poke(0x09, uint8_t(0xC0 | (4 * line)), face[line]);
    s.print(0x00, 0, "quadrichrome and user glyphs", 0x00, colours(white, black));
    const uint8_t tables[] = {0x0F, 0x03, 0xF0, 0x5A, 0xFF, 0x81, 0x00, 0x66};
    for (int i = 0; i < 8; ++i) {
        s.print(0x08, uint8_t(2 * i), "\x20\x21", 0xE0, tables[i]);
        s.print(0x09, uint8_t(2 * i), "\x20\x21", 0xE2, tables[i]); // double height, top
        s.print(0x0A, uint8_t(2 * i), "\x20\x21", 0xE6, tables[i]); // bottom
    }
    s.print(0x0B, 0, "\x24\x24\x24\x24\x24", 0x80, colours(yellow, blue));
    s.print(0x0B, 6, "\x24\x24\x24", 0x90, colours(green, black)); // set 9: underlined
    s.print(0x0B, 10, "\x24\x24", 0x8A, colours(red, white));      // double size
    s.print(0x0C, 0, "cursor at the third face", 0x00, colours(white, black));
    s.mainPointer(0x0B, 2);
    run(s, 20);
    expectGolden("quadrichrome");
}

} // namespace
} // namespace korvex::test
