// Zilog Z80 interpreter.
//
// Executes one instruction at a time against a bus the compiler can see (a template parameter),
// so memory and port accesses inline into the instruction handlers. Cycle costs come from fixed
// tables; undocumented flag bits 5 and 3 are not computed from results. ED FE is a private trap
// opcode handed to the bus (`dispatchTrap`).
#pragma once

#include <array>
#include <concepts>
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
    uint8_t iff = 0; // interrupt and run state, bits above
    uint8_t i = 0;
    uint8_t r = 0;

    int32_t cyclesLeft = 0;  // T-states left in the current cpuExecute call
    int32_t cyclesSaved = 0; // budget put aside while the instruction after EI runs
    bool reportUnknown = false; // print undefined opcodes on standard output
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

template <class B>
concept Z80Bus = requires(B bus, uint16_t address, uint8_t value, CpuState& cpu) {
    { bus.readMemory(address) } -> std::convertible_to<uint8_t>;
    bus.writeMemory(address, value);
    { bus.portIn(address) } -> std::convertible_to<uint8_t>;
    bus.portOut(address, value);
    bus.dispatchTrap(cpu);
};

void cpuReset(CpuState& cpu);

// Runs instructions while the budget is positive; returns what is left (0 or negative).
template <Z80Bus Bus> int32_t cpuExecute(CpuState& cpu, Bus& bus, int32_t budget);

// Requests an interrupt between cpuExecute calls: nmiRequest, or a maskable request whose low
// byte is the data-bus byte. Requests are not latched.
template <Z80Bus Bus> void cpuInterrupt(CpuState& cpu, Bus& bus, uint16_t request);

} // namespace korvex

#include "core/z80_execute.h"
