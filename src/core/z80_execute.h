// Template implementation of the Z80 core (included by z80.h).
// PLACEHOLDER: the real core replaces this file.
#pragma once

namespace korvex {

template <Z80Bus Bus> int32_t cpuExecute(CpuState& cpu, Bus& bus, int32_t budget) {
    cpu.cyclesLeft = budget;
    while (cpu.cyclesLeft > 0) {
        (void)bus.readMemory(cpu.pc++);
        cpu.cyclesLeft -= 4;
    }
    return cpu.cyclesLeft;
}

template <Z80Bus Bus> void cpuInterrupt(CpuState& cpu, Bus& bus, uint16_t request) {
    (void)cpu; (void)bus; (void)request;
}

} // namespace korvex
