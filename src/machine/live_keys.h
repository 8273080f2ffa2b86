// Live keys from the PC keyboard, in one of two modes.
//
// By position: the key map of keyboard.h, where each PC key is the VG5000 key at the same place
// on a French AZERTY keyboard. By character: the character the host's layout gives for a key
// press is typed by pressing the VG5000 key that carries it, with SHIFT or CTRL as that character
// needs (key_characters.h; CTRL also for the control codes of CTRL + letter), so that any layout
// types what its key caps show. Keys that carry no character on the VG5000 (CTRL, SHIFT, RET, DELTA, the
// arrows, LIST, RUN, PRT, INS, EFF, MINUSCULE, the joystick keys) and presses that give no character keep the
// positional map in both modes.
//
// The VG5000 reads its keyboard at its own pace, so while a key typed by character is held, its
// SHIFT and CTRL stand in for those of the PC; they return to the PC's own when it is released.
// The characters assume MINUSCULE has not been toggled: the emulator cannot see that lock.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "machine/key_characters.h"
#include "machine/keyboard.h"

namespace korvex {

struct Machine;

enum class KeyboardMode : uint8_t {
    byPosition = 0,
    byCharacter = 1,
};

// The VG5000 key that types a character, and the modifiers it needs.
struct CharacterKey {
    int key = -1; // KeyTable number; -1: the VG5000 keyboard has no key for it
    bool shift = false;
    bool ctrl = false;
};

// The key of a Unicode character as the VG5000 types it (key_characters.h: SHIFT for the second
// characters, CTRL + a digit for the accented letters); control codes 1-26 are CTRL with a
// letter. A character no key types (braces, tilde, backslash...) has no key.
CharacterKey keyForCharacter(uint32_t character);

// Whether a KeyTable key carries a character (and so is typed by character in that mode).
bool keyHasCharacter(int key);

enum class KeyRoute {
    positional, // through the key map
    character,  // the key of the character, with its modifiers
    ignored,    // a character the VG5000 cannot type
};

// How a PC key press is handled. `character` is what the host's layout gives for it, 0 for none.
KeyRoute routeKeyPress(const KeyMap& keyMap, KeyboardMode mode, int32_t pcCode, uint32_t character);

// The mode of a first run: by position only for the French AZERTY layouts the key map is laid out
// for (fr_FR, fr_BE...), by character for every other layout. `layout` is a locale name such as
// "en_US" or "fr-BE".
KeyboardMode defaultKeyboardMode(std::string_view layout);

struct LiveKeyboard {
    KeyboardMode mode = KeyboardMode::byPosition;

    struct Held {
        int32_t pcCode = 0;
        CharacterKey key;
    };
    std::array<Held, 8> held{}; // keys down by character, oldest first
    int heldCount = 0;
    // The PC keys mapped to CTRL, left SHIFT and right SHIFT that are down.
    bool ctrlDown = false;
    bool leftShiftDown = false;
    bool rightShiftDown = false;
};

// A PC key press (first key-down only) or release. Releases go to whatever their press used,
// whatever the mode and the modifiers are by then.
void liveKeyEvent(Machine& machine, LiveKeyboard& keyboard, int32_t pcCode, uint32_t character, bool down);

// Forgets every key (focus lost, mode changed) and releases every input.
void releaseLiveKeys(KeyMatrix& matrix, Joysticks& joysticks, LiveKeyboard& keyboard);

// A key with its modifier, down or up in the matrix at once (SHIFT or CTRL with it). Pressing a
// text key by key, as a person types: down for pressHoldFrames, up for pressGapFrames.
void pressStroke(KeyMatrix& matrix, KeyStroke stroke, bool down);
inline constexpr int pressHoldFrames = 4;
inline constexpr int pressGapFrames = 4;

} // namespace korvex
