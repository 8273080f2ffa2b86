// Z80 core speed with one instruction per cpuExecute call (budget 1), as the run loop drives it.
// Reports emulated MHz (T-states per second / 10^6). Figures are printed, never asserted.
#include <benchmark/benchmark.h>

#include "steady.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "z80/z80.h"

namespace {

using namespace korvex;

struct FlatBus {
    std::array<uint8_t, 0x10000> memory{};
    uint8_t readMemory(uint16_t address) const { return memory[address]; }
    void writeMemory(uint16_t address, uint8_t value) { memory[address] = value; }
    uint8_t portIn(uint16_t) { return 0xFF; }
    void portOut(uint16_t, uint8_t) {}
    void dispatchTrap(CpuState&) {}
    void unknownOpcode(std::string_view) {}
};

constexpr int callsPerIteration = 1 << 20;

void runCalls(benchmark::State& state, CpuState& cpu, FlatBus& bus) {
    int64_t tStates = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int n = 0; n < callsPerIteration; ++n) tStates += 1 - cpuExecute(cpu, bus, 1);
        benchmark::DoNotOptimize(cpu.af);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["MHz"] = static_cast<double>(tStates) / seconds / 1e6;
    state.counters["Minstr/s"] = static_cast<double>(state.iterations()) * callsPerIteration / seconds / 1e6;
}

// The exerciser's opening tests: CRC updates, table walks, calls, 16-bit arithmetic. Its BDOS
// output goes to a RET; a warm boot starts it over.
void zexdocOpening(benchmark::State& state) {
    std::FILE* file = std::fopen(KORVEX_SHARED_DIR "/z80/zexdoc.com", "rb");
    if (!file) {
        state.SkipWithError("zexdoc.com not found");
        return;
    }
    auto bus = std::make_unique<FlatBus>();
    const size_t size = std::fread(&bus->memory[0x100], 1, 0xFD00 - 0x100, file);
    std::fclose(file);
    if (size == 0) {
        state.SkipWithError("zexdoc.com is empty");
        return;
    }
    const uint8_t low[] = {0xC3, 0x00, 0x01, 0x00, 0x00, 0xC3, 0x00, 0xFE}; // JP 0100h; BDOS: JP FE00h
    for (size_t n = 0; n < sizeof low; ++n) bus->memory[n] = low[n];
    bus->memory[0xFE00] = 0xC9;
    CpuState cpu;
    cpuReset(cpu);
    cpu.pc = 0x100;
    runCalls(state, cpu, *bus);
}
BENCHMARK(zexdocOpening)->Unit(benchmark::kMillisecond)->Apply(korvex::bench::steady);

// A token scanner in the manner of a BASIC interpreter: byte loads, compares, short jumps, a call.
void basicLikeLoop(benchmark::State& state) {
    auto bus = std::make_unique<FlatBus>();
    // clang-format off
    const std::vector<uint8_t> scanner = {
        0x21, 0x00, 0x02, // 0100 start: LD HL,0200h
        0x06, 0x40,       // 0103        LD B,64
        0x11, 0x00, 0x00, // 0105        LD DE,0
        0x7E,             // 0108 loop:  LD A,(HL)
        0x23,             // 0109        INC HL
        0xFE, 0x20,       // 010A        CP 20h
        0x28, 0x0E,       // 010C        JR Z,next
        0xD6, 0x30,       // 010E        SUB 30h
        0x38, 0x0A,       // 0110        JR C,next
        0xFE, 0x0A,       // 0112        CP 0Ah
        0x30, 0x06,       // 0114        JR NC,next
        0x83,             // 0116        ADD A,E
        0x5F,             // 0117        LD E,A
        0xCD, 0x30, 0x01, // 0118        CALL sub
        0x00,             // 011B        NOP
        0x10, 0xEA,       // 011C next:  DJNZ loop
        0xE5,             // 011E        PUSH HL
        0xC5,             // 011F        PUSH BC
        0xCB, 0x3B,       // 0120        SRL E
        0xC1,             // 0122        POP BC
        0xE1,             // 0123        POP HL
        0xC3, 0x00, 0x01, // 0124        JP start
    };
    const std::vector<uint8_t> sub = {
        0xF5,             // 0130 sub:   PUSH AF
        0x3A, 0x00, 0x03, // 0131        LD A,(0300h)
        0x07,             // 0134        RLCA
        0xE6, 0x7F,       // 0135        AND 7Fh
        0xB2,             // 0137        OR D
        0x32, 0x00, 0x03, // 0138        LD (0300h),A
        0xF1,             // 013B        POP AF
        0xC9,             // 013C        RET
    };
    // clang-format on
    for (size_t n = 0; n < scanner.size(); ++n) bus->memory[0x100 + n] = scanner[n];
    for (size_t n = 0; n < sub.size(); ++n) bus->memory[0x130 + n] = sub[n];
    const char text[] = "10 FOR I=1 TO 250:PRINT I*3;:NEXT I:GOTO 10 ";
    for (int n = 0; n < 64; ++n) bus->memory[0x200 + n] = static_cast<uint8_t>(text[n % (sizeof text - 1)]);
    CpuState cpu;
    cpuReset(cpu);
    cpu.pc = 0x100;
    runCalls(state, cpu, *bus);
}
BENCHMARK(basicLikeLoop)->Unit(benchmark::kMillisecond)->Apply(korvex::bench::steady);

} // namespace
