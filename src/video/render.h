// EF9345 display rendering into the screen buffer.
// PLACEHOLDER: the video developer replaces this file.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "video/ef9345.h"

namespace korvex {

struct ScreenBuffer {
    static constexpr int width = 1008;
    static constexpr int height = 270;
    std::array<uint32_t, width * height> pixels{}; // 0x00RRGGBB, top row first
};

struct Renderer {
    ScreenBuffer screen;
    bool flashPhase = false;
};

// Character sets rebuilt and display configuration recomputed (part of the video reset).
void resetDisplay(Renderer& renderer, const Ef9345State& chip, std::span<const uint8_t, 8192> charset);
void buildPalette(Renderer& renderer);
void renderBand(Renderer& renderer, Ef9345State& chip, int band);

} // namespace korvex
