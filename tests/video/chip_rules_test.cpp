// The picture as the real chip draws it, case by case: each case programs the processor through
// its registers (a glyph written with OCT, characters with KRF, the indirect registers with IND),
// draws a frame and compares a few cells with their exact picture, one digit per emulated pixel
// (the colour number 0-7). The flash rates are counted over 200 frames of a running machine.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "video_fixture.h"

namespace korvex::test {
namespace {

// A triangle, each line unlike the others so that the picture shows which line goes where.
constexpr uint8_t triangle[10] = {0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF, 0xFE, 0xFC};

// Where the picture is compared: `cells` cells from a cell row and column of the screen.
struct Region {
    int cellRow, cellColumn, cells;
};

class ChipRules : public VideoFixture {
  public: // for the cases' drawing functions
    using VideoFixture::chip;
    using VideoFixture::indirect;
    using VideoFixture::renderer;
    using VideoFixture::setMain;

    // R1-R3 then a KRF write through MP at district row byte `y`, column byte `x`.
    void krf(uint8_t y, uint8_t x, uint8_t code, uint8_t attributes, uint8_t colours) {
        setMain(y, x);
        write(0x21, code);
        write(0x22, attributes);
        write(0x23, colours);
        command(0x00);
    }
    // The 80-column write of one character and its attribute nibble.
    void write80(uint8_t y, uint8_t x, uint8_t code, uint8_t attributes) {
        setMain(y, x);
        write(0x21, code);
        write(0x23, (x & 0x80) ? attributes : uint8_t(attributes << 4)); // the pair's nibble
        command(0x50);
    }
    void oct(uint8_t y, uint8_t x, uint8_t value) {
        setMain(y, x);
        write(0x21, value);
        command(0x30);
    }
    // Long code, bulk from district row 8, the triangle as glyph 0 of the user sets 8-9 (district
    // 3) and of the semigraphic user set 10 (district 4).
    void setUp40() {
        indirect(1, 0x00);
        indirect(4, 0x23);
        indirect(7, 0x08);
        indirect(3, 0x07);
        for (int line = 0; line < 10; ++line) {
            oct(0x00, uint8_t(0xC0 | (4 * line)), triangle[line]);
            oct(0x20, uint8_t(4 * line), triangle[line]);
        }
    }
    // A new chip and renderer (the flash phases are not reset by the chip's reset).
    void fresh() {
        chipState = std::make_unique<Ef9345State>();
        display = std::make_unique<Renderer>();
        SetUp();
    }
    void frame() {
        for (int band = 0; band <= 30; ++band) renderBand(renderer(), chip(), band);
    }

    // Colour numbers of the region's cells, `lines` screen lines down, each emulated pixel
    // `repeat` screen pixels wide.
    std::vector<std::string> picture(const Region& region, int lines, int repeat = 3) const {
        std::vector<std::string> rows;
        for (int y = 0; y < lines; ++y) {
            std::string row;
            for (int x = region.cellColumn * 24; x < (region.cellColumn + region.cells) * 24; x += repeat) {
                const uint32_t value = pixel(x, region.cellRow * 10 + y);
                int colour = 0;
                while (colour < 7 && display->palette[colour] != value) ++colour;
                row += char('0' + colour);
            }
            rows.push_back(row);
        }
        return rows;
    }
};

struct Case {
    const char* what;
    std::function<void(ChipRules&)> draw;
    Region region;
    std::vector<std::string> expected; // one string per screen line
};

TEST_F(ChipRules, PicturesOfTheCases) {
    const Case cases[] = {
        {"double height: the halves show lines 0,0,0,1,1,2,2,3,3,4 and 4,5,5,6,6,7,7,8,8,9",
         [](ChipRules& t) {
             t.krf(0x08, 0, 0x00, 0x82, 0x70);
             t.krf(0x09, 0, 0x00, 0x80, 0x70);
             t.frame();
         },
         {2, 1, 1},
         {"70000000", "70000000", "70000000", "77000000", "77000000", "77700000", "77700000",
          "77770000", "77770000", "77777000", "77777000", "77777700", "77777700", "77777770",
          "77777770", "77777777", "77777777", "07777777", "07777777", "00777777"}},
        {"double width and height: the four quarters",
         [](ChipRules& t) {
             // Written in all four cells, as the data sheet asks; the lower quarters show the
             // code below.
             for (uint8_t x : {0, 1}) t.krf(0x08, x, 0x00, 0x8A, 0x70), t.krf(0x09, x, 0x00, 0x8A, 0x70);
             t.frame();
         },
         {2, 1, 2},
         {"7700000000000000", "7700000000000000", "7700000000000000", "7777000000000000",
          "7777000000000000", "7777770000000000", "7777770000000000", "7777777700000000",
          "7777777700000000", "7777777777000000", "7777777777000000", "7777777777770000",
          "7777777777770000", "7777777777777700", "7777777777777700", "7777777777777777",
          "7777777777777777", "0077777777777777", "0077777777777777", "0000777777777777"}},
        {"quadrichrome double height follows the same lines",
         [](ChipRules& t) {
             // Glyph 0 of district 4 (at bit 5): line L holds colour index L AND 3 in its first pair.
             for (int line = 0; line < 10; ++line) t.oct(0x20, uint8_t(4 * line), uint8_t(line & 3));
             t.krf(0x08, 0, 0x00, 0xE2, 0x0F); // colours 0, 1, 2, 3; upper half
             t.krf(0x09, 0, 0x00, 0xE6, 0x0F); // lower half
             t.frame();
         },
         {2, 1, 1},
         {"00000000", "00000000", "00000000", "11000000", "11000000", "22000000", "22000000",
          "33000000", "33000000", "00000000", "00000000", "11000000", "11000000", "22000000",
          "22000000", "33000000", "33000000", "00000000", "00000000", "11000000"}},
        {"negative first: a concealed negative cell is a block of its foreground",
         [](ChipRules& t) {
             t.indirect(3, 0x0F);
             t.krf(0x08, 0, 0x00, 0x84, 0x80 | 0x20 | 4); // green on blue, negative, concealed
             t.krf(0x08, 1, 0x00, 0x84, 0x20 | 4);        // the same, not negative
             t.frame();
         },
         2, 1, 2, std::vector<std::string>(10, "2222222244444444")},
        {"flashing cells in character phase 1: the plain one hidden, the negative one shown",
         [](ChipRules& t) {
             t.indirect(3, 0x47);
             t.renderer().characterPhase = true;
             t.krf(0x08, 0, 0x00, 0x80, 0x08 | 0x30 | 1);        // yellow on red, flashing
             t.krf(0x08, 1, 0x00, 0x80, 0x80 | 0x08 | 0x30 | 1); // and negative
             t.frame();
         },
         {2, 1, 2},
         {"1111111113333333", "1111111111333333", "1111111111133333", "1111111111113333", "1111111111111333",
          "1111111111111133", "1111111111111113", "1111111111111111", "1111111131111111",
          "1111111133111111"}},
        {"flashing cells in character phase 0: the plain one shown, the negative one a block",
         [](ChipRules& t) {
             t.indirect(3, 0x47);
             t.krf(0x08, 0, 0x00, 0x80, 0x08 | 0x30 | 1);
             t.krf(0x08, 1, 0x00, 0x80, 0x80 | 0x08 | 0x30 | 1);
             t.frame();
         },
         {2, 1, 2},
         {"3111111133333333", "3311111133333333", "3331111133333333", "3333111133333333", "3333311133333333",
          "3333331133333333", "3333333133333333", "3333333333333333", "1333333333333333",
          "1133333333333333"}},
        {"cursor on the left half of a double-width character marks that half only",
         [](ChipRules& t) {
             t.indirect(2, 0x40); // complemented
             t.krf(0x08, 0, 0x00, 0x88, 0x70);
             t.krf(0x08, 1, 0x00, 0x88, 0x70);
             t.setMain(0x08, 0);
             t.frame();
         },
         {2, 1, 2},
         {"0077777700000000", "0000777700000000", "0000007700000000", "0000000000000000", "0000000077000000",
          "0000000077770000", "0000000077777700", "0000000077777777", "7700000077777777",
          "7777000077777777"}},
        {"cursor on the right half of a double-width character",
         [](ChipRules& t) {
             t.indirect(2, 0x40);
             t.krf(0x08, 0, 0x00, 0x88, 0x70);
             t.krf(0x08, 1, 0x00, 0x88, 0x70);
             t.setMain(0x08, 1);
             t.frame();
         },
         {2, 1, 2},
         {"7700000077777777", "7777000077777777", "7777770077777777", "7777777777777777", "7777777700777777",
          "7777777700007777", "7777777700000077", "7777777700000000", "0077777700000000",
          "0000777700000000"}},
        {"underline cursor on an alphanumeric set",
         [](ChipRules& t) {
             t.indirect(2, 0x50);
             t.krf(0x08, 0, 0x00, 0x80, 0x70); // set 8
             t.krf(0x08, 1, 0x00, 0xA0, 0x70); // set 10, semigraphic
             t.setMain(0x08, 0);
             t.frame();
         },
         {2, 1, 2},
         {"7000000070000000", "7700000077000000", "7770000077700000", "7777000077770000", "7777700077777000",
          "7777770077777700", "7777777077777770", "7777777777777777", "0777777707777777",
          "7777777700777777"}},
        {"no underline cursor on a semigraphic set",
         [](ChipRules& t) {
             t.indirect(2, 0x50);
             t.krf(0x08, 0, 0x00, 0x80, 0x70);
             t.krf(0x08, 1, 0x00, 0xA0, 0x70);
             t.setMain(0x08, 1);
             t.frame();
         },
         {2, 1, 2},
         {"7000000070000000", "7700000077000000", "7770000077700000", "7777000077770000", "7777700077777000",
          "7777770077777700", "7777777077777770", "7777777777777777", "0777777707777777",
          "0077777700777777"}},
        {"flashing underline cursor on a flashing character: cursor phase 1, character phase 0",
         [](ChipRules& t) {
             t.indirect(3, 0x47);
             t.indirect(2, 0x70);
             t.renderer().cursorPhase = true;
             t.krf(0x08, 0, 0x00, 0x80, 0x78);
             t.setMain(0x08, 0);
             t.frame();
         },
         {2, 1, 1},
         {"70000000", "77000000", "77700000", "77770000", "77777000", "77777700", "77777770", "77777777",
          "07777777", "77777777"}},
        {"the size state starts afresh each frame: row 24's double height stays off the service row",
         [](ChipRules& t) {
             t.krf(0x1F, 0, 0x00, 0x82, 0x70); // bulk row 24
             t.krf(0x00, 0, 0x00, 0x80, 0x70); // service row
             t.frame();
             t.frame();
         },
         {1, 1, 1},
         {"70000000", "77000000", "77700000", "77770000", "77777000", "77777700", "77777770", "77777777",
          "07777777", "00777777"}},
        {"a row switched off passes the size state down",
         [](ChipRules& t) {
             t.indirect(3, 0x05);              // rows 1-12 off
             t.krf(0x13, 0, 0x00, 0x82, 0x70); // row 12: double height, not shown
             t.krf(0x14, 0, 0x00, 0x80, 0x70); // row 13 shows its bottom half
             t.frame();
         },
         {13, 1, 1},
         {"00000000", "00000000", "00000000", "00000000", "00000000", "00000000", "00000000",
          "00000000", "00000000", "00000000", "77777000", "77777700", "77777700", "77777770",
          "77777770", "77777777", "77777777", "07777777", "07777777", "00777777"}},
        {"rows 1-12 and 13-24: PAT bit 1 shows row 12, bit 2 row 13",
         [](ChipRules& t) {
             t.indirect(3, 0x03);
             t.indirect(2, 0x05); // magenta margin
             t.krf(0x13, 0, 0x00, 0x80, 0x70);
             t.krf(0x14, 0, 0x00, 0x80, 0x70);
             t.frame();
         },
         {13, 1, 1},
         {"70000000", "77000000", "77700000", "77770000", "77777000", "77777700", "77777770",
          "77777777", "07777777", "00777777", "55555555", "55555555", "55555555", "55555555",
          "55555555", "55555555", "55555555", "55555555", "55555555", "55555555"}},
        {"MAT bit 7: the service row at normal height, bulk row 1 over two rows, each line twice",
         [](ChipRules& t) {
             t.indirect(2, 0x80);
             t.krf(0x00, 0, 0x00, 0x80, 0x70);
             t.krf(0x08, 0, 0x00, 0x80, 0x60);
             t.frame();
         },
         {1, 1, 1},
         {"70000000", "77000000", "77700000", "77770000", "77777000", "77777700", "77777770", "77777777",
          "07777777", "00777777", "60000000", "60000000", "66000000", "66000000", "66600000", "66600000",
          "66660000", "66660000", "66666000", "66666000", "66666600", "66666600", "66666660", "66666660",
          "66666666", "66666666", "06666666", "06666666", "00666666", "00666666"}},
        {"MAT bit 7: bulk row 12 whole at the bottom, then the margin",
         [](ChipRules& t) {
             t.indirect(2, 0x84); // blue margin
             t.krf(0x13, 0, 0x00, 0x80, 0x30);
             t.krf(0x14, 0, 0x00, 0x80, 0x70); // row 13 is not shown
             t.frame();
         },
         {24, 1, 1},
         {"30000000", "30000000", "33000000", "33000000", "33300000", "33300000", "33330000", "33330000",
          "33333000", "33333000", "33333300", "33333300", "33333330", "33333330", "33333333", "33333333",
          "03333333", "03333333", "00333333", "00333333", "44444444", "44444444", "44444444", "44444444",
          "44444444", "44444444", "44444444", "44444444", "44444444", "44444444"}},
        {"double width over a double-width character: the right half on the second one's background",
         [](ChipRules& t) {
             t.krf(0x08, 0, 0x00, 0x88, 0x70);
             t.krf(0x08, 1, 0x00, 0x88, 0x72); // green background
             t.frame();
         },
         {2, 1, 2},
         {"7700000022222222", "7777000022222222", "7777770022222222", "7777777722222222", "7777777777222222",
          "7777777777772222", "7777777777777722", "7777777777777777", "0077777777777777",
          "0000777777777777"}},
        {"a lone double-width character over a normal cell: its last pixel column one dot wide, the "
         "dot after it unlit; the cell's own glyph and colours do not show",
         [](ChipRules& t) {
             t.krf(0x08, 0, 0x00, 0x88, 0x74); // white on blue
             t.krf(0x08, 1, 0x00, 0x80, 0x62); // yellow on green, normal size
             t.frame();
         },
         {2, 1, 2},
         {"7744444444444444", "7777444444444444", "7777774444444444", "7777777744444444", "7777777777444444",
          "7777777777774444", "7777777777777744", "7777777777777774", "4477777777777774",
          "4444777777777774"}},
        {"a lone double-size character: both right quarters lose their last dot",
         [](ChipRules& t) {
             t.krf(0x08, 0, 0x00, 0x8A, 0x70);
             t.krf(0x09, 0, 0x00, 0x80, 0x70);
             t.frame();
         },
         {2, 1, 2},
         {"7700000000000000", "7700000000000000", "7700000000000000", "7777000000000000",
          "7777000000000000", "7777770000000000", "7777770000000000", "7777777700000000",
          "7777777700000000", "7777777777000000", "7777777777000000", "7777777777770000",
          "7777777777770000", "7777777777777700", "7777777777777700", "7777777777777770",
          "7777777777777770", "0077777777777770", "0077777777777770", "0000777777777770"}},
        {"short code: a lone double-width block over a normal cell, the same last dot",
         [](ChipRules& t) {
             t.indirect(3, 0x87);
             t.krf(0x08, 0, 0x27, 0x7F, 0x00); // white, double width, the ROM's solid block
             t.krf(0x08, 1, 0x03, 0x20, 0x00); // a yellow space
             t.frame();
         },
         {2, 1, 2},
         std::vector<std::string>(10, "7777777777777770")},
        {"short code: a double-width block written in both cells keeps its last dot",
         [](ChipRules& t) {
             t.indirect(3, 0x87);
             t.krf(0x08, 0, 0x27, 0x7F, 0x00);
             t.krf(0x08, 1, 0x27, 0x7F, 0x00);
             t.frame();
         },
         {2, 1, 2},
         std::vector<std::string>(10, "7777777777777777")},
        {"MAT bit 7, PAT 0x32: bulk rows 1-6 in the upper half, the lower half off",
         [](ChipRules& t) {
             t.indirect(2, 0x84);
             t.indirect(3, 0x32);
             t.krf(0x0D, 0, 0x00, 0x80, 0x70); // row 6: cell rows 12-13
             t.krf(0x0E, 0, 0x00, 0x80, 0x70); // row 7: cell rows 14-15
             t.frame();
         },
         {12, 1, 1},
         {"70000000", "70000000", "77000000", "77000000", "77700000", "77700000", "77770000", "77770000",
          "77777000", "77777000", "77777700", "77777700", "77777770", "77777770", "77777777", "77777777",
          "07777777", "07777777", "00777777", "00777777", "44444444", "44444444", "44444444", "44444444",
          "44444444", "44444444", "44444444", "44444444", "44444444", "44444444", "44444444", "44444444",
          "44444444", "44444444", "44444444", "44444444", "44444444", "44444444", "44444444", "44444444"}},
        {"MAT bit 7, PAT 0x34: bulk rows 7-12 in the lower half, the upper half off",
         [](ChipRules& t) {
             t.indirect(2, 0x84);
             t.indirect(3, 0x34);
             t.krf(0x0D, 0, 0x00, 0x80, 0x70);
             t.krf(0x0E, 0, 0x00, 0x80, 0x70);
             t.frame();
         },
         {12, 1, 1},
         {"44444444", "44444444", "44444444", "44444444", "44444444", "44444444", "44444444", "44444444",
          "44444444", "44444444", "44444444", "44444444", "44444444", "44444444", "44444444", "44444444",
          "44444444", "44444444", "44444444", "44444444", "70000000", "70000000", "77000000", "77000000",
          "77700000", "77700000", "77770000", "77770000", "77777000", "77777000", "77777700", "77777700",
          "77777770", "77777770", "77777777", "77777777", "07777777", "07777777", "00777777", "00777777"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        setUp40();
        c.draw(*this);
        EXPECT_EQ(picture(c.region, int(c.expected.size())), c.expected);
    }
}

// A flashing character under the flashing complemented cursor, white on blue, over the chip's
// four-picture loop: the character's state changes when the cursor turns on.
TEST_F(ChipRules, FlashLoopOfCharacterAndCursor) {
    const std::vector<std::string> shownWithCursor = {"03333333", "00333333", "00033333", "00003333",
                                                      "00000333", "00000033", "00000003", "00000000",
                                                      "30000000", "33000000"};
    const std::vector<std::string> shownWithout = {"74444444", "77444444", "77744444", "77774444",
                                                   "77777444", "77777744", "77777774", "77777777",
                                                   "47777777", "44777777"};
    const std::vector<std::string> hiddenWithCursor(10, "33333333"), hiddenWithout(10, "44444444");
    const std::pair<int, std::vector<std::string>> loop[] = {{1, shownWithout},
                                                             {26, hiddenWithCursor},
                                                             {51, hiddenWithout},
                                                             {76, shownWithCursor},
                                                             {101, shownWithout}};
    fresh();
    setUp40();
    indirect(3, 0x47);
    indirect(2, 0x60);
    krf(0x08, 0, 0x00, 0x80, 0x70 | 0x08 | 4);
    setMain(0x08, 0);
    int frames = 0;
    for (const auto& [at, expected] : loop) {
        while (frames < at) frame(), ++frames;
        EXPECT_EQ(picture({2, 1, 1}, 10), expected) << "frame " << at;
    }
}

// The service row 1 of a block pair is one buffer in the chip's memory (its address transcoding):
// an even block's columns 8-15 and 24-31 of row 1 are what the odd block shows in its columns
// 0-15 and 16-31, each twice, in all of its rows 1, 3, 5 and 7 (they fold onto row 1). Each row
// is read back through OCT and written out in hexadecimal, eight columns a group.
TEST_F(ChipRules, ServiceRowTranscoding) {
    fresh();
    for (int x = 0; x < 40; ++x) oct(0x01, uint8_t(x), uint8_t(0x30 + x)); // block 0, row 1
    auto row = [&](uint8_t y, uint8_t block) {
        std::vector<std::string> groups;
        for (int x = 0; x < 40; x += 8) {
            std::string group;
            for (int i = 0; i < 8; ++i) {
                setMain(y, uint8_t(block | (x + i)));
                command(0x38);
                static const char digits[] = "0123456789ABCDEF";
                group += digits[chip().r[1] >> 4];
                group += digits[chip().r[1] & 15];
            }
            groups.push_back(group);
        }
        return groups;
    };
    const std::vector<std::string> block0 = {"3031323334353637", "38393A3B3C3D3E3F", "4041424344454647",
                                             "48494A4B4C4D4E4F", "5051525354555657"};
    const std::vector<std::string> block1 = {"38393A3B3C3D3E3F", "38393A3B3C3D3E3F", "48494A4B4C4D4E4F",
                                             "48494A4B4C4D4E4F", "0000000000000000"};
    EXPECT_EQ(row(0x01, 0x00), block0);
    for (uint8_t y : {1, 3, 5, 7}) EXPECT_EQ(row(y, 0x80), block1) << int(y);
    EXPECT_EQ(row(0x09, 0x80), std::vector<std::string>(5, "0000000000000000")); // a bulk row: apart
    EXPECT_EQ(row(0x01, 0x40), std::vector<std::string>(5, "0000000000000000")); // block 2: apart

    // Written through block 1, read through block 0; block 1's columns 32-39 are its own.
    oct(0x03, 0x80 | 2, 0xAA);
    oct(0x01, 0x80 | 33, 0xBB);
    const std::vector<std::string> block0After = {"3031323334353637", "3839AA3B3C3D3E3F", "4041424344454647",
                                                  "48494A4B4C4D4E4F", "5051525354555657"};
    const std::vector<std::string> block1After = {"3839AA3B3C3D3E3F", "3839AA3B3C3D3E3F", "48494A4B4C4D4E4F",
                                                  "48494A4B4C4D4E4F", "00BB000000000000"};
    EXPECT_EQ(row(0x01, 0x00), block0After);
    EXPECT_EQ(row(0x05, 0x80), block1After);
}

// 80 columns: the characters' 6 pixels, two screen pixels each. The glyph of 'I' is replaced
// through the character ROM copy the renderer holds, so that the picture is the triangle's left
// six pixels.
TEST_F(ChipRules, EightyColumnPictures) {
    const Case cases[] = {
        {"cursor on the second character of the pair (R7 bit 7), complemented",
         [](ChipRules& t) {
             t.indirect(2, 0x40);
             t.setMain(0x08, 0x80);
         },
         {2, 1, 1},
         {"100000777777", "110000777777", "111000777777", "111100777777", "111110777777", "111111777777",
          "111111777777", "111111777777", "011111777777", "001111777777"}},
        {"underline cursor on the first character",
         [](ChipRules& t) {
             t.indirect(2, 0x50);
             t.setMain(0x08, 0x00);
         },
         {2, 1, 1},
         {"100000000000", "110000000000", "111000000000", "111100000000", "111110000000", "111111000000",
          "111111000000", "111111000000", "011111000000", "111111000000"}},
        {"underline cursor on an empty mosaic",
         [](ChipRules& t) {
             t.indirect(2, 0x50);
             t.setMain(0x08, 0x80);
         },
         {2, 1, 1},
         {"100000000000", "110000000000", "111000000000", "111100000000", "111110000000", "111111000000",
          "111111000000", "111111000000", "011111000000", "001111111111"}},
        {"underline cursor on a mosaic (code 0xE6, attribute 0x8)",
         [](ChipRules& t) {
             t.write80(0x08, 0x80, 0xE6, 0x08);
             t.indirect(2, 0x50);
             t.setMain(0x08, 0x80);
         },
         {2, 1, 1},
         {"100000000111", "110000000111", "111000111000", "111100111000", "111110000111", "111111000111",
          "111111111000", "111111111000", "011111000111", "001111111111"}},
        {"flashing underline cursor, cursor phase 0: not shown",
         [](ChipRules& t) {
             t.indirect(2, 0x70);
             t.setMain(0x08, 0x00);
         },
         {2, 1, 1},
         {"100000000000", "110000000000", "111000000000", "111100000000", "111110000000", "111111000000",
          "111111000000", "111111000000", "011111000000", "001111000000"}},
        {"flashing negative: in character phase 0 a block of the lit colour, the plain one shown",
         [](ChipRules& t) {
             t.indirect(3, 0x47);
             t.write80(0x08, 0x00, 'I', 0x04);
             t.write80(0x08, 0x80, 'I', 0x0C);
         },
         {2, 1, 1},
         {"100000111111", "110000111111", "111000111111", "111100111111", "111110111111", "111111111111",
          "111111111111", "111111111111", "011111111111", "001111111111"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        for (int line = 0; line < 10; ++line) chip().characterRom[glyphOffset('I', line)] = triangle[line];
        indirect(1, 0xC0);
        indirect(4, 0x01); // colour 1 red (attribute bit 0 clear)
        indirect(7, 0x08);
        indirect(3, 0x07);
        write80(0x08, 0x00, 'I', 0x00);
        write80(0x08, 0x80, 0x80, 0x00); // an empty mosaic
        c.draw(*this);
        frame();
        EXPECT_EQ(picture(c.region, int(c.expected.size()), 2), c.expected);
    }
}

// The flash divider of a running machine: over 200 frames the cursor changes 8 times (every 25
// frames, about 1 Hz) and a flashing character 4 times, at every second change of the cursor.
class FrameCounter : public QuietHost {
  public:
    // Each presented frame: whether the flashing cell and the cursor cell look as before.
    void presentFrame(const ScreenBuffer& screen) override {
        const auto now = std::pair{cell(screen, 1), cell(screen, 6)};
        if (frames > 0) {
            characterChanges += now.first != last.first;
            cursorChanges += now.second != last.second;
            inStep += now.first != last.first && now.second != last.second;
        }
        last = now;
        ++frames;
    }
    int frames = 0, characterChanges = 0, cursorChanges = 0;
    int inStep = 0; // frames where both changed

  private:
    static std::vector<uint32_t> cell(const ScreenBuffer& screen, int cellColumn) {
        std::vector<uint32_t> pixels;
        for (int y = 20; y < 30; ++y)
            for (int x = 0; x < 24; ++x)
                pixels.push_back(screen.pixels[y * ScreenBuffer::width + cellColumn * 24 + x]);
        return pixels;
    }
    std::pair<std::vector<uint32_t>, std::vector<uint32_t>> last;
};

TEST(ChipFlash, CursorAndCharacterRatesOver200Frames) {
    FrameCounter host;
    auto machine = std::make_unique<Machine>(host);
    Session session;
    machine->firmware.characterSet = builtinCharacterSet;
    hardReset(*machine, session);
    // The processor spins in RAM with interrupts off, leaving the video processor to the test.
    machine->writeMemory(0x4000, 0xF3); // DI
    machine->writeMemory(0x4001, 0x18); // JR $
    machine->writeMemory(0x4002, 0xFE);
    machine->cpu.pc = 0x4000;
    const std::pair<uint8_t, uint8_t> writes[] = {
        {0x21, 0x00}, {0x28, 0x81}, // TGS: long code
        {0x21, 0x08}, {0x28, 0x87}, // ROR: bulk from district row 8
        {0x21, 0x47}, {0x28, 0x83}, // PAT: flash enabled, all zones
        {0x21, 0x60}, {0x28, 0x82}, // MAT: flashing cursor, complemented
        {0x26, 0x08}, {0x27, 0x00}, {0x21, 'F'}, {0x22, 0x00}, {0x23, 0x78}, {0x28, 0x00}, // flashing F
        {0x27, 0x05}, // the cursor on an empty cell of the row
    };
    for (auto [address, value] : writes) ef9345Write(machine->ef9345, machine->renderer, address, value);
    while (host.frames < 201) machine->runSlice(200);
    EXPECT_EQ(host.cursorChanges, 8);
    EXPECT_EQ(host.characterChanges, 4);
    EXPECT_EQ(host.inStep, 4); // each with a change of the cursor
}

} // namespace
} // namespace korvex::test
