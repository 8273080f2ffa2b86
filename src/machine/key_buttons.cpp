#include "machine/key_buttons.h"

#include <cstdio>

#include "machine/key_characters.h"
#include "machine/machine.h"

namespace korvex {

namespace {

constexpr int keyHeight = 13;
constexpr int keyWidth = 17;
constexpr int shiftLeftKey = 58;
constexpr int shiftRightKey = 60;

constexpr KeyPlace at(int key, int x, int y, int width = keyWidth) {
    return {key, x, y, width, keyHeight};
}

// The graphic keyboard, row by row as on the machine.
// clang-format off
constexpr std::array<KeyPlace, buttonKeyCount> graphicPlaces{{
    at(0, 20, 16, 46), at(1, 78, 16),   at(2, 107, 16),  at(3, 136, 16),  at(4, 165, 16),
    at(5, 194, 16),    at(6, 222, 16),  at(7, 251, 16),  at(8, 280, 16),  at(9, 309, 16),
    at(10, 338, 16),   at(11, 394, 16, 46),
    at(12, 64, 40),    at(13, 93, 40),  at(14, 122, 40), at(15, 151, 40), at(16, 180, 40),
    at(17, 208, 40),   at(18, 237, 40), at(19, 364, 40), at(20, 393, 40), at(21, 422, 40),
    at(22, 21, 64),    at(23, 50, 64),  at(24, 78, 64),  at(25, 107, 64), at(26, 136, 64),
    at(27, 165, 64),   at(28, 194, 64), at(29, 222, 64), at(30, 251, 64), at(31, 280, 64),
    at(32, 365, 64),   at(33, 394, 64), at(34, 423, 64),
    at(35, 35, 88),    at(36, 64, 88),  at(37, 93, 88),  at(38, 122, 88), at(39, 151, 88),
    at(40, 180, 88),   at(41, 208, 88), at(42, 237, 88), at(43, 266, 88), at(44, 295, 88),
    at(45, 365, 88),   at(46, 394, 88), at(47, 423, 88),
    at(48, 50, 112),   at(49, 78, 112), at(50, 107, 112), at(51, 136, 112), at(52, 165, 112),
    at(53, 194, 112),  at(54, 222, 112), at(55, 280, 112, 46), at(56, 394, 112), at(57, 423, 112),
    at(58, 50, 136),   at(59, 93, 136, 104), at(60, 222, 136), at(61, 394, 136), at(62, 423, 136),
}};
// clang-format on

// The mapping dialog: the keyboard in a tighter grid, then joystick #0 below joystick #1.
// clang-format off
constexpr std::array<KeyPlace, buttonKeyCount + 10> mappingPlaces{{
    at(0, 10, 17, 37), at(1, 50, 17),   at(2, 70, 17),   at(3, 90, 17),   at(4, 110, 17),
    at(5, 130, 17),    at(6, 150, 17),  at(7, 170, 17),  at(8, 190, 17),  at(9, 210, 17),
    at(10, 230, 17),   at(11, 250, 17, 37),
    at(12, 42, 32),    at(13, 62, 32),  at(14, 82, 32),  at(15, 102, 32), at(16, 122, 32),
    at(17, 142, 32),   at(18, 162, 32), at(19, 230, 32), at(20, 250, 32), at(21, 270, 32),
    at(22, 10, 47),    at(23, 30, 47),  at(24, 50, 47),  at(25, 70, 47),  at(26, 90, 47),
    at(27, 110, 47),   at(28, 130, 47), at(29, 150, 47), at(30, 170, 47), at(31, 190, 47),
    at(32, 230, 47),   at(33, 250, 47), at(34, 270, 47),
    at(35, 22, 62),    at(36, 42, 62),  at(37, 62, 62),  at(38, 82, 62),  at(39, 102, 62),
    at(40, 122, 62),   at(41, 142, 62), at(42, 162, 62), at(43, 182, 62), at(44, 201, 62),
    at(45, 230, 62),   at(46, 250, 62), at(47, 270, 62),
    at(48, 30, 77),    at(49, 50, 77),  at(50, 70, 77),  at(51, 90, 77),  at(52, 110, 77),
    at(53, 130, 77),   at(54, 150, 77), at(55, 182, 77, 37), at(56, 250, 77), at(57, 270, 77),
    at(58, 30, 92),    at(59, 50, 92, 97), at(60, 150, 92), at(61, 250, 92), at(62, 270, 92),
    // joystick #0: north, east, south, west, button 1
    at(63, 318, 70),   at(64, 336, 83), at(65, 318, 96), at(66, 300, 83), at(67, 358, 96),
    // joystick #1
    at(69, 318, 13),   at(70, 336, 26), at(71, 318, 39), at(72, 300, 26), at(73, 358, 39),
}};

// Faces as the machine's keys read, in key order.
constexpr std::array<const char*, buttonKeyCount> legends{{
    "CTRL", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "\u0394",              // 0-11
    ":", ";", "]", "..", ",", "<", "PRT", "+", "-", "LIST",                           // 12-21
    "A", "Z", "E", "R", "T", "Y", "U", "I", "O", "P", "\u00D7", "\u00F7", "RUN",      // 22-34
    "Q", "S", "D", "F", "G", "H", "J", "K", "L", "M", "=", "EFF", "INS",              // 35-47
    "W", "X", "C", "V", "B", "N", "MIN", "RET", "\u2191", "\u2193",                   // 48-57
    "MAJ", "", "MAJ", "\u2190", "\u2192",                                             // 58-62
}};
// clang-format on

} // namespace

std::span<const KeyPlace> graphicKeyboardPlaces() {
    return graphicPlaces;
}

std::span<const KeyPlace> keyMapDialogPlaces() {
    return mappingPlaces;
}

int faceKey(int key) {
    if (key < firstJoystickKey) return key;
    switch ((key - firstJoystickKey) % joystickKeyCount) {
    case 0: return 56; // north: HAUT
    case 1: return 62; // east: DROITE
    case 2: return 57; // south: BAS
    case 3: return 61; // west: GAUCHE
    default: return deltaKey;
    }
}

bool isWideKey(int key) {
    return key == 0 || key == deltaKey || key == 55 || key == 59;
}

const char* keyLegend(int key) {
    return key >= 0 && key < buttonKeyCount ? legends[static_cast<size_t>(key)] : "";
}

KeySmallLegends keySmallLegends(int key) {
    const KeyCharacters* row = key >= 0 && key < buttonKeyCount ? keyCharactersOf(key) : nullptr;
    if (!row) return {};
    KeySmallLegends legends;
    const bool letter = row->plain >= 'A' && row->plain <= 'Z';
    if (row->shiftText)
        legends.shifted = std::string_view(row->shiftText) == "3.14159" ? "\u03C0" : row->shiftText; // pi
    else if (row->shift != row->plain && !letter && unicodeForCode(row->shift) != 0)
        legends.shifted = utf8FromUnicode(unicodeForCode(row->shift));
    for (const VgCharacter& vg : vgCharacters)
        if (row->ctrl == vg.code) legends.accent = utf8FromUnicode(vg.unicode);
    return legends;
}

// ---- Graphic keyboard -----------------------------------------------------------------------

void latchKeyPressed(KeyLatches& latches, Machine& machine, int key) {
    if (key < 0 || key >= buttonKeyCount) return;
    latches.down[static_cast<size_t>(key)] = true;
    setKey(machine, key, true);
}

void latchKeyClicked(KeyLatches& latches, KeyMatrix& matrix, int key) {
    if (key < 0 || key >= buttonKeyCount) return;
    latches.down[static_cast<size_t>(key)] = false;
    if (key == shiftLeftKey && latches.down[shiftRightKey]) return;
    if (key == shiftRightKey && latches.down[shiftLeftKey]) return;
    setMatrixKey(matrix, key, false); // DELTA has nothing to release
}

void pressLatchedKeys(const KeyLatches& latches, KeyMatrix& matrix) {
    for (int key = 0; key < buttonKeyCount; ++key)
        if (latches.down[static_cast<size_t>(key)]) setMatrixKey(matrix, key, true);
}

// ---- Key-mapping dialog ---------------------------------------------------------------------

int conflictingKey(const KeyMap& keyMap, int selected, int32_t code) {
    if (code == 0) return -1;
    for (int key = 0; key < keyCount; ++key)
        if (key != selected && keyMap.codes[static_cast<size_t>(key)] == code) return key;
    return -1;
}

int assignPcKey(KeyMap& keyMap, int selected, int32_t code) {
    if (code == 0 || selected < 0 || selected >= keyCount) return -1;
    // Every holder goes, not only the first: a korvex.key edited by hand may repeat a code.
    int takenFrom = -1;
    for (int key = 0; key < keyCount; ++key) {
        if (key != selected && keyMap.codes[static_cast<size_t>(key)] == code) {
            keyMap.codes[static_cast<size_t>(key)] = 0;
            if (takenFrom < 0) takenFrom = key;
        }
    }
    keyMap.codes[static_cast<size_t>(selected)] = code;
    return takenFrom;
}

KeyInfoFields keyInfoFields(const KeyMap& keyMap, int key) {
    if (key < 0 || key >= keyCount) return {};
    char matrix[8];
    char pc[8];
    const int32_t code = keyMap.codes[static_cast<size_t>(key)];
    std::snprintf(matrix, sizeof matrix, "%02x", KeyTable[static_cast<size_t>(key)].matrixCode);
    std::snprintf(pc, sizeof pc, "%03x", static_cast<unsigned>(code) & 0xFFFu);
    return {matrix, pc, code != 0};
}

} // namespace korvex
