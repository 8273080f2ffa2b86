// The VG5000 keys by number, the PC key map and the two joysticks' positions.
//
// Emulated: the 62 matrix keys in the key matrix (chips/key_matrix.h, read on ports 0x80-0x87),
// the DELTA key as the processor's NMI, and two joysticks (chips/joysticks.h, read on ports 0x07
// and 0x08; directions from the analogue position with a dead zone, button 1 from any device
// button, button 2 from keys only). Not emulated here: capturing the host's joysticks, which the
// front end does.
//
// Driven by the front end: PC key events arrive as 9-bit codes (Windows scan code, bit 8 the
// extended-key flag; front ends translate their native codes into these), mapped through the
// editable `KeyMap`, which persists in the 300-byte file korvex.key.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "formats/atomic_file.h"

namespace korvex {

struct Joysticks;
struct KeyMatrix;
struct Machine;

inline constexpr int keyCount = 75;
inline constexpr int deltaKey = 11;
inline constexpr int firstJoystickKey = 63; // keys 63-68 joystick #0, 69-74 joystick #1
inline constexpr int joystickKeyCount = 6;
inline constexpr uint8_t deltaMatrixCode = 0xFF; // no matrix position
inline constexpr int32_t pcKeyCodeMask = 0x1FF;  // scan code and extended-key flag
inline constexpr uint8_t keyboardRowPort = 0x80; // rows 0-7 at 0x80-0x87
inline constexpr uint8_t joystickPort[2] = {0x07, 0x08};
inline constexpr int keyMapFileSize = keyCount * 4;
inline constexpr const char* keyMapFileName = "korvex.key";

struct KeyTableEntry {
    const char* name;     // label shown in messages, Windows-1252
    uint8_t matrixCode;   // row * 16 + bit; 0xFF for DELTA; 0x80-0x8B joystick display codes
    int32_t defaultPcKey; // default PC key code (laid out for a French AZERTY keyboard), 0 = none
};

// The 75 emulated keys, indexed by key number. The PC key in each comment is where the default
// code sits on a French AZERTY keyboard.
inline constexpr std::array<KeyTableEntry, keyCount> KeyTable{{
    {"CTRL", 0x06, 0x01D},       // 0  left Ctrl
    {"1", 0x25, 0x002},          // 1
    {"2", 0x36, 0x003},          // 2
    {"3", 0x32, 0x004},          // 3
    {"4", 0x33, 0x005},          // 4
    {"5", 0x34, 0x006},          // 5
    {"6", 0x35, 0x007},          // 6
    {"7", 0x55, 0x008},          // 7
    {"8", 0x56, 0x009},          // 8
    {"9", 0x57, 0x00A},          // 9
    {"0", 0x51, 0x00B},          // 10
    {"DELTA", 0xFF, 0x00E},      // 11 Backspace; raises the NMI
    {":", 0x26, 0x034},          // 12 key ':'
    {";", 0x37, 0x033},          // 13 key ';'
    {"]", 0x52, 0x035},          // 14 key '!'
    {"..", 0x53, 0x01B},         // 15 key '$'
    {",", 0x54, 0x032},          // 16 key ','
    {"<", 0x65, 0x056},          // 17 key '<'
    {"PRT", 0x66, 0x14F},        // 18 End
    {"+", 0x61, 0x00D},          // 19 key '='
    {"-", 0x60, 0x00C},          // 20 key ')'
    {"LIST", 0x00, 0x147},       // 21 Home
    {"A", 0x17, 0x010},          // 22
    {"Z", 0x27, 0x011},          // 23
    {"E", 0x31, 0x012},          // 24
    {"R", 0x62, 0x013},          // 25
    {"T", 0x63, 0x014},          // 26
    {"Y", 0x64, 0x015},          // 27
    {"U", 0x44, 0x016},          // 28
    {"I", 0x45, 0x017},          // 29
    {"O", 0x46, 0x018},          // 30
    {"P", 0x47, 0x019},          // 31
    {"\xD7", 0x41, 0x02B},       // 32 multiplication sign; key '*'
    {"\xF7", 0x40, 0x028},       // 33 division sign; key 'u grave'
    {"RUN", 0x10, 0x00F},        // 34 Tab
    {"Q", 0x11, 0x01E},          // 35
    {"S", 0x30, 0x01F},          // 36
    {"D", 0x67, 0x020},          // 37
    {"F", 0x42, 0x021},          // 38
    {"G", 0x43, 0x022},          // 39
    {"H", 0x74, 0x023},          // 40
    {"J", 0x73, 0x024},          // 41
    {"K", 0x75, 0x025},          // 42
    {"L", 0x76, 0x026},          // 43
    {"M", 0x77, 0x027},          // 44
    {"=", 0x70, 0x01A},          // 45 key '^'
    {"EFF", 0x71, 0x153},        // 46 Delete
    {"INS", 0x07, 0x152},        // 47 Insert
    {"W", 0x20, 0x02C},          // 48
    {"X", 0x21, 0x02D},          // 49
    {"C", 0x22, 0x02E},          // 50
    {"V", 0x23, 0x02F},          // 51
    {"B", 0x24, 0x030},          // 52
    {"N", 0x72, 0x031},          // 53
    {"MINUSCULE", 0x13, 0x03A},  // 54 Caps Lock
    {"RET", 0x15, 0x01C},        // 55 Enter
    {"HAUT", 0x16, 0x148},       // 56 Up
    {"BAS", 0x05, 0x150},        // 57 Down
    {"MAJ GAUCHE", 0x02, 0x02A}, // 58 left Shift
    {"ESPACE", 0x12, 0x039},     // 59 Space
    {"MAJ DROITE", 0x02, 0x036}, // 60 right Shift; same matrix position as 58
    {"GAUCHE", 0x03, 0x14B},     // 61 Left
    {"DROITE", 0x04, 0x14D},     // 62 Right
    {"NORD(0)", 0x80, 0x04C},    // 63 keypad 5
    {"EST(0)", 0x81, 0x051},     // 64 keypad 3
    {"SUD(0)", 0x82, 0x050},     // 65 keypad 2
    {"OUEST(0)", 0x83, 0x04F},   // 66 keypad 1
    {"BOUTON1(0)", 0x84, 0x11C}, // 67 keypad Enter
    {"BOUTON2(0)", 0x85, 0x000}, // 68 none
    {"NORD(1)", 0x86, 0x135},    // 69 keypad /
    {"EST(1)", 0x87, 0x049},     // 70 keypad 9
    {"SUD(1)", 0x88, 0x048},     // 71 keypad 8
    {"OUEST(1)", 0x89, 0x047},   // 72 keypad 7
    {"BOUTON1(1)", 0x8A, 0x04E}, // 73 keypad +
    {"BOUTON2(1)", 0x8B, 0x000}, // 74 none
}};

// The PC key code assigned to each emulated key, indexed by key number; 0 = not emulated.
// Nonzero codes are kept unique by the mapping dialog; where a file repeats one, the lower key
// number wins.
struct KeyMap {
    std::array<int32_t, keyCount> codes = [] {
        std::array<int32_t, keyCount> defaults{};
        for (int n = 0; n < keyCount; ++n) defaults[n] = KeyTable[n].defaultPcKey;
        return defaults;
    }();

    bool operator==(const KeyMap&) const = default;
};

// The name of key n in UTF-8, for texts shown by a front end; empty outside 0-74.
std::string keyNameUtf8(int n);

// Key number for a name of KeyTable, or -1. Accepts the Windows-1252 name, its UTF-8 spelling,
// and ASCII letters in either case.
int findKey(std::string_view name);

// ---- Inputs ---------------------------------------------------------------------------------

// Keyboard rows and joystick bytes back to "nothing pressed".
void releaseAllInputs(KeyMatrix& matrix, Joysticks& joysticks);

// Presses or releases a key of the matrix by number (0-62); DELTA and the other numbers do
// nothing.
void setMatrixKey(KeyMatrix& matrix, int number, bool down);

// Presses or releases an emulated key by number. DELTA raises the NMI on the press only; other
// numbers outside 0-74 do nothing.
void setKey(Machine& machine, int number, bool down);

// Presses or releases the lowest-numbered key mapped to a PC key code (low 9 bits); code 0 and
// unmapped codes do nothing. Front ends pass first key-downs only (no auto-repeat).
void pcKeyEvent(Machine& machine, int32_t code, bool down);

// Joystick 0 or 1 at position x, y (0-65535, centre 32767): sets the four direction bits.
void joystickMove(Joysticks& joysticks, int joystick, int32_t x, int32_t y);

// Any device button of joystick 0 or 1: button 1 (bit 4).
void joystickButton(Joysticks& joysticks, int joystick, bool down);

// ---- Key map file ---------------------------------------------------------------------------

enum class KeyMapLoad {
    loaded,
    missing,    // no file: the defaults stay
    unreadable, // exists but cannot be read (a folder, no permission, read error)
    tooShort,   // fewer than 300 bytes: refused
    badCode,    // an entry outside 0-0x1FF, which no PC key has: refused
};

// English text for a load result, for logs and tools.
const char* keyMapLoadText(KeyMapLoad result);

// Checks the whole image before changing `keyMap`; on refusal `keyMap` is untouched. Bytes after
// the first 300 are ignored.
KeyMapLoad parseKeyMap(std::span<const uint8_t> bytes, KeyMap& keyMap);
KeyMapLoad readKeyMapFile(const std::string& path, KeyMap& keyMap);

// As every hard reset does: releases all inputs, restores the defaults, reads the file over them.
KeyMapLoad loadKeyMap(KeyMap& keyMap, KeyMatrix& matrix, Joysticks& joysticks, const std::string& path);

// 75 little-endian 32-bit integers.
std::array<uint8_t, keyMapFileSize> keyMapBytes(const KeyMap& keyMap);

// Writes the map (atomically) when it differs from the defaults; a map equal to the defaults
// removes the file instead, so the next hard reset gives what was saved.
WriteResult saveKeyMap(const KeyMap& keyMap, const std::string& path);

// Defaults back in force and the file removed (a missing file is fine). Fails when the file
// stays: the next hard reset would bring its map back.
WriteResult restoreDefaultKeyMap(KeyMap& keyMap, const std::string& path);

} // namespace korvex
