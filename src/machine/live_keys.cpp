#include "machine/live_keys.h"

#include "machine/key_characters.h"
#include "machine/machine.h"

namespace korvex {

namespace {

constexpr int ctrlKey = 0;
constexpr int leftShiftKey = 58;
constexpr int rightShiftKey = 60;
constexpr int retKey = 55;

// The lowest key number mapped to a code, as pcKeyEvent finds it; -1 for none.
int mappedKey(const KeyMap& keyMap, int32_t pcCode) {
    const int32_t code = pcCode & pcKeyCodeMask;
    if (code == 0) return -1;
    for (int n = 0; n < keyCount; ++n)
        if (keyMap.codes[n] == code) return n;
    return -1;
}

// SHIFT and CTRL in the matrix: those of the newest key held by character, or the PC's own.
void applyModifiers(KeyMatrix& matrix, const LiveKeyboard& keyboard) {
    bool shift = keyboard.leftShiftDown || keyboard.rightShiftDown;
    bool ctrl = keyboard.ctrlDown;
    if (keyboard.heldCount > 0) {
        const CharacterKey& newest = keyboard.held[keyboard.heldCount - 1].key;
        // The character alone decides: CTRL turns digits into accented letters, and a PC's
        // AltGr may come as Ctrl + Alt.
        shift = newest.shift;
        ctrl = newest.ctrl;
    }
    setMatrixKey(matrix, leftShiftKey, shift);
    setMatrixKey(matrix, ctrlKey, ctrl);
}

void positionalEvent(Machine& machine, LiveKeyboard& keyboard, int32_t pcCode, bool down) {
    const int key = mappedKey(machine.keyMap, pcCode);
    if (key == ctrlKey) keyboard.ctrlDown = down;
    if (key == leftShiftKey) keyboard.leftShiftDown = down;
    if (key == rightShiftKey) keyboard.rightShiftDown = down;
    const bool modifier = key == ctrlKey || key == leftShiftKey || key == rightShiftKey;
    if (modifier && keyboard.heldCount > 0) {
        applyModifiers(machine.keyMatrix, keyboard); // the held character keeps its own SHIFT
        return;
    }
    pcKeyEvent(machine, pcCode, down);
}

} // namespace

CharacterKey keyForCharacter(uint32_t character) {
    if (character >= 1 && character <= 26) {
        const KeyStroke letter = strokeForCode(static_cast<uint8_t>('A' + character - 1));
        return {letter.key, false, true};
    }
    const KeyStroke stroke = strokeForCode(codeForUnicode(character));
    return {stroke.key, stroke.modifier == KeyModifier::shift, stroke.modifier == KeyModifier::ctrl};
}

bool keyHasCharacter(int key) {
    // RET is in the key table for the texts that type it, but keeps its place like the arrows.
    return keyCharactersOf(key) != nullptr && key != retKey;
}

KeyRoute routeKeyPress(const KeyMap& keyMap, KeyboardMode mode, int32_t pcCode, uint32_t character) {
    if (mode == KeyboardMode::byPosition || character == 0) return KeyRoute::positional;
    const int key = mappedKey(keyMap, pcCode);
    if (key >= 0 && !keyHasCharacter(key)) return KeyRoute::positional;
    return keyForCharacter(character).key >= 0 ? KeyRoute::character : KeyRoute::ignored;
}

KeyboardMode defaultKeyboardMode(std::string_view layout) {
    // Canada and Switzerland write French on QWERTY and QWERTZ keyboards.
    if (layout.size() < 2 || layout.substr(0, 2) != "fr") return KeyboardMode::byCharacter;
    if (layout.size() > 2 && layout[2] != '_' && layout[2] != '-') return KeyboardMode::byCharacter;
    const std::string_view territory = layout.size() >= 5 ? layout.substr(3, 2) : std::string_view{};
    return territory == "CA" || territory == "CH" ? KeyboardMode::byCharacter : KeyboardMode::byPosition;
}

void liveKeyEvent(Machine& machine, LiveKeyboard& keyboard, int32_t pcCode, uint32_t character, bool down) {
    if (!down) {
        for (int n = 0; n < keyboard.heldCount; ++n) {
            if (keyboard.held[n].pcCode != pcCode) continue;
            const int key = keyboard.held[n].key.key;
            for (int m = n + 1; m < keyboard.heldCount; ++m) keyboard.held[m - 1] = keyboard.held[m];
            --keyboard.heldCount;
            bool stillHeld = false;
            for (int m = 0; m < keyboard.heldCount; ++m) stillHeld |= keyboard.held[m].key.key == key;
            if (!stillHeld) setMatrixKey(machine.keyMatrix, key, false);
            applyModifiers(machine.keyMatrix, keyboard);
            return;
        }
        positionalEvent(machine, keyboard, pcCode, false);
        return;
    }
    switch (routeKeyPress(machine.keyMap, keyboard.mode, pcCode, character)) {
    case KeyRoute::positional: positionalEvent(machine, keyboard, pcCode, true); return;
    case KeyRoute::ignored: return;
    case KeyRoute::character: break;
    }
    if (keyboard.heldCount == static_cast<int>(keyboard.held.size())) return; // more than anyone holds
    const CharacterKey key = keyForCharacter(character);
    keyboard.held[keyboard.heldCount++] = {pcCode, key};
    applyModifiers(machine.keyMatrix, keyboard);
    setMatrixKey(machine.keyMatrix, key.key, true);
}

void pressStroke(KeyMatrix& matrix, KeyStroke stroke, bool down) {
    if (stroke.key < 0) return;
    setMatrixKey(matrix, leftShiftKey, down && stroke.modifier == KeyModifier::shift);
    setMatrixKey(matrix, ctrlKey, down && stroke.modifier == KeyModifier::ctrl);
    setMatrixKey(matrix, stroke.key, down);
}

void releaseLiveKeys(KeyMatrix& matrix, Joysticks& joysticks, LiveKeyboard& keyboard) {
    const KeyboardMode mode = keyboard.mode;
    keyboard = {};
    keyboard.mode = mode;
    releaseAllInputs(matrix, joysticks);
}

} // namespace korvex
