// Key events of the desktop platforms as the key map sees them: the PC key code of an event, the
// keys the menu bar keeps for itself, and the name of a PC key for the key-mapping dialog.
#pragma once

#include <QString>
#include <cstdint>

class QKeyEvent;

namespace korvex {

// The PC key code of a key event, from the platform's own code for the physical key; 0 when the
// key has none.
int32_t pcKeyCode(const QKeyEvent& event);

// Alt combinations and F10 belong to the menu bar: neither shortcuts nor emulated keys.
bool isSystemKey(const QKeyEvent& event);

// The keys that mean the same on every layout (Ctrl, arrows, function keys, keypad...) are named
// from their code. What a character key is called depends on the layout, which Qt only tells in
// a key event: such names are learnt from the events of this run, and on X11 read from the
// server's keymap for the keys not pressed yet. The names are Qt's, in the platform's own words
// ("Ctrl" or "Control", "Num+5").
void rememberKeyName(const QKeyEvent& event);
// Empty when the key is not known yet.
QString pcKeyName(int32_t code);

} // namespace korvex
