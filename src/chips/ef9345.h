// Thomson EF9345 video processor: register file, video RAM and command processor.
//
// Emulated: the eight direct registers, the five indirect registers the VG5000 uses (TGS, MAT,
// PAT, DOR, ROR), pointer addressing with its row folding and steps, row 1 shared by the blocks
// of a pair (the data sheet's address transcoding), the KRF/KRG/OCT/80-column
// accesses, IND reads and writes (including the ROM read), INY, the MVB/MVD/MVT block moves and
// the CLF/CLG page clears. Not emulated: the other commands (KRC, KRV, NOP, VSM, VRM, ...),
// which only update the flags, and
// the real timing: a command completes at once and `busyCycles` merely keeps the busy bit up.
// Driven by the Z80 through ports 0x8F (address latch) and 0xCF (data), see Machine::portIn/portOut.
#pragma once

#include <array>
#include <cstdint>

namespace korvex {

struct Renderer;

inline constexpr int vramSize = 16384;
inline constexpr int characterRomSize = 8192;

struct Ef9345State {
    // r, tgs, mat, pat, dor, ror: 13 bytes in this order, saved as one block by snapshots.
    std::array<uint8_t, 8> r{}; // R0 command (reads give `status`), R1-R3 data, R4/R5 AP, R6/R7 MP
    uint8_t tgs = 0;
    uint8_t mat = 0;
    uint8_t pat = 0;
    uint8_t dor = 0;
    uint8_t ror = 0;
    uint8_t status = 0; // as built by the last read of R0
    std::array<uint8_t, vramSize> vram{};
    int32_t busyCycles = 0;      // busy while > 0; lowered by the run loop, set by commands and bands
    bool xWrapped = false;       // status bit 6
    bool mainAtColumn39 = false; // status bit 5
    bool auxAtColumn39 = false;  // status bit 4
    bool displayActive = false;  // status bit 2, written by the band renderer
    // The register number the processor last wrote to port 0x8F, which selects what port 0xCF
    // reaches. A latch on the board, not in the chip: a reset of the chip leaves it.
    uint8_t latch = 0;
    // The character generator, ROM sets 0-3: read by IND and drawn by the renderer. Copied in at
    // reset from the firmware image.
    std::array<uint8_t, characterRomSize> characterRom{};
};

// The chip's address bus is 14 bits wide: every video RAM index goes through here, so offsets
// that reach past 16 KB (MP + 0x1000, page origins with ROR bit 7) wrap instead of overrunning.
constexpr uint16_t vramIndex(uint32_t address) {
    return static_cast<uint16_t>(address & 0x3FFF);
}
inline uint8_t& vramAt(Ef9345State& chip, uint32_t address) {
    return chip.vram[vramIndex(address)];
}
inline uint8_t vramAt(const Ef9345State& chip, uint32_t address) {
    return chip.vram[vramIndex(address)];
}

// Row of a pointer's row byte: rows 0-7 fold onto the service rows 0 and 1.
constexpr int pointerRow(uint8_t y) {
    const int row = y & 0x1F;
    return row >= 8 ? row : (y & 0x01);
}
// Video RAM address designated by a pointer (row byte y, column byte x).
constexpr uint32_t pointerAddress(uint8_t y, uint8_t x) {
    return (x & 0x3Fu) + static_cast<uint32_t>(pointerRow(y)) * 64 + ((x & 0x80) ? 0x800u : 0) +
           ((x & 0x40) ? 0x1000u : 0) + ((y & 0x20) ? 0x2000u : 0);
}

// Clears video RAM, registers and flags, takes the character generator from `characterRom`, and
// rebuilds the character sets and the display configuration (`renderer` holds them).
void ef9345Reset(Ef9345State& chip, Renderer& renderer,
                 const std::array<uint8_t, characterRomSize>& characterRom);
// Port 0xCF write / read with `address` the byte latched at port 0x8F.
void ef9345Write(Ef9345State& chip, Renderer& renderer, uint8_t address, uint8_t value);
uint8_t ef9345Read(Ef9345State& chip, Renderer& renderer, uint8_t address);

// Runs the command in R0 (also used by the debugger).
void ef9345Execute(Ef9345State& chip, Renderer& renderer);

} // namespace korvex
