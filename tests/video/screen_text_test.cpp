// The text a screen shows, as the headless program prints it.
#include <gtest/gtest.h>

#include "video/screen_text.h"
#include "video_fixture.h"

namespace korvex::test {
namespace {

using ScreenText = VideoFixture;

void putText(VideoFixture& f, Ef9345State& chip, int districtRow, int col, const std::string& text,
             uint8_t second) {
    (void)f;
    for (size_t i = 0; i < text.size(); ++i) {
        const int offset = districtRow * 64 + col + static_cast<int>(i);
        chip.vram[offset] = static_cast<uint8_t>(text[i]);
        chip.vram[offset + 0x800] = second;
        chip.vram[offset + 0x1000] = 0x70;
    }
}

TEST_F(ScreenText, LongCodeRowsServiceRowFirst) {
    showLongCode();
    putText(*this, chip(), 0, 0, "service", 0x00);
    putText(*this, chip(), 8, 2, "READY", 0x00);
    putText(*this, chip(), 8 + 23, 39, "z", 0x00);
    putText(*this, chip(), 9, 0, "\x25\x45\x61\x01", 0x40); // set 4: bar, acute, grave, plain 'a'
    putText(*this, chip(), 10, 0, "\x63\x29\x45", 0x60);    // set 6: cedilla, dot, diaeresis
    putText(*this, chip(), 11, 0, "AB", 0x20);              // mosaics
    putText(*this, chip(), 12, 0, "Wx", 0x08);              // double width: right half
    putText(*this, chip(), 13, 0, "hid", 0x04);             // concealed only with PAT bit 3
    const std::vector<std::string> rows = screenText(renderer(), chip());
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[0], "service");
    EXPECT_EQ(rows[1], "  READY");
    EXPECT_EQ(rows[2], "\u00ea\u00e9\u00e0a");
    EXPECT_EQ(rows[3], "\u00e7i\u00eb"); // a dotted i is an i
    EXPECT_EQ(rows[4], "");
    EXPECT_EQ(rows[5], "W");
    EXPECT_EQ(rows[6], "hid");
    EXPECT_EQ(rows[24], std::string(39, ' ') + "z");
    indirect(3, 0x0E); // service row off, conceal on
    const std::vector<std::string> hidden = screenText(renderer(), chip());
    EXPECT_EQ(hidden[0], "");
    EXPECT_EQ(hidden[6], "");
    EXPECT_EQ(hidden[1], "  READY");
}

// What is on the picture: rows 1-12 and 13-24 by PAT bits 1 and 2, only rows 0-12 with the
// whole picture in double height.
TEST_F(ScreenText, ZonesAndWholePictureDoubleHeight) {
    showLongCode();
    putText(*this, chip(), 8 + 11, 0, "twelve", 0x00);
    putText(*this, chip(), 8 + 12, 0, "thirteen", 0x00);
    indirect(3, 0x03);
    std::vector<std::string> rows = screenText(renderer(), chip());
    EXPECT_EQ(rows[12], "twelve");
    EXPECT_EQ(rows[13], "");
    indirect(3, 0x05);
    rows = screenText(renderer(), chip());
    EXPECT_EQ(rows[12], "");
    EXPECT_EQ(rows[13], "thirteen");
    indirect(2, 0x80);
    indirect(3, 0x07);
    rows = screenText(renderer(), chip());
    EXPECT_EQ(rows[12], "twelve");
    EXPECT_EQ(rows[13], "");
    EXPECT_EQ(rows[14], "");
}

// The BASIC stores é as code 0x12 of the ROM set; our character set draws it there too.
TEST_F(ScreenText, RomSetAccentedLetterOfTheBasic) {
    showLongCode();
    putText(*this, chip(), 8, 0, "Trouv\x12 DEMO", 0x00);
    putText(*this, chip(), 9, 0, "\x12t\x12", 0x10); // set 1
    EXPECT_EQ(screenText(renderer(), chip())[1], "Trouv\u00e9 DEMO");
    EXPECT_EQ(screenText(renderer(), chip())[2], "\u00e9t\u00e9");
    indirect(1, 0xC0); // 80 columns: the same ROM glyphs
    chip().vram[8 * 64 + 0x800] = 0x12;
    EXPECT_EQ(screenText(renderer(), chip())[1].substr(0, 4), "T\u00e9r");
}

// Any character ROM reads as it draws: a lowercase letter of the set with a mark over it (in
// any of the usual shapes, in place of the dot of an i) or a cedilla under it.
TEST_F(ScreenText, RomSetAccentedLettersReadFromTheGlyphs) {
    struct Letter {
        char base;
        uint8_t marks[5]; // lines 0, 1, 2 (over) and 8, 9 (under)
    };
    const Letter letters[] = {
        {'a', {0x04, 0x08, 0x00}},    {'a', {0x00, 0x08, 0x14}}, {'a', {0x00, 0x00, 0x14}},
        {'c', {0, 0, 0, 0x10, 0x18}}, {'e', {0x02, 0x04, 0x08}}, {'e', {0x20, 0x10, 0x08}},
        {'e', {0x00, 0x1C, 0x00}},    {'e', {0x00, 0x36, 0x36}}, {'i', {0x00, 0x08, 0x14}},
        {'i', {0x00, 0x14, 0x00}},    {'o', {0x08, 0x14, 0x00}}, {'o', {0x00, 0x22, 0x00}},
        {'u', {0x02, 0x04, 0x08}},    {'u', {0x00, 0x1C, 0x00}}, {'u', {0x00, 0x14, 0x14}},
    };
    std::array<uint8_t, 8192> rom = builtinCharacterSet;
    auto line = [&](int code, int y) -> uint8_t& { return rom[glyphOffset(code, y)]; };
    std::string text;
    for (size_t i = 0; i < std::size(letters); ++i) {
        const Letter& l = letters[i];
        const int code = static_cast<int>(i) + 1; // code 0 stays blank: the empty cells
        for (int y = 0; y < 10; ++y) line(code, y) = line(l.base, y);
        const int markLines[5] = {0, 1, 2, 8, 9};
        for (int m = 0; m < 5; ++m)
            if (l.marks[m]) line(code, markLines[m]) = l.marks[m];
        if (l.base == 'i') line(code, 0) = l.marks[0]; // the dot gives way to the mark
        text += static_cast<char>(code);
    }
    for (int y = 0; y < 10; ++y) line(0x1E, y) = 0x7E; // a block: no letter
    text += "\x1E\x1Fz";
    ef9345Reset(chip(), renderer(), rom);
    showLongCode();
    putText(*this, chip(), 8, 0, text, 0x00);
    EXPECT_EQ(
        screenText(renderer(), chip())[1],
        "\u00e0\u00e2\u00e4\u00e7\u00e8\u00e9\u00ea\u00eb\u00ee\u00ef\u00f4\u00f6\u00f9\u00fb\u00fc  z");
}

TEST_F(ScreenText, ShortCodeAndEightyColumns) {
    indirect(7, 0x08);
    indirect(3, 0x87);
    const std::string text = "ab\x84"
                             "cd";
    for (size_t i = 0; i < text.size(); ++i) {
        chip().vram[8 * 64 + i] = 0x07;
        chip().vram[8 * 64 + i + 0x800] = static_cast<uint8_t>(text[i]);
    }
    EXPECT_EQ(screenText(renderer(), chip())[1], "ab cd");

    indirect(1, 0xC0);
    indirect(3, 0x07);
    for (int col = 0; col < 40; ++col) {
        chip().vram[8 * 64 + col] = static_cast<uint8_t>('A' + col % 26);
        chip().vram[8 * 64 + col + 0x800] = static_cast<uint8_t>(col == 39 ? 0x85 : 'a' + col % 26);
    }
    const std::string row = screenText(renderer(), chip())[1];
    ASSERT_EQ(row.size(), 79u); // the last character is a mosaic, trimmed
    EXPECT_EQ(row.substr(0, 6), "AaBbCc");
}

} // namespace
} // namespace korvex::test
