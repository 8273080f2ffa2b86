// The emulated keys as buttons: where the graphic keyboard and the key-mapping dialog put them,
// what their faces say, the mouse latches of the graphic keyboard and the rules of the mapping
// dialog. Plain data and functions, so that the dialogs decide nothing themselves and tests need
// no window.
//
// Positions are in dialog units (a quarter of the font's average character width across, an
// eighth of its height down); the dialogs scale them by their font.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "machine/keyboard.h"

namespace korvex {

struct Machine;

// The 62 matrix keys and DELTA: the keys that have a button.
inline constexpr int buttonKeyCount = 63;

struct KeyPlace {
    int key; // key number; the button stands for it
    int x, y, width, height;
};

struct DialogSize {
    int width, height;
};

inline constexpr DialogSize graphicKeyboardSize{462, 166};
inline constexpr DialogSize keyMapDialogSize{385, 155};

// The 63 key buttons of the graphic keyboard, in key order.
std::span<const KeyPlace> graphicKeyboardPlaces();
// The 63 key buttons of the mapping dialog in key order, then the joystick buttons (keys 63-67
// and 69-73; the second buttons, keys 68 and 74, have none).
std::span<const KeyPlace> keyMapDialogPlaces();

// Whose face a button shows: its own key, or for a joystick button the arrow, or DELTA for the
// fire button.
int faceKey(int key);
// The wide faces: CTRL, DELTA and RET wide, ESPACE widest.
bool isWideKey(int key);

// What a key's face says, UTF-8; empty for the space bar and for keys without a face (63-74).
const char* keyLegend(int key);

// The small legends of a key's face, UTF-8, from the key table as the machine's keys show them:
// the character SHIFT types (above the key's own) and the accented letter CTRL types (beside
// it). Empty when there is none: a letter's SHIFT only gives its small letter.
struct KeySmallLegends {
    std::string shifted;
    std::string accent;
};
KeySmallLegends keySmallLegends(int key);

// ---- Graphic keyboard -----------------------------------------------------------------------

// Keys the mouse left down; all up when the dialog opens.
struct KeyLatches {
    std::array<bool, buttonKeyCount> down{};
};

// The mouse is held on key n's button: it goes down, and stays down until its button is clicked.
void latchKeyPressed(KeyLatches& latches, Machine& machine, int key);
// The mouse was released over key n's button: the key comes up. The two shift keys share one
// matrix bit, which is released only when neither is latched any more.
void latchKeyClicked(KeyLatches& latches, KeyMatrix& matrix, int key);
// Presses every latched key again, as the faces show them: the main window lets go of every key
// when it loses the focus, which it does each time the graphic keyboard comes to the front.
// DELTA is left alone: it would raise another NMI.
void pressLatchedKeys(const KeyLatches& latches, KeyMatrix& matrix);

// ---- Key-mapping dialog ---------------------------------------------------------------------

// The selection of the mapping dialog, kept for the whole run: key 0 (CTRL) until the user picks
// another.
struct KeyMapSelection {
    int key = 0;
};

// The lowest-numbered key other than `selected` that holds PC key `code`; -1 when none does. The
// selected key pressing its own PC key again is no conflict: nothing would be taken away.
int conflictingKey(const KeyMap& keyMap, int selected, int32_t code);
// Gives `code` to `selected`, taking it from whichever other key held it. Code 0 (a PC key the
// platform has no code for) changes nothing. Returns the key it was taken from, or -1.
int assignPcKey(KeyMap& keyMap, int selected, int32_t code);

// The first two information fields: the matrix code ("%02x") and the PC key code ("%03x").
struct KeyInfoFields {
    std::string matrixCode;
    std::string pcKeyCode;
    bool emulated = false; // a PC key is assigned: the third field names it
};
KeyInfoFields keyInfoFields(const KeyMap& keyMap, int key);

} // namespace korvex
