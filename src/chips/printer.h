// The printer port: the bytes the program sends to port 0x11, kept in order until the driver
// appends them to the printer file. The machine writes no file itself.
#pragma once

#include <cstdint>
#include <vector>

namespace korvex {

struct Printer {
    std::vector<uint8_t> pending; // sent by the program, not yet handed to the file
};

inline void printerWrite(Printer& printer, uint8_t byte) {
    printer.pending.push_back(byte);
}

} // namespace korvex
