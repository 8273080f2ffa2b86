// Zilog Z80 interpreter.
//
// Emulated: every documented instruction, SLL, the IXh/IXl/IYh/IYl forms, ED 70, interrupt modes
// 0/1/2 and the NMI, HALT, the EI delay, block instructions that suspend between passes, and a
// private trap opcode ED FE handed to the bus (`dispatchTrap`). Not emulated: the undocumented
// flag bits 5 and 3 (not computed from results), the memory refresh (R moves only by the T-states
// LD A,R sees), bus timing inside an instruction, and the undocumented DD CB d copy-to-register
// forms (no-ops here).
//
// Driven by cpuExecute with a cycle budget and cpuInterrupt between calls. A call with a budget
// of n does what calls with a budget of 1 would do one after the other until they had used n, so
// the run loop can hand the core long budgets and keep the results of one instruction per call.
// The bus is a template parameter the compiler can see, so memory and port accesses inline into
// the instruction handlers. Costs come from the tables in z80_tables.h. During a call the
// registers in CpuState are up to date only inside dispatchTrap: the memory and port callbacks
// must not read them (a long call works on a copy).
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "z80/cpu_state.h"
#include "z80/z80_tables.h"

namespace korvex {

template <class B>
concept Z80Bus = requires(B bus, uint16_t address, uint8_t value, CpuState& cpu) {
    { bus.readMemory(address) } -> std::convertible_to<uint8_t>;
    bus.writeMemory(address, value);
    { bus.portIn(address) } -> std::convertible_to<uint8_t>;
    bus.portOut(address, value);
    bus.dispatchTrap(cpu);
    bus.unknownOpcode(std::string_view{});
};

// The line reporting an undefined opcode, without its line end, handed to the bus's
// unknownOpcode (out of line: never on the hot path).
enum class UnknownOpcode { ed, ddEd, ddCb, fdCb, fdEd };
std::string unknownOpcodeLine(const CpuState& cpu, UnknownOpcode form, uint8_t first, uint8_t second,
                              uint16_t at);

// Runs instructions while the budget is positive; returns what is left: 0 or negative, or
// positive when the bus asked for a stop (stopRequested). With m1Wait every opcode fetch costs
// one T-state more.
template <bool m1Wait = false, Z80Bus Bus> int32_t cpuExecute(CpuState& cpu, Bus& bus, int32_t budget);

// Requests an interrupt between cpuExecute calls: nmiRequest, or a maskable request whose low
// byte is the data-bus byte. Requests are not latched.
template <Z80Bus Bus> void cpuInterrupt(CpuState& cpu, Bus& bus, uint16_t request);

} // namespace korvex

#include "z80/z80_execute.h"
