#include "chips/joysticks.h"

namespace korvex {

void joysticksSet(Joysticks& joysticks, int joystick, uint8_t bits, bool held) {
    if (joystick < 0 || joystick >= joystickCount) return;
    uint8_t& cell = joysticks.bytes[static_cast<size_t>(joystick)];
    cell = static_cast<uint8_t>(held ? cell & ~bits : cell | bits);
}

uint8_t joysticksByte(const Joysticks& joysticks, int joystick) {
    return joystick >= 0 && joystick < joystickCount ? joysticks.bytes[static_cast<size_t>(joystick)]
                                                     : uint8_t{0xFF};
}

void joysticksRelease(Joysticks& joysticks) {
    joysticks.bytes.fill(0xFF);
}

} // namespace korvex
