// PLACEHOLDER: the input developer replaces this file.
#include "input/keyboard.h"

namespace korvex {

void releaseAllInputs(std::array<uint8_t, 256>& ioPorts) {
    ioPorts[0x07] = ioPorts[0x08] = 0xFF;
    for (int port = 0x80; port <= 0x87; ++port) ioPorts[port] = 0xFF;
}
void loadKeyMap(KeyMap& keyMap, std::array<uint8_t, 256>& ioPorts) {
    (void)keyMap;
    releaseAllInputs(ioPorts);
}

} // namespace korvex
