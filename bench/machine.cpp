// Whole-machine throughput: runSlice as the sound pump calls it (200-cycle slices at 4000 kHz),
// with the frame interrupt, bands and rendering on. Target: at least 2400 emulated MHz.
#include <benchmark/benchmark.h>

#include "steady.h"

#include <memory>

#include "machine/machine.h"

namespace {

using namespace korvex;

// A tokenizer-like loop of the kind a BASIC interpreter spends its time in, run from RAM:
//   4000 start: LD SP,7F00h ; LD HL,4100h ; LD B,0
//   4008 loop:  LD A,(HL) ; INC HL ; CP 20h ; JR Z,skip ; CALL classify ; PUSH HL ; POP DE
//   4014 skip:  DJNZ loop ; LD A,(IX+0) ; ADD A,(HL) ; LD (IX+1),A ; JP start
//   4025 classify: SUB 30h ; JR C,done ; CP 0Ah ; RLA ; AND 0Fh ; EX DE,HL ; ADD HL,HL ; EX DE,HL
//   4031 done:  RET
constexpr uint8_t program[] = {
    0x31, 0x00, 0x7F, 0x21, 0x00, 0x41, 0x06, 0x00,                         // start
    0x7E, 0x23, 0xFE, 0x20, 0x28, 0x05, 0xCD, 0x25, 0x40, 0xE5, 0xD1, 0x00, // loop
    0x10, 0xF2, 0xDD, 0x7E, 0x00, 0x86, 0xDD, 0x77, 0x01, 0xC3, 0x00, 0x40, // skip
    0x00, 0x00, 0x00, 0x00, 0x00, 0xD6, 0x30, 0x38, 0x09, 0xFE, 0x0A, 0x17,
    0xE6, 0x0F, 0xEB, 0x29, 0xEB, // classify
    0x00, 0x00, 0x00, 0xC9,
};

class NoHost : public QuietHost {};

void BM_RunSlice(benchmark::State& state) {
    NoHost host;
    auto machine = std::make_unique<Machine>(host);
    Session session;
    hardReset(*machine, session);
    for (size_t i = 0; i < sizeof program; ++i)
        machine->writeMemory(static_cast<uint16_t>(0x4000 + i), program[i]);
    for (int i = 0; i < 256; ++i)
        machine->writeMemory(static_cast<uint16_t>(0x4100 + i), static_cast<uint8_t>(i * 13));
    machine->cpu.pc = 0x4000;
    machine->cpu.ix = 0x4300;
    int64_t cycles = 0;
    for (auto _ : state) {
        for (int n = 0; n < 1000; ++n) machine->runSlice(200);
        cycles += 200 * 1000;
    }
    state.counters["emulated_MHz"] =
        benchmark::Counter(static_cast<double>(cycles) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RunSlice)->Unit(benchmark::kMillisecond)->Apply(korvex::bench::steady);

} // namespace
