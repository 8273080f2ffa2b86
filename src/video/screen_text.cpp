#include "video/screen_text.h"

#include <algorithm>
#include <bit>

namespace korvex {

namespace {

// Accent by glyph set 4-7 and quarter of the code range (code >> 5); 0 = plain letter.
enum Accent { plain, circumflex, acute, grave, dotAbove, diaeresis, cedilla };
constexpr Accent accentOf[4][4] = {
    {plain, circumflex, acute, grave},
    {plain, circumflex, acute, grave},
    {plain, dotAbove, diaeresis, cedilla},
    {plain, dotAbove, diaeresis, cedilla},
};

// Precomposed letters where they exist; otherwise the letter and a combining mark.
struct Composed {
    char letter;
    Accent accent;
    const char* utf8;
};
constexpr Composed composed[] = {
    {'a', circumflex, "\u00e2"}, {'e', circumflex, "\u00ea"}, {'i', circumflex, "\u00ee"},
    {'o', circumflex, "\u00f4"}, {'u', circumflex, "\u00fb"}, {'a', acute, "\u00e1"},
    {'e', acute, "\u00e9"},      {'i', acute, "\u00ed"},      {'o', acute, "\u00f3"},
    {'u', acute, "\u00fa"},      {'a', grave, "\u00e0"},      {'e', grave, "\u00e8"},
    {'i', grave, "\u00ec"},      {'o', grave, "\u00f2"},      {'u', grave, "\u00f9"},
    {'a', diaeresis, "\u00e4"},  {'e', diaeresis, "\u00eb"},  {'i', diaeresis, "\u00ef"},
    {'o', diaeresis, "\u00f6"},  {'u', diaeresis, "\u00fc"},  {'y', diaeresis, "\u00ff"},
    {'c', cedilla, "\u00e7"},    {'e', dotAbove, "\u0117"},   {'z', dotAbove, "\u017c"},
    {'i', dotAbove, "i"},
};
constexpr const char* combining[] = {"", "\u0302", "\u0301", "\u0300", "\u0307", "\u0308", "\u0327"};

std::string compose(char letter, Accent accent) {
    for (const Composed& c : composed)
        if (c.letter == letter && c.accent == accent) return c.utf8;
    return std::string(1, letter) + combining[accent];
}

// The mark drawn over a letter (its lines 0-2, bit x = pixel x from the left), by its shape:
// two strokes side by side a diaeresis; one pixel a dot; one flat stroke or a peak a circumflex
// (the chip's own accented sets draw it as a bar); a stroke leaning right an acute, left a grave.
Accent markAbove(const uint8_t (&mark)[3]) {
    const unsigned columns = mark[0] | mark[1] | mark[2];
    const unsigned starts = columns & ~(columns << 1); // the first pixel of each run
    if (std::popcount(starts) > 1) return diaeresis;
    int top = 0, bottom = 2;
    while (!mark[top]) ++top;
    while (!mark[bottom]) --bottom;
    // Twice the middle of a line's pixels.
    auto middle = [](unsigned bits) { return std::countr_zero(bits) + 31 - std::countl_zero(bits); };
    if (top == bottom) return std::popcount(mark[top]) == 1 ? dotAbove : circumflex;
    const int upper = middle(mark[top]), lower = middle(mark[bottom]);
    if (upper > lower) return acute;
    if (upper < lower) return grave;
    return std::popcount(mark[top]) < std::popcount(mark[bottom]) ? circumflex : plain;
}

int pixelCount(const uint8_t* lines, int first, int last) {
    int count = 0;
    for (int y = first; y <= last; ++y) count += std::popcount(lines[y]);
    return count;
}

// An accented letter of a ROM set (codes 0x00-0x1F; the BASIC stores é as 0x12), read from the
// glyph itself so that any character ROM reads as it draws: a lowercase letter of the same set
// with its lines 3-9 unchanged and a mark in lines 0-2 in place of its own (nothing, or the dot
// of i and j), or with lines 0-7 unchanged and a cedilla in lines 8-9. Empty for anything else.
std::string readAccentedLetter(const uint8_t* set, int code) {
    uint8_t glyph[10], letter[10];
    for (int y = 0; y < 10; ++y) glyph[y] = set[glyphOffset(code, y)];
    char best = 0;
    int bestDot = 3;
    for (char c = 'a'; c <= 'z'; ++c) {
        for (int y = 0; y < 10; ++y) letter[y] = set[glyphOffset(c, y)];
        if (std::equal(glyph, glyph + 8, letter) && !(letter[8] | letter[9]) && (glyph[8] | glyph[9]))
            return compose(c, cedilla);
        const int dot = pixelCount(letter, 0, 2);
        if (std::equal(glyph + 3, glyph + 10, letter + 3) && !std::equal(glyph, glyph + 3, letter) &&
            (glyph[0] | glyph[1] | glyph[2]) && dot < bestDot) {
            best = c;
            bestDot = dot;
        }
    }
    if (!best) return {};
    const uint8_t mark[3] = {glyph[0], glyph[1], glyph[2]};
    const Accent accent = markAbove(mark);
    return accent == plain ? std::string(1, best) : compose(best, accent);
}

// What codes 0x00-0x1F of ROM sets 0 and 1 show as text, or empty.
using RomAccents = std::array<std::string, 64>;

RomAccents readRomAccents(const Renderer& renderer) {
    RomAccents accents;
    for (int set = 0; set < 2; ++set)
        for (int code = 0; code < 0x20; ++code)
            accents[set * 32 + code] =
                readAccentedLetter(renderer.characterRom.data() + set * glyphSetSize, code);
    return accents;
}

void appendRomCharacter(std::string& line, const RomAccents& accents, int set, int code) {
    if (code < 0x20 && !accents[set * 32 + code].empty())
        line += accents[set * 32 + code];
    else
        line += (code >= 0x20 && code < 0x7F) ? static_cast<char>(code) : ' ';
}

void appendAccented(std::string& line, int set, int code) {
    const char letter = static_cast<char>(0x60 + (code & 0x1F));
    const Accent accent = accentOf[set - 4][code >> 5];
    if (accent == plain) {
        line += letter == 0x7F ? ' ' : letter;
        return;
    }
    line += letter >= 'a' && letter <= 'z' ? compose(letter, accent) : std::string(" ");
}

void appendGlyph(std::string& line, const RomAccents& accents, int set, int code) {
    if (set <= 1)
        appendRomCharacter(line, accents, set, code);
    else if (set >= 4 && set <= 7)
        appendAccented(line, set, code);
    else
        line += ' ';
}

std::string rowText40(const Renderer& renderer, const Ef9345State& chip, const RomAccents& accents, int row,
                      std::array<uint8_t, textColumns>& sizeCodes) {
    const uint32_t origin = renderer.config.pageOrigin;
    const bool shortCode = renderer.config.layout == Layout::shortCode40;
    bool serialConceal = false;
    std::string line;
    for (int col = 0; col < textColumns; ++col) {
        const int offset = characterOffset(chip, row, col, sizeCodes);
        const bool rightHalf = offset % 64 != col;
        const uint8_t first = vramAt(chip, origin + offset);
        const uint8_t second = vramAt(chip, origin + offset + 0x800);
        sizeCodes[col] = static_cast<uint8_t>(cellSizeCode(renderer, chip, offset, col, sizeCodes));
        int set = 0, code = 0;
        bool conceal = false;
        if (shortCode) {
            const uint8_t at = first, ch = second;
            const bool graphic = at & 0x80;
            if ((ch & 0xE0) == 0x80) {
                serialConceal = ch & 0x01;
                line += ' '; // a delimiter shows a solid block
                continue;
            }
            if (col == 0) serialConceal = false;
            set = ((ch & 0x80) ? 8 : 0) + (graphic ? 2 : 0);
            code = ch & 0x7F;
            conceal = serialConceal;
        } else {
            const uint8_t ch = first, at = second;
            if ((at & 0xC0) == 0xC0) {
                line += ' ';
                continue;
            }
            set = at >> 4;
            code = ch & 0x7F;
            conceal = at & 0x04;
        }
        if (rightHalf || (conceal && (chip.pat & 0x08)))
            line += ' ';
        else
            appendGlyph(line, accents, set, code);
    }
    return line;
}

std::string rowText80(const Renderer& renderer, const Ef9345State& chip, const RomAccents& accents, int row) {
    const int districtRow = row == 0 ? (chip.tgs >> 5) & 1 : row + (chip.ror & 0x1F) - 1;
    const uint32_t origin = renderer.config.pageOrigin + districtRow * 64u;
    std::string line;
    for (int col = 0; col < textColumns; ++col) {
        for (uint32_t half : {0u, 0x800u}) {
            const uint8_t c = vramAt(chip, origin + col + half);
            if (c & 0x80)
                line += ' ';
            else
                appendRomCharacter(line, accents, 0, c);
        }
    }
    return line;
}

} // namespace

std::vector<std::string> screenText(const Renderer& renderer, const Ef9345State& chip) {
    std::vector<std::string> rows;
    std::array<uint8_t, textColumns> sizeCodes{};
    const bool columns80 = renderer.config.layout == Layout::columns80;
    const RomAccents accents = readRomAccents(renderer);
    for (int row = 0; row < textRows; ++row) {
        std::string line;
        if (rowDisplayed(chip, row))
            line = columns80 ? rowText80(renderer, chip, accents, row)
                             : rowText40(renderer, chip, accents, row, sizeCodes);
        else if (!columns80)
            passSizeCodes(renderer, chip, row, sizeCodes);
        line.erase(line.find_last_not_of(' ') + 1);
        rows.push_back(std::move(line));
    }
    return rows;
}

} // namespace korvex
