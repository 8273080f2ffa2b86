// Cassette tape deck.
// PLACEHOLDER: the devices developer replaces this file.
#pragma once

#include <cstdint>
#include <string>

#include "core/host.h"
#include "core/memory.h"
#include "core/z80.h"

namespace korvex {

struct TapeState {
    std::string path;
    int32_t writeProtected = 1;
    int32_t audibleOutput = 1;
    int32_t actualSpeed = 0;
};

// Runs the tape handler that the program counter selects (ED FE in the ROM's cassette routines).
void tapeTrap(TapeState& tape, CpuState& cpu, const RomSet& rom, Host& host);
void loadTape(TapeState& tape, int flag, Host& host);

} // namespace korvex
