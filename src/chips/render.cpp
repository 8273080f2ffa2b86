#include "chips/render.h"

#include <algorithm>
#include <utility>

namespace korvex {

namespace {

constexpr int screenWidth = ScreenBuffer::width;
constexpr int cellWidth = ScreenBuffer::cellWidth;
constexpr int cellHeight = ScreenBuffer::cellHeight;
constexpr int cellColumns = ScreenBuffer::cellColumns; // 42
constexpr int rowStride = screenWidth * cellHeight;    // pixels per cell row

// Accent marks ORed into the lowercase copies: {line, mask} pairs by copy number.
struct Mark {
    int line;
    uint8_t mask;
};
struct AccentCopy {
    int copies[2];
    Mark marks[2];
};
constexpr AccentCopy accentCopies[] = {
    {{1, 5}, {{1, 0x1C}, {0, 0}}},      // bar
    {{2, 6}, {{1, 0x10}, {2, 0x08}}},   // acute
    {{3, 7}, {{1, 0x04}, {2, 0x08}}},   // grave
    {{9, 13}, {{1, 0x08}, {0, 0}}},     // dot
    {{10, 14}, {{1, 0x14}, {0, 0}}},    // diaeresis
    {{11, 15}, {{8, 0x08}, {9, 0x04}}}, // cedilla
};

// Line bytes widened two times: the left half (pixel x from x / 2) or the right half (4 + x / 2).
constexpr std::array<std::array<uint8_t, 256>, 2> widenTables = [] {
    std::array<std::array<uint8_t, 256>, 2> tables{};
    for (int bits = 0; bits < 256; ++bits) {
        int left = 0, right = 0;
        for (int x = 0; x < 8; ++x) {
            if (bits & (1 << (x / 2))) left |= 1 << x;
            if (bits & (1 << (4 + x / 2))) right |= 1 << x;
        }
        tables[0][bits] = static_cast<uint8_t>(left);
        tables[1][bits] = static_cast<uint8_t>(right);
    }
    return tables;
}();

// Pixels of `count` cells of cell row `cellRow` from `firstColumn` on are written.
void noteChange(Renderer& renderer, int cellRow, int firstColumn = 0, int count = cellColumns) {
    ++renderer.screen.changes;
    renderer.screen.changedCells[static_cast<size_t>(cellRow)] |= ((uint64_t{1} << count) - 1) << firstColumn;
}
// Pixels of the cell at `p` are written.
void noteChange(Renderer& renderer, const uint32_t* p) {
    const auto at = static_cast<int>(p - renderer.screen.pixels.data());
    noteChange(renderer, at / rowStride, at % screenWidth / cellWidth, 1);
}

uint32_t* cellPixels(Renderer& renderer, int cellRow, int cellColumn) {
    return renderer.screen.pixels.data() + cellRow * rowStride + cellColumn * cellWidth;
}

void fillCells(Renderer& renderer, int cellRow, int firstColumn, int count, uint32_t colour) {
    if (renderer.filledRows[cellRow] == colour + 1) return; // the whole row has that colour already
    if (count != cellColumns) renderer.filledRows[cellRow] = 0;
    noteChange(renderer, cellRow, firstColumn, count);
    uint32_t* p = cellPixels(renderer, cellRow, firstColumn);
    for (int line = 0; line < cellHeight; ++line)
        std::fill_n(p + line * screenWidth, count * cellWidth, colour);
}

void forgetRow(Renderer& renderer, int row) {
    for (int col = 0; col < textColumns; ++col) renderer.drawnCells[row * textColumns + col].valid = false;
}

void fillCellRow(Renderer& renderer, int cellRow) {
    const uint32_t colour = renderer.palette[renderer.config.marginColour];
    if (renderer.filledRows[cellRow] == colour + 1) return;
    fillCells(renderer, cellRow, 0, cellColumns, colour);
    renderer.filledRows[cellRow] = colour + 1;
    if (cellRow >= 1 && cellRow <= textRows) forgetRow(renderer, cellRow - 1);
}

// Each line byte as 24 screen-pixel masks (all ones where the pixel is lit, three per pixel),
// so that a cell line is one select over 24 words, which compilers vectorise.
struct LineMasks {
    std::array<std::array<uint32_t, 24>, 256> masks{};
    LineMasks() {
        for (int bits = 0; bits < 256; ++bits)
            for (int x = 0; x < 24; ++x) masks[bits][x] = (bits >> (x / 3)) & 1 ? ~0u : 0u;
    }
};
const LineMasks lineMasks;

// 8 x 10 two-colour cell, each pixel three screen pixels wide.
void writeCell40(uint32_t* p, const uint8_t (&lines)[cellHeight], uint32_t fg, uint32_t bg) {
    const uint32_t diff = fg ^ bg;
    for (int line = 0; line < cellHeight; ++line, p += screenWidth) {
        const uint32_t* mask = lineMasks.masks[lines[line]].data();
        for (int x = 0; x < 24; ++x) p[x] = bg ^ (diff & mask[x]);
    }
}

// Source line of screen line 0-9 of the top or bottom half of a double-height character: the
// chip shows lines 0,0,0,1,1,2,2,3,3,4 and 4,5,5,6,6,7,7,8,8,9 (twenty lines one line late).
constexpr int doubleHeightLine(bool bottom, int y) {
    return bottom ? (y + 9) / 2 : std::max(0, (y - 1) / 2);
}

void enlarge(uint8_t (&lines)[cellHeight], int code) {
    if (code == 0) return;
    if ((code & 0x0A) == 0)
        for (uint8_t& line : lines) line = widenTables[0][line];
    if ((code & 0x05) == 0)
        for (uint8_t& line : lines) line = widenTables[1][line];
    if ((code & 0x0C) == 0)
        for (int y = 9; y >= 1; --y) lines[y] = lines[doubleHeightLine(false, y)];
    if ((code & 0x03) == 0)
        for (int y = 0; y <= 8; ++y) lines[y] = lines[doubleHeightLine(true, y)];
}

struct Cell40 {
    const uint8_t* glyphs; // 2048-byte glyph set
    int code;              // 0-127
    int foreground, background;
    bool flash, conceal, negative, underline;
    bool semigraphic;   // a mosaic set: the underline cursor leaves it alone
    bool cursor;        // the main pointer designates this cell
    int sizeCode;       // double-size code
    bool loneRightHalf; // see rightHalf()
    int index;          // text row x 40 + column
};

// Position (district row x 64 + column) of the main pointer, district bits ignored.
int cursorPosition(const Ef9345State& chip) {
    return pointerRow(chip.r[6]) * 64 + (chip.r[7] & 0x3F);
}

// Cursor mode from MAT bits 4-5: whether it shows now, and whether as an underline (else the
// colours complemented).
struct CursorLook {
    bool shown;
    bool underline;
};
CursorLook cursorLook(const Renderer& renderer, const Ef9345State& chip) {
    const int mode = (chip.mat >> 4) & 3;
    return {!(mode & 2) || renderer.cursorPhase, (mode & 1) != 0};
}

// Flash and conceal act on the colours as the negative left them: a hidden negative cell is a
// block of its foreground colour. Flashing negative cells are hidden in the other phase.
bool flashedOff(const Renderer& renderer, const Ef9345State& chip, bool flash, bool negative) {
    return flash && (chip.pat & 0x40) && renderer.characterPhase != negative;
}

// Whether the 40-column cell `index` is on the screen as drawing it from `source` would leave
// it, so that drawing it can be skipped; else `source` is recorded for it. `sameLook`: the row's
// registers and cursor are those it was last drawn with.
bool cellUnchanged(Renderer& renderer, int index, uint32_t source, bool sameLook) {
    uint32_t& drawn = renderer.drawnSources[index];
    if (sameLook && renderer.drawnCells[index].valid && drawn == source) return true;
    drawn = source;
    return false;
}

void drawCell40(Renderer& renderer, const Ef9345State& chip, uint32_t* p, const Cell40& cell) {
    int fg = cell.foreground, bg = cell.background;
    bool underline = cell.underline;
    if (cell.negative) std::swap(fg, bg);
    if (flashedOff(renderer, chip, cell.flash, cell.negative) || (cell.conceal && (chip.pat & 0x08))) fg = bg;
    if (cell.cursor) {
        const CursorLook look = cursorLook(renderer, chip);
        if (look.shown && look.underline) {
            if (!cell.semigraphic) underline = !underline;
        } else if (look.shown) {
            fg = 7 - fg;
            bg = 7 - bg;
        }
    }
    uint8_t lines[cellHeight];
    for (int line = 0; line < cellHeight; ++line) lines[line] = cell.glyphs[glyphOffset(cell.code, line)];
    if (underline) lines[9] = 0xFF;
    enlarge(lines, cell.sizeCode);
    if (cell.loneRightHalf)
        for (uint8_t& line : lines) line &= 0x7F;
    DrawnCell drawn{{}, true, renderer.palette[fg], renderer.palette[bg]};
    std::copy(std::begin(lines), std::end(lines), drawn.lines.begin());
    DrawnCell& last = renderer.drawnCells[cell.index];
    if (drawn == last) return; // the pixels are already there
    last = drawn;
    noteChange(renderer, p);
    writeCell40(p, lines, drawn.foreground, drawn.background);
}

void drawQuadrichrome(Renderer& renderer, const Ef9345State& chip, uint32_t* p, uint8_t ch, uint8_t at,
                      uint8_t co) {
    uint32_t colours[4];
    int filled = 0;
    for (int c = 0; c < 8 && filled < 4; ++c)
        if (co & (1 << c)) colours[filled++] = renderer.palette[c];
    while (filled < 4) colours[filled++] = renderer.palette[7];

    const int district = ((at >> 5) & 1) * 4 + ((at >> 3) & 1) * 2 + ((at >> 4) & 1);
    const uint32_t base = district * 0x800u + (ch & 3u) + ((ch >> 2) & 0x1Fu) * 64;
    const bool doubleHeight = at & 0x02, bottom = at & 0x04;
    for (int line = 0; line < cellHeight; ++line, p += screenWidth) {
        const int glyphLine = doubleHeight ? doubleHeightLine(bottom, line) : line;
        const uint8_t bits = vramAt(chip, base + 4u * glyphLine);
        for (int pair = 0; pair < 4; ++pair) {
            const uint32_t v = colours[(bits >> (2 * pair)) & 3];
            uint32_t* pixels = p + 6 * pair;
            if (std::all_of(pixels, pixels + 6, [v](uint32_t old) { return old == v; })) continue;
            std::fill_n(pixels, 6, v); // not cached like the two-colour cells: compared instead
            noteChange(renderer, pixels);
        }
    }
}

// The service row, bulk rows 1-12 and bulk rows 13-24 are switched on by PAT bits 0, 1 and 2.
bool zoneOn(const Ef9345State& chip, int row) {
    const int zoneBit = row == 0 ? 0x01 : row <= 12 ? 0x02 : 0x04;
    return chip.pat & zoneBit;
}

// With the whole picture in double height (MAT bit 7) PAT bits 1 and 2 switch the halves of the
// screen: bulk rows 1-6 fill the upper half, rows 7-12 the lower one.
bool doubledRowOn(const Ef9345State& chip, int row) {
    return zoneOn(chip, row == 0 ? 0 : 2 * row - 1);
}

// The column of text row `row` that the cursor is on, or -1: the cell's own position, so that
// only the half of a double-width character under the pointer is marked.
int cursorColumn(const Ef9345State& chip, int row) {
    const int position = cursorPosition(chip);
    return (chip.mat & 0x40) && position / 64 == districtRow(chip, row) ? position % 64 : -1;
}

// Double-size codes from the attribute byte: the second plane's in the long code, the first
// plane's in the short code.
int longCodeSizeCode(uint8_t at, int col, const std::array<uint8_t, textColumns>& sizeCodes) {
    if ((at & 0xC0) == 0xC0) return 0; // quadrichrome: never enlarged
    return chooseSizeCode(col, sizeCodes, at & 0x02, at & 0x08);
}
int shortCodeSizeCode(uint8_t at, int col, const std::array<uint8_t, textColumns>& sizeCodes) {
    const bool graphic = at & 0x80;
    return chooseSizeCode(col, sizeCodes, !graphic && (at & 0x10), !graphic && (at & 0x20));
}

// Address of the cell stored at column `col` of text row `row`, whatever the double width shows.
uint32_t storedCell(const Renderer& renderer, const Ef9345State& chip, int row, int col) {
    return renderer.config.pageOrigin + static_cast<uint32_t>(districtRow(chip, row) * 64 + col);
}

// Whether the cell stored at `col` is double width itself, as the data sheet asks of both cells
// of a double-width character.
bool storedDoubleWidth(const Renderer& renderer, const Ef9345State& chip, int row, int col) {
    const uint32_t own = storedCell(renderer, chip, row, col);
    if (renderer.config.layout == Layout::shortCode40) {
        const uint8_t at = vramAt(chip, own);
        return !(at & 0x80) && (at & 0x20);
    }
    const uint8_t at = vramAt(chip, own + 0x800);
    return (at & 0xC0) != 0xC0 && (at & 0x08);
}

// What right half (codes 2, 8, 10) the cell at `col` shows, asked once per cell. Over a cell that
// is not double width itself it is lone: the chip draws its last pixel column one dot wide, the
// dot after it unlit.
enum class RightHalf { none, lone, overDoubleWidth };
RightHalf rightHalf(const Renderer& renderer, const Ef9345State& chip, int row, int col, int sizeCode) {
    if (sizeCode == 0 || (sizeCode & 0x05) != 0) return RightHalf::none;
    return storedDoubleWidth(renderer, chip, row, col) ? RightHalf::overDoubleWidth : RightHalf::lone;
}

// Background of a long-code cell whose third byte is `co`: the right half of a double-width
// character stored over another double-width character takes that one's background.
int rightHalfBackground(const Renderer& renderer, const Ef9345State& chip, int row, int col, int sizeCode,
                        RightHalf half, uint8_t co) {
    if (sizeCode != 10 || half != RightHalf::overDoubleWidth) return co & 7;
    return vramAt(chip, storedCell(renderer, chip, row, col) + 0x1000) & 7;
}

void drawLongCodeRow(Renderer& renderer, const Ef9345State& chip, int row, int cellRow, bool sameLook) {
    const uint32_t origin = renderer.config.pageOrigin;
    const bool mono = renderer.monochromeView;
    const int cursorCol = cursorColumn(chip, row);
    uint32_t* p = cellPixels(renderer, cellRow, 1);
    for (int col = 0; col < textColumns; ++col, p += cellWidth) {
        const int offset = characterOffset(chip, row, col, renderer.sizeCodes);
        const uint8_t ch = vramAt(chip, origin + offset);
        const uint8_t at = vramAt(chip, origin + offset + 0x800);
        const uint8_t co = vramAt(chip, origin + offset + 0x1000);
        const int sizeCode = longCodeSizeCode(at, col, renderer.sizeCodes);
        renderer.sizeCodes[col] = static_cast<uint8_t>(sizeCode);
        if ((at & 0xC0) == 0xC0) {
            drawQuadrichrome(renderer, chip, p, ch, at, co);
            renderer.drawnCells[row * textColumns + col].valid = false;
            continue;
        }
        const bool cursor = col == cursorCol;
        const int index = row * textColumns + col;
        const RightHalf half = rightHalf(renderer, chip, row, col, sizeCode);
        const int background = rightHalfBackground(renderer, chip, row, col, sizeCode, half, co);
        const bool lone = half == RightHalf::lone;
        if (cellUnchanged(renderer, index,
                          ch | at << 8 | (co & 0xF8u) << 16 | static_cast<uint32_t>(background) << 16 |
                              static_cast<uint32_t>(sizeCode) << 24 | (cursor ? 1u << 28 : 0) |
                              (lone ? 1u << 29 : 0),
                          sameLook))
            continue;
        const bool alphanumeric = (at & 0x60) == 0 || (at & 0xC0) == 0x40;
        Cell40 cell{glyphSet(renderer, chip, at >> 4),
                    ch & 0x7F,
                    mono ? 7 : (co >> 4) & 7,
                    mono ? 0 : background,
                    (co & 0x08) != 0,
                    (at & 0x04) != 0,
                    (co & 0x80) != 0,
                    alphanumeric && (at & 0x10),
                    !alphanumeric,
                    cursor,
                    sizeCode,
                    lone,
                    index};
        drawCell40(renderer, chip, p, cell);
    }
}

void drawShortCodeRow(Renderer& renderer, const Ef9345State& chip, int row, int cellRow, bool sameLook) {
    const uint32_t origin = renderer.config.pageOrigin;
    const bool mono = renderer.monochromeView;
    int serialBackground = 0;
    bool serialConceal = false, serialUnderline = false;
    const int cursorCol = cursorColumn(chip, row);
    uint32_t* p = cellPixels(renderer, cellRow, 1);
    for (int col = 0; col < textColumns; ++col, p += cellWidth) {
        const int offset = characterOffset(chip, row, col, renderer.sizeCodes);
        const uint8_t at = vramAt(chip, origin + offset);
        const uint8_t ch = vramAt(chip, origin + offset + 0x800);
        const bool graphic = at & 0x80;
        int set = ((ch & 0x80) ? 8 : 0) + (graphic ? 2 : 0);
        int code = ch & 0x7F;
        const int sizeCode = shortCodeSizeCode(at, col, renderer.sizeCodes);
        renderer.sizeCodes[col] = static_cast<uint8_t>(sizeCode);
        bool semigraphic = graphic;
        if ((ch & 0xE0) == 0x80) {
            // Delimiter: a solid block that sets the serial attributes for the rest of the row.
            set = 0;
            code = 0x7F;
            semigraphic = false;
            if (col == 0) serialBackground = 0;
            serialConceal = ch & 0x01;
            serialUnderline = ch & 0x04; // bit 1 is inlay: no visible effect
        } else if (col == 0) {
            serialBackground = 0;
            serialConceal = serialUnderline = false;
        }
        int fg = at & 7;
        bool negative = false;
        if (graphic)
            serialBackground = (at >> 4) & 7;
        else
            negative = at & 0x40;
        int bg = serialBackground;
        if (mono) fg = 7, bg = 0;
        const bool cursor = col == cursorCol;
        const int index = row * textColumns + col;
        const bool lone = rightHalf(renderer, chip, row, col, sizeCode) == RightHalf::lone;
        if (cellUnchanged(renderer, index,
                          at | ch << 8 | static_cast<uint32_t>(sizeCode) << 16 | (cursor ? 1u << 20 : 0) |
                              static_cast<uint32_t>(serialBackground) << 21 | (serialConceal ? 1u << 24 : 0) |
                              (serialUnderline ? 1u << 25 : 0) | (lone ? 1u << 26 : 0),
                          sameLook))
            continue;
        Cell40 cell{glyphSet(renderer, chip, set),
                    code,
                    fg,
                    bg,
                    (at & 0x08) != 0,
                    serialConceal,
                    negative,
                    serialUnderline,
                    semigraphic,
                    cursor,
                    sizeCode,
                    lone,
                    index};
        drawCell40(renderer, chip, p, cell);
    }
}

// One 80-column character: 6 x 10 pixels, each two screen pixels wide.
void drawCharacter80(Renderer& renderer, const Ef9345State& chip, uint32_t* p, uint8_t c, int a,
                     bool cursor) {
    noteChange(renderer, p);
    int colour0 = renderer.config.marginColour;
    int colour1 = (a & 1) ? (chip.dor >> 4) & 7 : chip.dor & 7;
    const bool mosaic = c & 0x80;
    const CursorLook look = cursorLook(renderer, chip);
    const bool complemented = cursor && look.shown && !look.underline;
    const bool cursorUnderline = cursor && look.shown && look.underline;
    if (mosaic) {
        // Mosaic of 2 x 5 blocks of 3 pixels by 2 lines: blocks 1-7 from the code, 8-10 from a.
        // The underline cursor lights the last line, over the blocks.
        if (complemented) colour0 = 7 - colour0, colour1 = 7 - colour1;
        const unsigned blocks = (c & 0x7Fu) | (static_cast<unsigned>(a & 0x0E) << 6);
        const uint32_t on = renderer.palette[colour1], off = renderer.palette[colour0];
        for (int line = 0; line < cellHeight; ++line, p += screenWidth) {
            const int block = (line / 2) * 2;
            const bool underline = line == cellHeight - 1 && cursorUnderline;
            std::fill_n(p, 6, underline || (blocks >> block) & 1 ? on : off);
            std::fill_n(p + 6, 6, underline || (blocks >> (block + 1)) & 1 ? on : off);
        }
        return;
    }
    const bool negative = a & 0x08;
    int lit = colour1, unlit = colour0;
    if (negative) std::swap(lit, unlit);
    if (flashedOff(renderer, chip, a & 0x04, negative)) lit = unlit;
    if (complemented) lit = 7 - lit, unlit = 7 - unlit;
    const bool underline = ((a & 0x02) != 0) != cursorUnderline;
    const uint32_t litPixel = renderer.palette[lit], unlitPixel = renderer.palette[unlit];
    const uint8_t* glyphs = chip.characterRom.data();
    for (int line = 0; line < cellHeight; ++line, p += screenWidth) {
        const unsigned bits = (line == 9 && underline) ? 0xFFu : glyphs[glyphOffset(c & 0x7F, line)];
        for (int x = 0; x < 6; ++x) {
            const uint32_t v = (bits >> x) & 1 ? litPixel : unlitPixel;
            p[2 * x] = v;
            p[2 * x + 1] = v;
        }
    }
}

void drawColumns80Row(Renderer& renderer, const Ef9345State& chip, int row, int cellRow) {
    forgetRow(renderer, row);
    const uint32_t origin = renderer.config.pageOrigin + districtRow(chip, row) * 64u;
    // The cursor marks the character of the pair that R7 bit 7 selects.
    const bool secondOfPair = chip.r[7] & 0x80;
    const int cursorCol = cursorColumn(chip, row);
    uint32_t* p = cellPixels(renderer, cellRow, 1);
    for (int col = 0; col < textColumns; ++col, p += cellWidth) {
        const uint32_t address = origin + col;
        const uint8_t attributes = vramAt(chip, address + 0x1000);
        const bool cursor = col == cursorCol;
        drawCharacter80(renderer, chip, p, vramAt(chip, address), attributes >> 4, cursor && !secondOfPair);
        drawCharacter80(renderer, chip, p + cellWidth / 2, vramAt(chip, address + 0x800), attributes & 0x0F,
                        cursor && secondOfPair);
    }
}

// Draws text row `row` into cell row `cellRow` (`sameLook`: see cellUnchanged).
void drawTextRow(Renderer& renderer, const Ef9345State& chip, int row, int cellRow, bool sameLook = false) {
    renderer.filledRows[cellRow] = 0;
    switch (renderer.config.layout) {
    case Layout::longCode40: drawLongCodeRow(renderer, chip, row, cellRow, sameLook); break;
    case Layout::shortCode40: drawShortCodeRow(renderer, chip, row, cellRow, sameLook); break;
    case Layout::columns80: drawColumns80Row(renderer, chip, row, cellRow); break;
    }
}

// Text row `row` into cell row `cellRow`, or into it and the next one with each line repeated
// (the whole picture in double height); a row switched off shows the margin colour.
void showTextRow(Renderer& renderer, const Ef9345State& chip, int row, int cellRow, bool doubled,
                 bool sameLook) {
    if (doubled ? !doubledRowOn(chip, row) : !zoneOn(chip, row)) {
        if (renderer.config.layout != Layout::columns80)
            passSizeCodes(renderer, chip, row, renderer.sizeCodes);
        fillCellRow(renderer, cellRow);
        if (doubled) fillCellRow(renderer, cellRow + 1);
        return;
    }
    if (!doubled) {
        drawTextRow(renderer, chip, row, cellRow, sameLook);
        return;
    }
    // The cell cache knows cells at their usual places only: forget what the stretch covers.
    forgetRow(renderer, row);
    drawTextRow(renderer, chip, row, cellRow);
    uint32_t* top = renderer.screen.pixels.data() + cellRow * rowStride;
    noteChange(renderer, cellRow);
    noteChange(renderer, cellRow + 1);
    for (int line = 2 * cellHeight - 1; line > 0; --line)
        std::copy_n(top + (line / 2) * screenWidth, screenWidth, top + line * screenWidth);
    forgetRow(renderer, row);
    forgetRow(renderer, cellRow - 1);
    forgetRow(renderer, cellRow);
    renderer.filledRows[cellRow] = renderer.filledRows[cellRow + 1] = 0;
}

// Offset in video RAM of the glyph set a cell takes from there, or noVramSet: in the long code
// the user sets 8-11 and the quadrichrome sets (second byte 0x80-0xFF), in the short code the
// user sets (code byte bit 7) but for the delimiters, which show a ROM block.
constexpr uint32_t noVramSet = ~0u;
uint32_t longCodeVramSet(const Renderer& renderer, uint8_t at) {
    if (!(at & 0x80)) return noVramSet;
    if ((at & 0xC0) == 0xC0) // the district of a quadrichrome cell
        return (((at >> 5) & 1) * 4u + ((at >> 3) & 1) * 2u + ((at >> 4) & 1)) * 0x800u;
    return renderer.config.userSetOffset[(at >> 4) & 3];
}
uint32_t shortCodeVramSet(const Renderer& renderer, uint8_t at, uint8_t ch) {
    if (!(ch & 0x80) || (ch & 0xE0) == 0x80) return noVramSet;
    return renderer.config.userSetOffset[(at & 0x80) ? 2 : 0];
}

// What text row `row` is drawn from, as RowInputs.
RowInputs rowInputs(const Renderer& renderer, const Ef9345State& chip, int row) {
    RowInputs inputs;
    const uint32_t window = renderer.config.pageOrigin + static_cast<uint32_t>(districtRow(chip, row)) * 64;
    for (uint32_t plane = 0; plane < 3; ++plane) // each window is 64 aligned bytes: it never wraps
        std::copy_n(chip.vram.begin() + vramIndex(window + plane * 0x800), 64,
                    inputs.vram.begin() + plane * 64);
    inputs.sizeCodes = renderer.sizeCodes;
    const bool flashOn = chip.pat & 0x40;
    inputs.registers = {chip.tgs,
                        static_cast<uint8_t>(chip.mat & 0x8F),
                        chip.pat,
                        chip.dor,
                        chip.ror,
                        static_cast<uint8_t>(flashOn && renderer.characterPhase),
                        static_cast<uint8_t>(renderer.monochromeView)};
    if (cursorColumn(chip, row) >= 0)
        inputs.cursor = cursorPosition(chip) | (chip.mat & 0x30) << 8 | (renderer.cursorPhase ? 0x10000 : 0) |
                        (chip.r[7] & 0x80) << 10;
    // The glyph lines the row's cells take from video RAM (user sets, quadrichrome cells), in
    // column order: every stored cell's, so that those of double-width characters are in too.
    // Both codes pick them by bit 7 of the second plane: most rows have none.
    uint8_t secondPlane = 0;
    for (int col = 0; col < textColumns; ++col) secondPlane |= inputs.vram[64 + col];
    if (renderer.config.layout != Layout::columns80 && (secondPlane & 0x80)) {
        const bool shortCode = renderer.config.layout == Layout::shortCode40;
        for (int col = 0; col < textColumns; ++col) {
            const uint8_t first = inputs.vram[col], second = inputs.vram[64 + col];
            const uint32_t set =
                shortCode ? shortCodeVramSet(renderer, first, second) : longCodeVramSet(renderer, second);
            if (set == noVramSet) continue;
            std::fill(inputs.glyphs.begin() + inputs.glyphEnd, inputs.glyphs.begin() + col * cellHeight, 0);
            const int code = (shortCode ? second : first) & 0x7F;
            for (int line = 0; line < cellHeight; ++line)
                inputs.glyphs[col * cellHeight + line] = vramAt(chip, set + glyphOffset(code, line));
            inputs.glyphEnd = static_cast<uint16_t>((col + 1) * cellHeight);
        }
    }
    inputs.valid = true;
    return inputs;
}

// The text row of band `band`, skipped when nothing it is drawn from changed.
void showBandRow(Renderer& renderer, const Ef9345State& chip, int band, int row, int cellRow, bool doubled) {
    const RowInputs inputs = rowInputs(renderer, chip, row);
    RowInputs& drawn = renderer.drawnRows[band];
    if (inputs.valid && inputs == drawn) {
        renderer.sizeCodes = renderer.sizeCodesAfter[band];
        return;
    }
    // Only some cells changed: the others are skipped one by one (not when a glyph in video RAM
    // changed: cells are known by their bytes only).
    const bool sameLook = inputs.valid && drawn.valid && inputs.registers == drawn.registers &&
                          inputs.cursor == drawn.cursor && inputs.sameGlyphs(drawn);
    showTextRow(renderer, chip, row, cellRow, doubled, sameLook);
    drawn = inputs;
    renderer.sizeCodesAfter[band] = renderer.sizeCodes;
}

void forgetDrawnRows(Renderer& renderer) {
    for (RowInputs& row : renderer.drawnRows) row.valid = false;
}

// The margin cells at both ends of a cell row.
void fillSides(Renderer& renderer, int cellRow) {
    const uint32_t margin = renderer.palette[renderer.config.marginColour];
    if (renderer.filledSides[cellRow] == margin + 1) return;
    fillCells(renderer, cellRow, 0, 1, margin);
    fillCells(renderer, cellRow, cellColumns - 1, 1, margin);
    renderer.filledSides[cellRow] = margin + 1;
}

} // namespace

int districtRow(const Ef9345State& chip, int row) {
    return row == 0 ? (chip.tgs >> 5) & 1 : row + (chip.ror & 0x1F) - 1;
}

const uint8_t* glyphSet(const Renderer& renderer, const Ef9345State& chip, int set) {
    if (set < 4) return chip.characterRom.data() + set * glyphSetSize;
    if (set < 8) return renderer.accentedSets.data() + (set - 4) * glyphSetSize;
    // Each user set starts on a 2 KB boundary inside video RAM, so the whole set is in bounds.
    return chip.vram.data() + vramIndex(renderer.config.userSetOffset[(set - 8) & 3]);
}

int characterOffset(const Ef9345State& chip, int row, int col,
                    const std::array<uint8_t, textColumns>& sizeCodes) {
    int column = col;
    if (!(chip.tgs & 0x80) && col > 0) {
        const int left = sizeCodes[col - 1];
        if (left == 1 || left == 4 || left == 5) column = col - 1;
    }
    return districtRow(chip, row) * 64 + column;
}

int cellSizeCode(const Renderer& renderer, const Ef9345State& chip, int offset, int col,
                 const std::array<uint8_t, textColumns>& sizeCodes) {
    const uint32_t origin = renderer.config.pageOrigin;
    if (renderer.config.layout == Layout::shortCode40)
        return shortCodeSizeCode(vramAt(chip, origin + offset), col, sizeCodes);
    return longCodeSizeCode(vramAt(chip, origin + offset + 0x800), col, sizeCodes);
}

void passSizeCodes(const Renderer& renderer, const Ef9345State& chip, int row,
                   std::array<uint8_t, textColumns>& sizeCodes) {
    for (int col = 0; col < textColumns; ++col) {
        const int offset = characterOffset(chip, row, col, sizeCodes);
        sizeCodes[col] = static_cast<uint8_t>(cellSizeCode(renderer, chip, offset, col, sizeCodes));
    }
}

bool rowDisplayed(const Ef9345State& chip, int row) {
    if (chip.mat & 0x80) return row <= 12 && doubledRowOn(chip, row);
    return zoneOn(chip, row);
}

void countFlashFrame(Renderer& renderer) {
    if (++renderer.flashFrames < flashStepFrames) return;
    renderer.flashFrames = 0;
    renderer.cursorPhase = !renderer.cursorPhase;
    // As on the chip, a flashing character changes when the cursor comes on.
    if (renderer.cursorPhase) renderer.characterPhase = !renderer.characterPhase;
}

int chooseSizeCode(int col, const std::array<uint8_t, textColumns>& sizeCodes, bool doubleHeight,
                   bool doubleWidth) {
    if (col > 0 && sizeCodes[col - 1] == 1) return 2;
    if (col > 0 && sizeCodes[col - 1] == 5) return 10;
    switch (sizeCodes[col]) {
    case 1: return 4;
    case 2: return 8;
    case 3: return 12;
    default: break;
    }
    if (doubleHeight && doubleWidth) return 1;
    if (doubleHeight) return 3;
    if (doubleWidth) return 5;
    return 0;
}

void configureDisplay(Renderer& renderer, const Ef9345State& chip) {
    DisplayConfig& config = renderer.config;
    const int mode = ((chip.pat & 0x80) ? 4 : 0) + (chip.tgs >> 6);
    switch (mode) {
    case 0:
        config.layout = Layout::longCode40;
        config.pixelRepeat = 3;
        break;
    case 4:
        config.layout = Layout::shortCode40;
        config.pixelRepeat = 3;
        break;
    case 3:
        config.layout = Layout::columns80;
        config.pixelRepeat = 2;
        break;
    default: break; // not implemented: the previous layout stays
    }
    config.marginColour = chip.mat & 7;
    const uint16_t userSet = static_cast<uint16_t>((chip.dor & 7) * 0x800);
    const uint16_t quadSet = static_cast<uint16_t>(((chip.dor >> 4) & 3) * 0x1000);
    config.userSetOffset = {userSet, userSet, quadSet, static_cast<uint16_t>(quadSet + 0x800)};
    config.pageOrigin = ((chip.ror & 0x20) ? 0x2000u : 0) + ((chip.ror & 0x40) ? 0x1000u : 0) +
                        ((chip.ror & 0x80) ? 0x4000u : 0);
}

void buildCharacterSets(Renderer& renderer, const Ef9345State& chip) {
    constexpr int lowercase = 0x600, copySize = 0x200;
    forgetDrawnRows(renderer);
    for (int copy = 0; copy < 16; ++copy)
        std::copy_n(chip.characterRom.begin() + lowercase, copySize,
                    renderer.accentedSets.begin() + copy * copySize);
    for (const AccentCopy& accent : accentCopies)
        for (int copy : accent.copies)
            for (int glyph = 0; glyph < 32; ++glyph)
                for (const Mark& mark : accent.marks)
                    renderer.accentedSets[copy * copySize + glyphOffset(glyph, mark.line)] |= mark.mask;
}

void buildPalette(Renderer& renderer) {
    for (int i = 0; i < 16; ++i)
        renderer.palette[i] =
            ((i & 1) ? 0xFF0000u : 0) | ((i & 2) ? 0x00FF00u : 0) | ((i & 4) ? 0x0000FFu : 0);
}

void renderBand(Renderer& renderer, Ef9345State& chip, int band) {
    chip.displayActive = band != 25;
    if (band == 25) countFlashFrame(renderer);
    if (band > 24 || band < 0) return;
    chip.busyCycles = 416;
    if (renderer.drawnPalette != renderer.palette) {
        forgetDrawnRows(renderer);
        renderer.drawnPalette = renderer.palette;
    }
    fillSides(renderer, band + 1);
    if (band == 0) {
        renderer.sizeCodes.fill(0);
        fillCellRow(renderer, 0);
        showBandRow(renderer, chip, 0, 0, 1, false);
    } else if (!(chip.mat & 0x80)) {
        showBandRow(renderer, chip, band, band, band + 1, false);
    } else if (band % 2 == 1) {
        // The whole picture in double height: the service row as usual, then bulk rows 1-12
        // over two cell rows each, drawn at the band of their upper half. The band below draws
        // nothing, and what it drew before is gone.
        showBandRow(renderer, chip, band, (band + 1) / 2, band + 1, true);
        if (band < 24) renderer.drawnRows[band + 1].valid = false;
    } else {
        renderer.drawnRows[band].valid = false;
    }
    if (band == 24) fillCellRow(renderer, 26);
}

void forgetDrawnCells(Renderer& renderer) {
    for (DrawnCell& cell : renderer.drawnCells) cell.valid = false;
    renderer.filledRows.fill(0);
    renderer.filledSides.fill(0);
    forgetDrawnRows(renderer);
    ++renderer.screen.changes; // whoever forgets may have drawn into the picture, anywhere
    renderer.screen.changedCells = ScreenBuffer::filledMarks();
}

void redrawScreen(Renderer& renderer, Ef9345State& chip) {
    forgetDrawnCells(renderer);
    for (int band = 0; band <= 24; ++band) renderBand(renderer, chip, band);
}

} // namespace korvex
