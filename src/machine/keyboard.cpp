#include "machine/keyboard.h"

#include "formats/atomic_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "chips/joysticks.h"
#include "chips/key_matrix.h"
#include "formats/byte_order.h"
#include "machine/machine.h"

namespace korvex {

namespace {

constexpr int32_t northThreshold = 27767; // at or below: north / west
constexpr int32_t southThreshold = 37767; // above: south / east

char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The Windows-1252 names only use Latin-1 letters, whose UTF-8 form is two bytes.
std::string utf8FromLatin1(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        const auto byte = static_cast<uint8_t>(*p);
        if (byte < 0x80) {
            out += *p;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
    return true;
}

} // namespace

std::string keyNameUtf8(int n) {
    return n >= 0 && n < keyCount ? utf8FromLatin1(KeyTable[n].name) : std::string();
}

int findKey(std::string_view name) {
    for (int n = 0; n < keyCount; ++n)
        if (sameName(name, KeyTable[n].name) || sameName(name, utf8FromLatin1(KeyTable[n].name))) return n;
    return -1;
}

// ---- Inputs ---------------------------------------------------------------------------------

void releaseAllInputs(KeyMatrix& matrix, Joysticks& joysticks) {
    joysticksRelease(joysticks);
    keyMatrixRelease(matrix);
}

void setMatrixKey(KeyMatrix& matrix, int number, bool down) {
    if (number < 0 || number >= firstJoystickKey || number == deltaKey) return;
    const uint8_t code = KeyTable[number].matrixCode;
    keyMatrixSet(matrix, code >> 4, code & 7, down);
}

void setKey(Machine& machine, int number, bool down) {
    if (number < 0 || number >= keyCount) return;
    if (number == deltaKey) {
        // DELTA is wired to the NMI, not to the matrix: one interrupt per press.
        if (down) machine.interrupt(nmiRequest);
        return;
    }
    if (number < firstJoystickKey) {
        setMatrixKey(machine.keyMatrix, number, down);
        return;
    }
    // Joystick keys: the bit follows from the key number; their matrix codes are labels only.
    const int k = number - firstJoystickKey;
    joysticksSet(machine.joysticks, k / joystickKeyCount, static_cast<uint8_t>(1 << (k % joystickKeyCount)),
                 down);
}

void pcKeyEvent(Machine& machine, int32_t code, bool down) {
    code &= pcKeyCodeMask;
    if (code == 0) return; // unassigned entries hold 0 and must never match
    for (int n = 0; n < keyCount; ++n) {
        if (machine.keyMap.codes[n] == code) {
            setKey(machine, n, down);
            return;
        }
    }
}

void joystickMove(Joysticks& joysticks, int joystick, int32_t x, int32_t y) {
    joysticksSet(joysticks, joystick, joystickNorth, y <= northThreshold);
    joysticksSet(joysticks, joystick, joystickWest, x <= northThreshold);
    joysticksSet(joysticks, joystick, joystickSouth, y > southThreshold);
    joysticksSet(joysticks, joystick, joystickEast, x > southThreshold);
}

void joystickButton(Joysticks& joysticks, int joystick, bool down) {
    joysticksSet(joysticks, joystick, joystickButton1, down);
}

// ---- Key map file ---------------------------------------------------------------------------

const char* keyMapLoadText(KeyMapLoad result) {
    switch (result) {
    case KeyMapLoad::loaded: return "key map loaded";
    case KeyMapLoad::missing: return "no key map file";
    case KeyMapLoad::unreadable: return "key map file cannot be read";
    case KeyMapLoad::tooShort: return "key map file shorter than 300 bytes";
    case KeyMapLoad::badCode: return "key map file holds a value that is no PC key code";
    }
    return "";
}

KeyMapLoad parseKeyMap(std::span<const uint8_t> bytes, KeyMap& keyMap) {
    if (bytes.size() < static_cast<size_t>(keyMapFileSize)) return KeyMapLoad::tooShort;
    KeyMap parsed;
    for (int n = 0; n < keyCount; ++n) {
        const uint32_t raw = readLittle32(bytes.data() + 4 * n);
        if (raw > static_cast<uint32_t>(pcKeyCodeMask)) return KeyMapLoad::badCode; // negatives too
        parsed.codes[n] = static_cast<int32_t>(raw);
    }
    keyMap = parsed;
    return KeyMapLoad::loaded;
}

KeyMapLoad readKeyMapFile(const std::string& path, KeyMap& keyMap) {
    std::vector<uint8_t> bytes;
    const ReadResult read = readFileBytes(path, keyMapFileSize, bytes, true);
    if (read.status == ReadStatus::missing) return KeyMapLoad::missing;
    if (!read) return KeyMapLoad::unreadable;
    return parseKeyMap(bytes, keyMap);
}

KeyMapLoad loadKeyMap(KeyMap& keyMap, KeyMatrix& matrix, Joysticks& joysticks, const std::string& path) {
    releaseAllInputs(matrix, joysticks);
    keyMap = KeyMap{};
    return readKeyMapFile(path, keyMap);
}

std::array<uint8_t, keyMapFileSize> keyMapBytes(const KeyMap& keyMap) {
    std::array<uint8_t, keyMapFileSize> bytes{};
    for (int n = 0; n < keyCount; ++n) {
        writeLittle32(bytes.data() + 4 * n, static_cast<uint32_t>(keyMap.codes[n]));
    }
    return bytes;
}

WriteResult saveKeyMap(const KeyMap& keyMap, const std::string& path) {
    if (keyMap == KeyMap{}) {
        // Leaving an older file in place would bring its map back at the next hard reset.
        // Only a file is removed: a folder of that name, even empty, is the user's.
        std::error_code error;
        const auto status = std::filesystem::status(path, error);
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
            return {false, "is not a regular file", fileReason::notRegular, 0};
        std::filesystem::remove(path, error);
        if (error)
            return {false, "cannot be removed (" + error.message() + ")", fileReason::cannotRemove,
                    error.value()};
        return {true, {}, 0, 0};
    }
    const auto bytes = keyMapBytes(keyMap);
    return writeFileAtomic(path, bytes);
}

WriteResult restoreDefaultKeyMap(KeyMap& keyMap, const std::string& path) {
    keyMap = KeyMap{};
    return saveKeyMap(keyMap, path); // the defaults: removes the file
}

} // namespace korvex
