// The picture the renderer draws and the screenshots encode: 0x00RRGGBB pixels of the whole
// screen, margin included.
#pragma once

#include <array>
#include <cstdint>

namespace korvex {

struct ScreenBuffer {
    static constexpr int width = 1008;
    static constexpr int height = 270;
    static constexpr int cellWidth = 24;
    static constexpr int cellHeight = 10;
    static constexpr int cellRows = height / cellHeight;  // 27
    static constexpr int cellColumns = width / cellWidth; // 42
    static_assert(cellColumns < 64, "a cell's change mark is a bit of its row's word");
    static constexpr uint64_t wholeRow = (uint64_t{1} << cellColumns) - 1;
    std::array<uint32_t, width * height> pixels{}; // 0x00RRGGBB, top row first
    // Moves on whenever pixels are written: a front end repaints only when it moved
    // (see pictureChanged).
    uint64_t changes = 0;
    // Per cell row (lines 10n to 10n + 9), bit n: its cell n (pixels 24n to 24n + 23) written since a
    // front end cleared it, for one that converts only what changed. Marked with every move of
    // `changes`.
    std::array<uint64_t, cellRows> changedCells = filledMarks();

    static constexpr std::array<uint64_t, cellRows> filledMarks() {
        std::array<uint64_t, cellRows> marks{};
        marks.fill(wholeRow);
        return marks;
    }
};

// Whether the picture changed since the one a front end showed last (`shown`, then brought up
// to date).
inline bool pictureChanged(const ScreenBuffer& screen, uint64_t& shown) {
    if (screen.changes == shown) return false;
    shown = screen.changes;
    return true;
}

} // namespace korvex
