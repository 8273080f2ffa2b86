#include "chips/key_matrix.h"

namespace korvex {

namespace {

bool inMatrix(int row, int bit) {
    return row >= 0 && row < keyMatrixRows && bit >= 0 && bit < 8;
}

} // namespace

void keyMatrixSet(KeyMatrix& matrix, int row, int bit, bool down) {
    if (!inMatrix(row, bit)) return;
    uint8_t& cell = matrix.rows[static_cast<size_t>(row)];
    const auto mask = static_cast<uint8_t>(1 << bit);
    cell = static_cast<uint8_t>(down ? cell & ~mask : cell | mask);
}

bool keyMatrixDown(const KeyMatrix& matrix, int row, int bit) {
    return inMatrix(row, bit) && !(matrix.rows[static_cast<size_t>(row)] & (1 << bit));
}

uint8_t keyMatrixRow(const KeyMatrix& matrix, int row) {
    return row >= 0 && row < keyMatrixRows ? matrix.rows[static_cast<size_t>(row)] : uint8_t{0xFF};
}

void keyMatrixRelease(KeyMatrix& matrix) {
    matrix.rows.fill(0xFF);
}

} // namespace korvex
