// Keyboard matrix, key map and joysticks.
// PLACEHOLDER: the input developer replaces this file.
#pragma once

#include <array>
#include <cstdint>

namespace korvex {

struct KeyMap {};

// Keyboard rows 0x80-0x87 and joystick bytes 0x07, 0x08 back to "nothing pressed".
void releaseAllInputs(std::array<uint8_t, 256>& ioPorts);
void loadKeyMap(KeyMap& keyMap, std::array<uint8_t, 256>& ioPorts);

} // namespace korvex
