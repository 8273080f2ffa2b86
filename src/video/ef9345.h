// EF9345 video processor: registers and command processor.
// PLACEHOLDER: the video developer replaces this file.
#pragma once

#include <array>
#include <cstdint>

namespace korvex {

struct Ef9345State {
    std::array<uint8_t, 16384> vram{};
    int32_t busyCycles = 0; // cycles until the busy bit clears; lowered by the run loop
};

void ef9345Reset(Ef9345State& chip);
void ef9345Write(Ef9345State& chip, uint8_t address, uint8_t value);
uint8_t ef9345Read(Ef9345State& chip, uint8_t address);

} // namespace korvex
