// Band rendering: zones and margins, the long-code, short-code and 80-column cells, double
// size, flash, conceal, cursor, quadrichrome, monochrome view and reads past 16 KB.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "machine/machine.h"
#include "support/temp_dir.h"
#include "video_fixture.h"

namespace korvex::test {
namespace {

class Render : public VideoFixture {
  protected:
    std::vector<std::pair<const char*, std::function<void()>>> renderingChanges();
};

constexpr int black = 0, red = 1, green = 2, yellow = 3, blue = 4, magenta = 5, cyan = 6, white = 7;

TEST(RenderMachine, HardResetBlacksTheScreenWithinOneFrame) {
    QuietHost host;
    auto machine = std::make_unique<Machine>(host);
    Session session;
    machine->renderer.screen.pixels.fill(0x123456);
    hardReset(*machine, session);
    for (int i = 0; i < 400; ++i) machine->runSlice(200); // a little more than one frame
    for (uint32_t p : machine->renderer.screen.pixels) ASSERT_EQ(p, 0u);
}

TEST_F(Render, PaletteHasEightColoursTwice) {
    EXPECT_EQ(renderer().palette[red], 0xFF0000u);
    EXPECT_EQ(renderer().palette[green], 0x00FF00u);
    EXPECT_EQ(renderer().palette[blue], 0x0000FFu);
    EXPECT_EQ(renderer().palette[white], 0xFFFFFFu);
    EXPECT_EQ(renderer().palette[8 + cyan], renderer().palette[cyan]);
}

TEST_F(Render, LongCodeLetterWhiteOnBlack) {
    showLongCode();
    put(8, 0, 'A', 0x00, 0x70);
    redraw();
    for (int line = 0; line < 10; ++line)
        EXPECT_EQ(cellLine(2, 1, line, white), romLine(0, 'A', line)) << line;
    // Each pixel three screen pixels wide.
    for (int x = 0; x < 24; ++x) EXPECT_EQ(pixel(24 + x, 23), cellPixel(2, 1, x / 3, 3));
}

TEST_F(Render, LongCodeSetsUnderlineAndColours) {
    showLongCode();
    put(8, 0, 'E', 0x10, 0x42);  // set 1, underlined, blue on green
    put(8, 1, 0x2A, 0x30, 0x70); // set 3: bit 4 only selects the set
    put(8, 2, 'E', 0x00, 0xC2);  // blue on green, negative: green on blue
    redraw();
    for (int line = 0; line < 9; ++line) EXPECT_EQ(cellLine(2, 1, line, blue), romLine(1, 'E', line));
    EXPECT_EQ(cellLine(2, 1, 9, blue), 0xFF);
    EXPECT_EQ(cellLine(2, 1, 0, green), uint8_t(~romLine(1, 'E', 0)));
    for (int line = 0; line < 10; ++line) EXPECT_EQ(cellLine(2, 2, line, white), romLine(3, 0x2A, line));
    for (int line = 0; line < 10; ++line) EXPECT_EQ(cellLine(2, 3, line, green), romLine(0, 'E', line));
}

TEST_F(Render, ZonesAndMargins) {
    showLongCode();
    indirect(2, magenta); // margin colour
    indirect(3, 0x05);    // service row and lower bulk only
    put(0, 0, 'S', 0, 0x70);
    put(8, 0, 'U', 0, 0x70);
    put(8 + 11, 0, 'U', 0, 0x70); // row 12, still the upper bulk
    put(8 + 12, 0, 'L', 0, 0x70);
    redraw();
    const uint32_t margin = renderer().palette[magenta];
    for (int y : {0, 9, 135, 269}) EXPECT_EQ(pixel(5, y), margin) << y;
    EXPECT_EQ(pixel(1007, 150), margin);
    EXPECT_EQ(cellLine(1, 1, 3, white), romLine(0, 'S', 3));
    for (int row = 2; row <= 13; ++row) EXPECT_EQ(cellLine(row, 1, 3, magenta), 0xFF) << row;
    EXPECT_EQ(cellLine(14, 1, 3, white), romLine(0, 'L', 3));
    EXPECT_EQ(cellLine(26, 20, 3, magenta), 0xFF);
}

TEST_F(Render, BandSetsBusyAndDisplayActive) {
    renderBand(renderer(), chip(), 3);
    EXPECT_EQ(chip().busyCycles, 416);
    EXPECT_TRUE(chip().displayActive);
    chip().busyCycles = 0;
    renderBand(renderer(), chip(), 25);
    EXPECT_FALSE(chip().displayActive);
    EXPECT_EQ(chip().busyCycles, 0);
    renderBand(renderer(), chip(), 26);
    EXPECT_TRUE(chip().displayActive);
}

TEST_F(Render, DoubleWidthShowsRightHalfInNextColumn) {
    showLongCode();
    put(8, 5, 'W', 0x08, 0x70);
    put(8, 6, 'X', 0x00, 0x70);
    renderBand(renderer(), chip(), 0);
    renderBand(renderer(), chip(), 1);
    for (int line = 0; line < 10; ++line) {
        uint8_t left = 0, right = 0;
        for (int x = 0; x < 8; ++x) {
            if (romLine(0, 'W', line) & (1 << (x / 2))) left |= 1 << x;
            if (romLine(0, 'W', line) & (1 << (4 + x / 2))) right |= 1 << x;
        }
        EXPECT_EQ(cellLine(2, 6, line, white), left) << line;
        EXPECT_EQ(cellLine(2, 7, line, white), right) << line;
    }
    EXPECT_EQ(renderer().sizeCodes[5], 5);
    EXPECT_EQ(renderer().sizeCodes[6], 10);
}

TEST_F(Render, DoubleHeightBottomHalfUsesOwnCode) {
    showLongCode();
    put(8 + 2, 0, 'H', 0x02, 0x70); // row 3
    put(8 + 3, 0, 'O', 0x00, 0x70); // row 4: bottom half of its own code
    redraw();
    // Twenty lines one line late: 0,0,0,1,1,2,2,3,3,4 then 4,5,5,6,6,7,7,8,8,9.
    const int top[10] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4}, bottom[10] = {4, 5, 5, 6, 6, 7, 7, 8, 8, 9};
    for (int line = 0; line < 10; ++line) {
        EXPECT_EQ(cellLine(4, 1, line, white), romLine(0, 'H', top[line])) << line;
        EXPECT_EQ(cellLine(5, 1, line, white), romLine(0, 'O', bottom[line])) << line;
    }
}

TEST_F(Render, FlashFollowsPhaseOnlyWhenEnabled) {
    showLongCode();
    put(8, 0, 'F', 0x00, 0x78);
    renderer().characterPhase = true;
    redraw();
    EXPECT_EQ(cellLine(2, 1, 3, white), romLine(0, 'F', 3)); // PAT bit 6 clear: steady
    indirect(3, 0x47);
    redraw();
    EXPECT_EQ(cellLine(2, 1, 3, black), 0xFF); // now a plain background cell
    renderer().characterPhase = false;
    redraw();
    EXPECT_EQ(cellLine(2, 1, 3, white), romLine(0, 'F', 3));
}

TEST_F(Render, ConcealNeedsPatBit3) {
    showLongCode();
    put(8, 0, 'C', 0x04, 0x70);
    redraw();
    EXPECT_EQ(cellLine(2, 1, 3, white), romLine(0, 'C', 3));
    indirect(3, 0x0F);
    redraw();
    EXPECT_EQ(cellLine(2, 1, 3, white), 0);
}

struct CursorCase {
    uint8_t mat;
    bool phase;
    bool underlined;
    bool complemented;
};

TEST_F(Render, CursorModes) {
    const CursorCase cases[] = {
        {0x40, false, false, true},  {0x50, false, true, false}, {0x50, true, true, false},
        {0x60, false, false, false}, {0x60, true, false, true},  {0x70, false, false, false},
        {0x70, true, true, false},   {0x30, true, false, false},
    };
    for (const CursorCase& c : cases) {
        SetUp();
        showLongCode();
        put(9, 4, 'o', 0x00, 0x71);
        put(9, 5, 'o', 0x00, 0x71);
        setMain(0x09, 4);
        indirect(2, c.mat);
        renderer().cursorPhase = c.phase;
        redraw();
        const int fg = c.complemented ? black : white, bg = c.complemented ? cyan : red;
        SCOPED_TRACE(int(c.mat) * 2 + c.phase);
        EXPECT_EQ(cellLine(3, 5, 5, fg), romLine(0, 'o', 5));
        EXPECT_EQ(cellLine(3, 5, 5, bg), uint8_t(~romLine(0, 'o', 5)));
        EXPECT_EQ(cellLine(3, 5, 9, fg), c.underlined ? 0xFF : 0x00);
        EXPECT_EQ(cellLine(3, 6, 9, red), 0xFF); // only the pointer's cell
    }
}

TEST_F(Render, QuadrichromeColourTables) {
    const std::pair<uint8_t, std::array<int, 4>> cases[] = {{0x0F, {black, red, green, yellow}},
                                                            {0x03, {black, red, white, white}},
                                                            {0xF0, {blue, magenta, cyan, white}}};
    for (const auto& [third, colours] : cases) {
        SetUp();
        showLongCode();
        // Glyph 0 of district 0 (at bits 5, 3, 4 clear), line 0 holds values 0, 1, 2, 3.
        chip().vram[0] = 0b11100100;
        put(8, 0, 0x00, 0xC0, third);
        redraw();
        for (int pair = 0; pair < 4; ++pair) {
            EXPECT_EQ(cellPixel(2, 1, 2 * pair, 0), renderer().palette[colours[pair]]) << int(third);
            EXPECT_EQ(cellPixel(2, 1, 2 * pair + 1, 0), renderer().palette[colours[pair]]);
        }
        EXPECT_EQ(renderer().sizeCodes[0], 0);
    }
}

TEST_F(Render, ShortCodeDelimiterUnderlinesRestOfRow) {
    indirect(1, 0x00);
    indirect(7, 0x08);
    indirect(3, 0x87); // short code
    ASSERT_EQ(renderer().config.layout, Layout::shortCode40);
    for (int col = 0; col < 40; ++col) {
        chip().vram[8 * 64 + col] = 0x07; // white, not graphic
        chip().vram[8 * 64 + col + 0x800] = 'a';
        chip().vram[9 * 64 + col] = 0x07;
        chip().vram[9 * 64 + col + 0x800] = 'b';
    }
    chip().vram[8 * 64 + 3 + 0x800] = 0x84;  // delimiter: underline on
    chip().vram[8 * 64 + 10 + 0x800] = 0x80; // delimiter: underline off
    redraw();
    EXPECT_EQ(cellLine(2, 4, 9, white), 0xFF); // the delimiter itself (solid block)
    EXPECT_EQ(cellLine(2, 4, 3, white), 0xFF);
    EXPECT_EQ(cellLine(2, 3, 9, white), 0x00);
    for (int col = 4; col < 10; ++col) EXPECT_EQ(cellLine(2, col + 1, 9, white), 0xFF) << col;
    EXPECT_EQ(cellLine(2, 12, 9, white), 0x00);
    EXPECT_EQ(cellLine(3, 6, 9, white), 0x00); // next row starts plain
}

TEST_F(Render, ShortCodeSerialBackground) {
    indirect(7, 0x08);
    indirect(3, 0x87);
    // Column 0: a mosaic with background blue; column 1 a letter inherits it.
    chip().vram[8 * 64 + 0] = 0x80 | (blue << 4) | red;
    chip().vram[8 * 64 + 0x800] = 0x00;
    chip().vram[8 * 64 + 1] = yellow;
    chip().vram[8 * 64 + 1 + 0x800] = 'x';
    redraw();
    EXPECT_EQ(cellLine(2, 1, 3, blue), 0xFF ^ romLine(2, 0, 3));
    EXPECT_EQ(cellLine(2, 2, 5, yellow), romLine(0, 'x', 5));
    EXPECT_EQ(cellLine(2, 2, 5, blue), uint8_t(~romLine(0, 'x', 5)));
}

TEST_F(Render, EightyColumnsCharactersAndMosaic) {
    indirect(1, 0xC0);
    indirect(7, 0x08);
    indirect(4, (green << 4) | yellow);
    indirect(3, 0x07);
    ASSERT_EQ(renderer().config.layout, Layout::columns80);
    ASSERT_EQ(renderer().config.pixelRepeat, 2);
    chip().vram[8 * 64] = 'M';
    chip().vram[8 * 64 + 0x800] = 0x80 | 0x01; // mosaic: block 1 only
    chip().vram[8 * 64 + 0x1000] = 0x3E; // first: underline, colour 1 green; second: blocks 8-10, yellow
    redraw();
    const uint32_t g = renderer().palette[green], y = renderer().palette[yellow],
                   k = renderer().palette[black];
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(pixel(24 + 2 * x, 23), (romLine(0, 'M', 3) >> x) & 1 ? g : k) << x;
        EXPECT_EQ(pixel(24 + 2 * x + 1, 29), g); // underline
    }
    EXPECT_EQ(pixel(36, 20), y);      // block 1
    EXPECT_EQ(pixel(36 + 6, 20), k);  // block 2
    EXPECT_EQ(pixel(36 + 6, 26), y);  // block 8 (row 3 right)
    EXPECT_EQ(pixel(36, 28), y);      // block 9
    EXPECT_EQ(pixel(36 + 11, 29), y); // block 10
}

TEST_F(Render, EightyColumnsFlashNegativeWithoutMonochrome) {
    indirect(1, 0xC0);
    indirect(7, 0x08);
    indirect(4, (green << 4) | yellow);
    indirect(2, blue); // blue margin
    indirect(3, 0x47); // flash enabled
    renderer().monochromeView = true;
    renderer().characterPhase = true;
    chip().vram[8 * 64] = 'M';
    chip().vram[8 * 64 + 0x800] = 'N';
    chip().vram[8 * 64 + 0x1000] = 0x48; // first: flashing; second: negative
    redraw();
    const uint32_t b = renderer().palette[blue], y = renderer().palette[yellow];
    for (int line = 0; line < 10; ++line)
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(pixel(24 + 2 * x, 20 + line), b) << "flashed off: " << x << "," << line;
            EXPECT_EQ(pixel(36 + 2 * x, 20 + line), (romLine(0, 'N', line) >> x) & 1 ? b : y)
                << "negative: " << x << "," << line;
        }
    renderer().characterPhase = false;
    redraw();
    for (int x = 0; x < 6; ++x) EXPECT_EQ(pixel(24 + 2 * x, 23), (romLine(0, 'M', 3) >> x) & 1 ? y : b) << x;
}

TEST_F(Render, UnimplementedModeKeepsLayout) {
    indirect(1, 0xC0);
    indirect(1, 0x40); // mode 1
    EXPECT_EQ(renderer().config.layout, Layout::columns80);
    indirect(1, 0x00);
    EXPECT_EQ(renderer().config.layout, Layout::longCode40);
    EXPECT_EQ(renderer().config.pixelRepeat, 3);
}

TEST_F(Render, MonochromeViewWhiteOnBlack) {
    showLongCode();
    put(8, 0, 'M', 0x00, 0x14);
    renderer().monochromeView = true;
    redraw();
    EXPECT_EQ(cellLine(2, 1, 3, white), romLine(0, 'M', 3));
    EXPECT_EQ(cellLine(2, 1, 3, black), uint8_t(~romLine(0, 'M', 3)));
}

TEST_F(Render, AccentedSetsAddMarks) {
    showLongCode();
    // Set 4: codes 0x20-0x3F bar, 0x40-0x5F acute; set 6: 0x60-0x7F cedilla.
    put(8, 0, 0x25, 0x40, 0x70);
    put(8, 1, 0x45, 0x40, 0x70);
    put(8, 2, 0x63, 0x60, 0x70);
    put(8, 3, 0x05, 0x40, 0x70); // plain copy
    redraw();
    EXPECT_EQ(cellLine(2, 1, 1, white), romLine(0, 'e', 1) | 0x1C);
    EXPECT_EQ(cellLine(2, 2, 2, white), romLine(0, 'e', 2) | 0x08);
    EXPECT_EQ(cellLine(2, 3, 9, white), romLine(0, 'c', 9) | 0x04);
    for (int line = 0; line < 10; ++line) EXPECT_EQ(cellLine(2, 4, line, white), romLine(0, 'e', line));
}

TEST_F(Render, UserSetsComeFromVideoRam) {
    showLongCode();
    indirect(4, 0x23); // sets 8, 9 at district 3; sets 10, 11 at 0x2000 and 0x2800
    chip().vram[3 * 0x800 + glyphOffset(5, 4)] = 0x81;
    chip().vram[0x2800 + glyphOffset(6, 2)] = 0x3C;
    put(8, 0, 5, 0x80, 0x70);
    put(8, 1, 6, 0xB0, 0x70);
    redraw();
    EXPECT_EQ(cellLine(2, 1, 4, white), 0x81);
    EXPECT_EQ(cellLine(2, 2, 2, white), 0x3C);
}

TEST_F(Render, ReadsPastVideoRamWrap) {
    // ROR bit 7 and a high first row put every character past 16 KB: they read the wrapped bytes.
    indirect(1, 0x00);
    indirect(7, 0xFF); // origin 0x7000, rows 31..54
    indirect(3, 0x07);
    const uint32_t wrapped = vramIndex(0x7000 + (1 + 31 - 1) * 64 + 2);
    chip().vram[wrapped] = 'Z';
    chip().vram[vramIndex(wrapped + 0x800)] = 0x00;
    chip().vram[vramIndex(wrapped + 0x1000)] = 0x70;
    redraw();
    EXPECT_EQ(cellLine(2, 3, 3, white), romLine(0, 'Z', 3));
    indirect(1, 0xC0); // and in 80 columns
    redraw();
}

// Bands drawn with the cell cache must match a picture drawn afresh after every kind of change.
// Random video RAM, then changes of every kind to the chip's state and the renderer's, each to be
// drawn by the bands after it.
std::vector<std::pair<const char*, std::function<void()>>> Render::renderingChanges() {
    uint32_t seed = 12345;
    for (uint8_t& byte : chip().vram) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(seed >> 16);
    }
    showLongCode();
    indirect(3, 0x4F); // flash and conceal enabled
    indirect(2, 0x40); // cursor shown, colours complemented
    return {
        {"nothing", [] {}},
        {"cursor phase", [&] { renderer().cursorPhase = !renderer().cursorPhase; }},
        {"character phase", [&] { renderer().characterPhase = !renderer().characterPhase; }},
        {"palette", [&] { renderer().palette[white] = 0x808080; }},
        {"margin colour", [&] { indirect(2, 0x40 | cyan); }},
        {"cursor move", [&] { setMain(0x0C, 17); }},
        {"cursor mode", [&] { indirect(2, 0x70 | cyan); }},
        {"both phases",
         [&] {
             renderer().cursorPhase = !renderer().cursorPhase;
             renderer().characterPhase = !renderer().characterPhase;
         }},
        {"MAT bit 7", [&] { indirect(2, 0xF0 | cyan); }},
        {"MAT bit 7 off", [&] { indirect(2, 0x70 | cyan); }},
        {"conceal off", [&] { indirect(3, 0x47); }},
        {"user sets", [&] { indirect(4, 0x25); }},
        {"first row", [&] { indirect(7, 0x0B); }},
        {"page origin", [&] { indirect(7, 0x6B); }},
        {"service row", [&] { indirect(1, 0x20); }},
        {"short code", [&] { indirect(3, 0xC7); }},
        {"zones off", [&] { indirect(3, 0xC0); }},
        {"margin with zones off", [&] { indirect(2, 0x40 | red); }},
        {"palette with zones off", [&] { renderer().palette[red] = 0x804020; }},
        {"margin back with zones off", [&] { indirect(2, 0x40 | cyan); }},
        {"zones on", [&] { indirect(3, 0xC7); }},
        {"zones off again", [&] { indirect(3, 0xC0); }},
        {"zones on again", [&] { indirect(3, 0xC7); }},
        {"80 columns", [&] { indirect(1, 0xC0); }},
        {"80 columns margin", [&] { indirect(2, 0x40 | red); }},
        {"back to long code",
         [&] {
             indirect(1, 0x00);
             indirect(3, 0x4F);
         }},
        {"monochrome", [&] { renderer().monochromeView = true; }},
        {"colours again", [&] { renderer().monochromeView = false; }},
        {"video RAM", [&] { chip().vram[11 * 64 + 3 + 0x1000] ^= 0x77; }},
    };
}

TEST_F(Render, CellCacheNeverLeavesStaleCells) {
    const auto changes = renderingChanges();
    auto bands = [&] {
        for (int band = 0; band <= 24; ++band) renderBand(renderer(), chip(), band);
    };
    bands();
    // The cached renderer runs on through all the changes; each frame is compared with a copy
    // that draws every cell afresh.
    for (const auto& [what, change] : changes) {
        change();
        bands();
        const auto fresh = std::make_unique<Renderer>(renderer());
        redrawScreen(*fresh, chip());
        ASSERT_TRUE(fresh->screen.pixels == renderer().screen.pixels) << "after: " << what;
    }
}

// A front end converts only the cells marked as written: every band must mark each cell whose
// pixels it changed, and a band that changes nothing marks nothing.
TEST_F(Render, ChangeMarksCoverEveryCellABandWrites) {
    const auto changes = renderingChanges();
    for (int band = 0; band <= 24; ++band) renderBand(renderer(), chip(), band);
    auto cellSame = [](const ScreenBuffer& a, const ScreenBuffer& b, int row, int column) {
        for (int y = row * ScreenBuffer::cellHeight; y < (row + 1) * ScreenBuffer::cellHeight; ++y) {
            const auto at =
                static_cast<std::ptrdiff_t>(y) * ScreenBuffer::width + column * ScreenBuffer::cellWidth;
            if (!std::equal(a.pixels.begin() + at, a.pixels.begin() + at + ScreenBuffer::cellWidth,
                            b.pixels.begin() + at))
                return false;
        }
        return true;
    };
    for (const auto& [what, change] : changes) {
        change();
        for (int pass = 0; pass < 2; ++pass) {
            for (int band = 0; band <= 24; ++band) {
                const auto before = std::make_unique<ScreenBuffer>(renderer().screen);
                renderer().screen.changedCells = {};
                renderBand(renderer(), chip(), band);
                const ScreenBuffer& after = renderer().screen;
                bool marked = false;
                for (int row = 0; row < ScreenBuffer::cellRows; ++row) {
                    const uint64_t cells = after.changedCells[static_cast<size_t>(row)];
                    ASSERT_EQ(cells & ~ScreenBuffer::wholeRow, 0u) << "after: " << what;
                    marked = marked || cells != 0;
                    for (int column = 0; column < ScreenBuffer::cellColumns; ++column)
                        ASSERT_TRUE(cells >> column & 1 || cellSame(after, *before, row, column))
                            << "after: " << what << ", band " << band << ", cell " << row << "," << column;
                }
                // Drawn once, the same state draws nothing the second time.
                if (pass == 1) {
                    ASSERT_FALSE(marked) << "after: " << what << ", band " << band;
                }
                ASSERT_EQ(marked, after.changes != before->changes) << "after: " << what;
            }
        }
    }
    forgetDrawnCells(renderer());
    EXPECT_EQ(renderer().screen.changedCells, ScreenBuffer::filledMarks());
}

} // namespace
} // namespace korvex::test

namespace korvex::test {
namespace {

TEST(CharacterSet, BuiltinLayout) {
    const auto& rom = builtinCharacterSet;
    for (int i = 0; i < 2048; ++i) ASSERT_EQ(rom[0x800 + i], rom[i]) << "set 1 is a copy of set 0";
    for (int line = 0; line < 10; ++line) EXPECT_EQ(rom[glyphOffset(0x7F, line)], 0xFF) << "solid block";
    for (int code = 0x21; code < 0x7F; ++code) {
        uint8_t any = 0;
        for (int line = 0; line < 10; ++line) any |= rom[glyphOffset(code, line)];
        EXPECT_NE(any, 0) << "printable code " << code << " is drawn";
        EXPECT_EQ(any & 0xC1, 0) << "code " << code << " stays in pixels 1-5";
    }
    // The accent marks fit: vowels leave lines 1-2 free, c leaves lines 8-9 free.
    for (char vowel : {'a', 'e', 'o', 'u'})
        EXPECT_EQ(rom[glyphOffset(vowel, 1)] | rom[glyphOffset(vowel, 2)], 0) << vowel;
    EXPECT_EQ(rom[glyphOffset('c', 8)] | rom[glyphOffset('c', 9)], 0);
    // Mosaic 0x3F is all blocks; 0x00 none.
    for (int line = 0; line < 10; ++line) {
        EXPECT_EQ(rom[0x1000 + glyphOffset(0x3F, line)], 0xFF);
        EXPECT_EQ(rom[0x1000 + glyphOffset(0x00, line)], 0x00);
    }
}

#ifdef KORVEX_CHARSET_TOOL
// A checkout with CRLF line ends (the usual one on Windows) builds the same character set.
TEST(CharacterSet, ToolReadsCrlfLineEnds) {
    std::ifstream in(std::string(KORVEX_SOURCE_DIR) + "/src/firmware/charset.txt", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(text.empty());
    std::string crlf;
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    const korvex::testing::TempDir folder;
    std::ofstream(folder.file("charset.txt"), std::ios::binary) << crlf;
    const std::string command = std::string("\"") + KORVEX_CHARSET_TOOL + "\" \"" +
                                folder.file("charset.txt") + "\" \"" + folder.file("charset.bin") + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream built(folder.file("charset.bin"), std::ios::binary);
    const std::vector<uint8_t> image{std::istreambuf_iterator<char>(built), std::istreambuf_iterator<char>()};
    ASSERT_EQ(image.size(), builtinCharacterSet.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), builtinCharacterSet.begin()));
}
#endif

} // namespace
} // namespace korvex::test
