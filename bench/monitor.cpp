// Our monitor waiting at its prompt, headless, rendering on: it waits for a key in HALT while
// the frame interrupt scans the matrix and blinks the cursor. Reported as realtime_x, emulated
// time over wall time; the target is at least 800. Also with the screen the VG5000's BASIC
// shows, which the monitor leaves alone but for the cursor.
#include <benchmark/benchmark.h>

#include "steady.h"

#include <memory>

#include "machine/firmware_files.h"
#include "machine/machine.h"

namespace {

using namespace korvex;

// The screen the VG5000's BASIC leaves: short code, every row starting with a delimiter (code
// 0x80, whose bit 7 would otherwise pick a set in video RAM), then text and spaces.
void showBasicScreen(Machine& machine) {
    Ef9345State& chip = machine.ef9345;
    const char* lines[] = {"VG5000 BASIC", "Ok", "10 PRINT \"HELLO\"", "20 GOTO 10", "RUN", "Ok"};
    for (int row = 0; row < 32; row = row == 0 ? 8 : row + 1) { // the service row, then the bulk
        const int line = row - 8;
        const char* text = line >= 0 && line < 6 ? lines[line] : "";
        for (int col = 0; col < 40; ++col) {
            const int offset = row * 64 + col;
            chip.vram[offset] = 0x07; // white
            chip.vram[offset + 0x800] = col == 0 ? 0x80 : ' ';
        }
        for (int col = 1; *text && col < 40; ++col) chip.vram[row * 64 + col + 0x800] = uint8_t(*text++);
    }
    ef9345Write(chip, machine.renderer, 0x21, 0xC7); // PAT: short code, every zone, flash
    ef9345Write(chip, machine.renderer, 0x28, 0x83);
}

// `basicScreen`: the same, with the monitor's picture replaced by the BASIC's. The target for it
// is within 1.5 times the monitor's own idle cost.
void idle(benchmark::State& state, bool basicScreen) {
    QuietHost host;
    auto machine = std::make_unique<Machine>(host);
    Session session;
    FirmwarePaths none; // no folder: our own monitor and character set
    loadFirmware(machine->firmware, none);
    hardReset(*machine, session);
    const int32_t slice = session.options.frequencyKHz / 20; // one sound sample
    const int32_t frame = session.options.frequencyKHz * 20;
    auto runFrame = [&] {
        for (int32_t done = 0; done < frame;) done += machine->runSlice(slice);
    };
    for (int i = 0; i < 50; ++i) runFrame(); // banner and prompt
    if (basicScreen) showBasicScreen(*machine);
    for (auto _ : state) runFrame();
    state.counters["realtime_x"] =
        benchmark::Counter(0.020 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MonitorIdle(benchmark::State& state) {
    idle(state, false);
}
void BM_MonitorIdleBasicScreen(benchmark::State& state) {
    idle(state, true);
}
BENCHMARK(BM_MonitorIdle)->Unit(benchmark::kMicrosecond)->Apply(korvex::bench::steady);
BENCHMARK(BM_MonitorIdleBasicScreen)->Unit(benchmark::kMicrosecond)->Apply(korvex::bench::steady);

} // namespace
