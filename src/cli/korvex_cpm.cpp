// korvex-cpm [--budget N] FILE: runs a CP/M .com program (such as a Z80 instruction exerciser) on
// our Z80 core.
//
// The program is loaded at 0x100 in a flat 64 KB memory. BDOS calls through address 5 (they
// reach a trap, served inside a core call) serve function 2 (character in E) and 9 (string at DE
// up to '$'); a jump to 0 (warm boot) ends the run. The core runs with a budget of 1 per call,
// one instruction, or of N: the same instructions either way.
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "z80/z80.h"

namespace {

using namespace korvex;

constexpr uint16_t loadAddress = 0x0100;
constexpr uint16_t bdosEntry = 0x0005;
constexpr uint16_t bdosReturn = 0xFE00;                           // top of the program area; holds a RET
constexpr size_t maxProgramSize = bdosReturn - loadAddress - 256; // leave room for the stack

struct CpmBus {
    std::array<uint8_t, 0x10000> memory{};
    uint8_t readMemory(uint16_t address) const { return memory[address]; }
    void writeMemory(uint16_t address, uint8_t value) { memory[address] = value; }
    uint8_t portIn(uint16_t) { return 0xFF; }
    void portOut(uint16_t, uint8_t) {}
    void dispatchTrap(CpuState& cpu);
    void unknownOpcode(std::string_view line) {
        std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
    }
};

void serveBdos(const CpuState& cpu, const CpmBus& bus) {
    const uint8_t function = static_cast<uint8_t>(cpu.bc);
    if (function == 2) {
        std::putchar(static_cast<uint8_t>(cpu.de));
    } else if (function == 9) {
        uint16_t address = cpu.de;
        for (int n = 0; n < 0x10000 && bus.memory[address] != '$'; ++n) std::putchar(bus.memory[address++]);
        std::fflush(stdout); // the exercisers print one line per test, minutes apart
    }
}

void CpmBus::dispatchTrap(CpuState& cpu) {
    serveBdos(cpu, *this);
}

} // namespace

int main(int argc, char** argv) {
    int32_t budget = 1;
    if (argc == 4 && std::string_view(argv[1]) == "--budget") {
        char* end = nullptr;
        const long value = std::strtol(argv[2], &end, 10);
        if (*end != 0 || value < 1 || value > 1'000'000) {
            std::fprintf(stderr, "korvex-cpm: --budget takes a number from 1 to 1000000\n");
            return 2;
        }
        budget = static_cast<int32_t>(value);
        argv += 2;
        argc -= 2;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvex-cpm [--budget N] FILE.com\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (!file) {
        std::fprintf(stderr, "korvex-cpm: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> program(maxProgramSize + 1);
    const size_t size = std::fread(program.data(), 1, program.size(), file);
    std::fclose(file);
    if (size > maxProgramSize) {
        std::fprintf(stderr, "korvex-cpm: %s is too big (at most %zu bytes)\n", argv[1], maxProgramSize);
        return 1;
    }

    auto busHolder = std::make_unique<CpmBus>();
    CpmBus& bus = *busHolder;
    for (size_t n = 0; n < size; ++n) bus.memory[loadAddress + n] = program[n];
    bus.memory[0x0000] = 0x76;    // warm boot: never executed, the loop stops at 0
    bus.memory[bdosEntry] = 0xC3; // JP bdosReturn; the address doubles as the top of memory
    bus.memory[bdosEntry + 1] = static_cast<uint8_t>(bdosReturn);
    bus.memory[bdosEntry + 2] = static_cast<uint8_t>(bdosReturn >> 8);
    bus.memory[bdosReturn] = 0xED; // the trap, then RET
    bus.memory[bdosReturn + 1] = 0xFE;
    bus.memory[bdosReturn + 2] = 0xC9;

    CpuState cpu;
    cpuReset(cpu);
    cpu.pc = loadAddress;
    cpu.sp = bdosReturn - 2; // a return from the program lands on the warm boot
    bus.memory[cpu.sp] = 0;
    bus.memory[cpu.sp + 1] = 0;

    int exitCode = 0;
    int64_t tStates = 0;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (cpu.pc == 0x0000) { // with a long budget, the HALT there has taken the rest of it
            break;
        } else if (cpu.iff & iffHalted) {
            std::fprintf(stderr, "\nkorvex-cpm: HALT at %04X with nothing to wake it\n", cpu.pc);
            exitCode = 3;
            break;
        }
        tStates += budget - cpuExecute(cpu, bus, budget);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("\n%lld T-states in %.2f s: %.1f emulated MHz\n", static_cast<long long>(tStates), seconds,
                seconds > 0 ? static_cast<double>(tStates) / seconds / 1e6 : 0.0);
    return exitCode;
}
