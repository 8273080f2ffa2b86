// EF9345 display rendering: the picture drawn from the chip's state into the screen buffer.
//
// Emulated: the three character code layouts the VG5000 uses (40 columns long code, 40 columns
// short code with serial attributes, 80 columns), ROM, accented and user-defined character sets,
// quadrichrome cells, double width and height, flash (cursor and characters at their two rates),
// conceal, negative, underline, the four cursor modes, the margin, the three display zones
// (service row, bulk rows 1-12 and 13-24) and the double height of the whole picture (MAT bit 7).
// Not emulated: the other TGS modes (they keep the previous layout), inlay, interlace and the
// real raster timing: the run loop calls renderBand once per text row (31 bands per frame).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "chips/ef9345.h"
#include "formats/picture.h"

namespace korvex {

using Palette = std::array<uint32_t, 16>;

enum class Layout : uint8_t { longCode40, shortCode40, columns80 };

struct DisplayConfig {
    Layout layout = Layout::longCode40;
    int pixelRepeat = 3; // screen pixels per character pixel: 3 in 40 columns, 2 in 80
    uint8_t marginColour = 0;
    std::array<uint16_t, 4> userSetOffset{}; // vram offsets of glyph sets 8-11, from DOR
    uint32_t pageOrigin = 0;                 // from ROR bits 5-7; may exceed 16 KB, reads wrap
};

inline constexpr int textColumns = 40;
inline constexpr int textRows = 25; // service row and 24 bulk rows
inline constexpr int glyphSetSize = 2048;
inline constexpr int flashStepFrames = 25;

// What a text row was last drawn from; a band whose row has the same inputs draws nothing and
// looks at none of its cells. Video RAM is taken as the row's 64-byte window in each of the
// three planes and the glyph lines its cells take from video RAM (user sets, quadrichrome).
struct RowInputs {
    std::array<uint8_t, 3 * 64> vram{};
    std::array<uint8_t, textColumns> sizeCodes{}; // double-size codes coming from the row above
    // TGS, MAT without the cursor bits, PAT, DOR, ROR, the character flash phase while flash is
    // on, the monochrome view.
    std::array<uint8_t, 7> registers{};
    int32_t cursor = -1; // position, mode and phase of the cursor when it is on this row
    bool valid = false;
    uint16_t glyphEnd = 0;
    // Per stored cell, zero where in ROM; only the bytes up to the last cell that has some are
    // set (and compared), so that a row without any costs nothing.
    std::array<uint8_t, textColumns * 10> glyphs;
    bool sameGlyphs(const RowInputs& other) const {
        return glyphEnd == other.glyphEnd &&
               std::equal(glyphs.begin(), glyphs.begin() + glyphEnd, other.glyphs.begin());
    }
    bool operator==(const RowInputs& other) const {
        return vram == other.vram && sizeCodes == other.sizeCodes && registers == other.registers &&
               cursor == other.cursor && valid == other.valid && sameGlyphs(other);
    }
};

// What a two-colour 40-column cell last drew: a cell drawn again with the same key is skipped.
struct DrawnCell {
    std::array<uint8_t, 10> lines{};
    bool valid = false;
    uint32_t foreground = 0, background = 0;
    bool operator==(const DrawnCell&) const = default;
};

struct Renderer {
    ScreenBuffer screen;
    Palette palette{};
    DisplayConfig config;
    std::array<uint8_t, textColumns> sizeCodes{}; // double-size code of the row above, per column
    // The chip's flash divider, counted at each vertical blanking: the cursor phase changes every
    // `flashStepFrames` frames (about 1 Hz), the character phase at every second change of it.
    int32_t flashFrames = 0;
    bool cursorPhase = false;    // the flashing cursor is shown while true
    bool characterPhase = false; // flashing characters are hidden while true (negative ones while false)
    bool monochromeView = false; // F1 held: 40-column text white on black
    std::array<uint8_t, characterRomSize> accentedSets{};       // glyph sets 4-7, from the chip's ROM
    std::array<DrawnCell, textRows * textColumns> drawnCells{}; // per text cell
    // Per text cell: its bytes, size code and cursor as it was last drawn from, packed; what a
    // valid cell of a row drawn again with the same registers and cursor is skipped by.
    std::array<uint32_t, textRows * textColumns> drawnSources{};
    // Per cell row: 1 + the colour the whole row was last filled with, 0 when not known to be
    // uniform; a row filled again with the same colour (a blank screen, the borders) is skipped.
    std::array<uint32_t, ScreenBuffer::height / ScreenBuffer::cellHeight> filledRows{};
    // Per band 0-24: the inputs of the row it last drew and the double-size codes it left.
    std::array<RowInputs, textRows> drawnRows{};
    std::array<std::array<uint8_t, textColumns>, textRows> sizeCodesAfter{};
    // Per cell row: 1 + the colour of its two side cells, 0 when not known.
    std::array<uint32_t, ScreenBuffer::height / ScreenBuffer::cellHeight> filledSides{};
    Palette drawnPalette{}; // the palette the rows were drawn with
};

// Glyph line byte offset of code c (0-127), line 0-9, within a 2048-byte set.
constexpr int glyphOffset(int code, int line) {
    return (code & 3) + (code >> 2) * 64 + 4 * line;
}

void configureDisplay(Renderer& renderer, const Ef9345State& chip);
// The accented sets 4-7, from the lowercase of the chip's ROM.
void buildCharacterSets(Renderer& renderer, const Ef9345State& chip);
void buildPalette(Renderer& renderer);
// Band 0-30: 0-24 draw a text row, 25-30 are the vertical blanking. The double-size state
// starts afresh at band 0; band 25 counts the frame for the flash.
void renderBand(Renderer& renderer, Ef9345State& chip, int band);
// Bands 0-24 at once (debugger, after a snapshot restore); every cell is drawn afresh.
void redrawScreen(Renderer& renderer, Ef9345State& chip);
// Makes the next bands draw every cell, for code that wrote into `screen` itself.
void forgetDrawnCells(Renderer& renderer);

// The 2048 bytes of glyph set 0-11 (sets 8-11 lie in video RAM).
const uint8_t* glyphSet(const Renderer& renderer, const Ef9345State& chip, int set);

// Whether text row 0-24 is on the picture: its zone is switched on (PAT bit 0 for the service
// row, bit 1 for rows 1-12, bit 2 for rows 13-24); with the whole picture in double height
// (MAT bit 7) only rows 0-12 are, bits 1 and 2 switching the screen's halves (rows 1-6, 7-12).
bool rowDisplayed(const Ef9345State& chip, int row);
// The frame divider step of the flash, at each vertical blanking.
void countFlashFrame(Renderer& renderer);

// The row of the 64-byte district that text row `row` shows (the service row: TGS bit 5; the
// bulk: scrolled by ROR).
int districtRow(const Ef9345State& chip, int row);
// Offset (district row x 64 + column) of the character shown at text row `row`, column `col`
// in the 40-column layouts, given the size codes already chosen for this row left of `col`.
int characterOffset(const Ef9345State& chip, int row, int col,
                    const std::array<uint8_t, textColumns>& sizeCodes);
// Double-size code of the 40-column cell at `col` whose character lies at `offset`.
int cellSizeCode(const Renderer& renderer, const Ef9345State& chip, int offset, int col,
                 const std::array<uint8_t, textColumns>& sizeCodes);
// Passes the double-size state through a 40-column row that is not drawn (its zone is off).
void passSizeCodes(const Renderer& renderer, const Ef9345State& chip, int row,
                   std::array<uint8_t, textColumns>& sizeCodes);
// Double-size code of a cell from the code above, the left neighbour's and its own attribute.
int chooseSizeCode(int col, const std::array<uint8_t, textColumns>& sizeCodes, bool doubleHeight,
                   bool doubleWidth);

} // namespace korvex
