#include "z80/z80.h"

#include <array>
#include <cstdio>

namespace korvex {

void cpuReset(CpuState& cpu) {
    const bool report = cpu.reportUnknown;
    const uint32_t id = cpu.cpuId;
    cpu = CpuState{};
    cpu.reportUnknown = report;
    cpu.cpuId = id;
}

uint8_t refreshAsRead(const CpuState& cpu, bool m1Wait) {
    const int step = edCycles[0x5F] + (m1Wait ? 2 : 0) - 1; // its two opcode fetches wait too
    return static_cast<uint8_t>((cpu.r & 0x80) | ((cpu.r + step) & 0x7F));
}

std::array<uint8_t, registerBlockSize> saveRegisterBlock(const CpuState& cpu) {
    std::array<uint8_t, registerBlockSize> b{};
    const uint16_t pairs[] = {cpu.af, cpu.bc, cpu.de,  cpu.hl,  cpu.ix,  cpu.iy,
                              cpu.pc, cpu.sp, cpu.af2, cpu.bc2, cpu.de2, cpu.hl2};
    for (int n = 0; n < 12; ++n) {
        b[2 * n] = static_cast<uint8_t>(pairs[n]);
        b[2 * n + 1] = static_cast<uint8_t>(pairs[n] >> 8);
    }
    b[24] = cpu.iff;
    b[25] = cpu.i;
    b[26] = cpu.r;
    return b;
}

void loadRegisterBlock(CpuState& cpu, const uint8_t* b) {
    uint16_t* pairs[] = {&cpu.af, &cpu.bc, &cpu.de,  &cpu.hl,  &cpu.ix,  &cpu.iy,
                         &cpu.pc, &cpu.sp, &cpu.af2, &cpu.bc2, &cpu.de2, &cpu.hl2};
    for (int n = 0; n < 12; ++n) *pairs[n] = static_cast<uint16_t>(b[2 * n] | (b[2 * n + 1] << 8));
    cpu.iff = b[24];
    cpu.i = b[25];
    cpu.r = b[26];
}

} // namespace korvex

namespace korvex {

std::string unknownOpcodeLine(const CpuState& cpu, UnknownOpcode form, uint8_t first, uint8_t second,
                              uint16_t at) {
    const unsigned long id = cpu.cpuId;
    std::array<char, 80> line{};
    switch (form) {
    case UnknownOpcode::ed:
        std::snprintf(line.data(), line.size(), "[Z80 %lX] Unrecognized instruction: ED %02X at PC=%04X", id,
                      first, at);
        break;
    case UnknownOpcode::ddEd:
        std::snprintf(line.data(), line.size(), "[Z80 %lX] Unrecognized instruction: DD %02X at PC=%04X", id,
                      first, at);
        break;
    case UnknownOpcode::ddCb:
        std::snprintf(line.data(), line.size(),
                      "[Z80 %lX] Unrecognized instruction: DD CB %02X %02X at PC=%04X", id, first, second,
                      at);
        break;
    case UnknownOpcode::fdCb:
        std::snprintf(line.data(), line.size(),
                      "[Z80 %lX] Unrecognized instruction: FD CB %02X %02X at PC=%04X", id, first, second,
                      at);
        break;
    case UnknownOpcode::fdEd:
        std::snprintf(line.data(), line.size(), "Unrecognized instruction: FD %02X at PC=%04X", first, at);
        break;
    }
    return line.data();
}

} // namespace korvex
