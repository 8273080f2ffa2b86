// The VG5000 keyboard: 62 keys wired on eight rows of eight, each row read by the processor as
// one active-low byte (a bit is clear while its key is down). DELTA is not in the matrix: it
// raises the NMI, which the machine does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvex {

inline constexpr int keyMatrixRows = 8;

struct KeyMatrix {
    std::array<uint8_t, keyMatrixRows> rows{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
};

// The key at `row`, `bit` (both 0-7) down or up; a place outside the matrix changes nothing.
void keyMatrixSet(KeyMatrix& matrix, int row, int bit, bool down);
bool keyMatrixDown(const KeyMatrix& matrix, int row, int bit);

// Row 0-7 as the processor reads it; any other row reads as nothing pressed.
uint8_t keyMatrixRow(const KeyMatrix& matrix, int row);

// Every key up.
void keyMatrixRelease(KeyMatrix& matrix);

} // namespace korvex
