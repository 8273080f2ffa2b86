// What a keyboard row or joystick port reads, by port number, from the machine's records.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace korvex::testing {

inline uint8_t inputPort(const Machine& machine, int port) {
    if (port == joystickPort[0]) return machine.joysticks.bytes[0];
    if (port == joystickPort[1]) return machine.joysticks.bytes[1];
    // No other port is an input: at() fails the test.
    return machine.keyMatrix.rows.at(static_cast<size_t>(port - keyboardRowPort));
}

} // namespace korvex::testing
