// The two joysticks, each read by the processor as one active-low byte (a bit is clear while
// its direction or button is held).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvex {

inline constexpr int joystickCount = 2;
inline constexpr uint8_t joystickNorth = 0x01;
inline constexpr uint8_t joystickEast = 0x02;
inline constexpr uint8_t joystickSouth = 0x04;
inline constexpr uint8_t joystickWest = 0x08;
inline constexpr uint8_t joystickButton1 = 0x10;
inline constexpr uint8_t joystickButton2 = 0x20;

struct Joysticks {
    std::array<uint8_t, joystickCount> bytes{0xFF, 0xFF};
};

// The `bits` of joystick 0 or 1 held or let go; another joystick number changes nothing.
void joysticksSet(Joysticks& joysticks, int joystick, uint8_t bits, bool held);

// Joystick 0 or 1 as the processor reads it; any other reads as nothing held.
uint8_t joysticksByte(const Joysticks& joysticks, int joystick);

// Both joysticks at rest.
void joysticksRelease(Joysticks& joysticks);

} // namespace korvex
