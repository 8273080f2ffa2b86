// The Z80's registers and run state: what the machine, the snapshots and the tape traps hold and
// read. Only the files that run the core include z80.h, with its instruction handlers.
#pragma once

#include <array>
#include <cstdint>

namespace korvex {

// Bits of CpuState::iff.
inline constexpr uint8_t iffIff1 = 0x01;
inline constexpr uint8_t iffMode1 = 0x02;
inline constexpr uint8_t iffMode2 = 0x04;
inline constexpr uint8_t iffIff2 = 0x08;
inline constexpr uint8_t iffEiPending = 0x20;
inline constexpr uint8_t iffHalted = 0x80;

inline constexpr uint16_t nmiRequest = 0xFFFD;
inline constexpr int registerBlockSize = 27;

struct CpuState {
    // Register pairs: high byte is the first-named register (A of AF, B of BC).
    uint16_t af = 0, bc = 0, de = 0, hl = 0;
    uint16_t ix = 0, iy = 0, pc = 0, sp = 0xF000;
    uint16_t af2 = 0, bc2 = 0, de2 = 0, hl2 = 0; // alternate set
    uint8_t iff = 0;                             // interrupt and run state, bits above
    uint8_t i = 0;
    uint8_t r = 0;

    int32_t cyclesLeft = 0;     // T-states left in the current cpuExecute call
    int32_t cyclesSaved = 0;    // budget put aside while the instruction after EI runs
    int32_t cyclesBeforeEi = 0; // the budget the last EI found, before its own cost
    // At a port access (of a port the bus times, when it has timesPort) or the trap: the T-states
    // the current call had used when the instruction making it (the pass, for a repeating block
    // instruction) began.
    int32_t busCycles = 0;
    // Set by the bus in portOut when it must see the next instruction boundary: the call then
    // ends where a call with a budget of 1 would end, and may return a positive remainder.
    bool stopRequested = false;
    bool reportUnknown = false; // report undefined opcodes to the bus (FD ED always is)
    uint32_t cpuId = 0;         // number printed in those reports

    uint8_t a() const { return static_cast<uint8_t>(af >> 8); }
    uint8_t f() const { return static_cast<uint8_t>(af); }
    void setA(uint8_t v) { af = static_cast<uint16_t>((af & 0x00FF) | (v << 8)); }
    void setF(uint8_t v) { af = static_cast<uint16_t>((af & 0xFF00) | v); }
};

// The 27-byte register block in its fixed order (F, A, C, B, E, D, L, H, IX, IY, PC, SP, AF', BC',
// DE', HL', iff, I, R; pairs little-endian), as snapshots store it.
std::array<uint8_t, registerBlockSize> saveRegisterBlock(const CpuState& cpu);
void loadRegisterBlock(CpuState& cpu, const uint8_t* block);

void cpuReset(CpuState& cpu);

// R as LD A,R would read it if it came next: R moves on only when LD A,R runs, by that
// instruction's cost less one (between instructions, where the debugger looks).
uint8_t refreshAsRead(const CpuState& cpu, bool m1Wait);

} // namespace korvex
