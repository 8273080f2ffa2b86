// The libretro core against the headless program, on the same workloads in one run: retro_run
// of one frame (the core loaded with dlopen, as a front end loads it) and the headless program's
// frame (the driver's runFrames(1), as --frames runs it). Then the size a rewind buffer of 60 s
// at one state per frame takes, with the states stored as RetroArch's rewind stores them: each
// state as its difference to the next one, in runs of changed 16-bit words.
#include <benchmark/benchmark.h>

#include "steady.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "libretro/frontend.h"
#include "machine/firmware_files.h"
#include "machine/machine.h"
#include "machine/snapshot.h"

namespace {

using namespace korvex;

// The workloads as snapshots both sides start from: our monitor idle at its prompt, and a
// program that keeps the processor busy and plays a tone.
struct Workloads {
    std::string folder;
    std::string idle, tone;
    Workloads() {
        folder = (std::filesystem::temp_directory_path() / "korvex-bench-libretro").string();
        std::filesystem::create_directories(folder + "/system");
        idle = folder + "/idle.vud";
        tone = folder + "/tone.vud";
        QuietHost host;
        auto machine = std::make_unique<Machine>(host);
        Driver driver(*machine);
        driver.loadFirmware({});
        driver.hardReset();
        driver.runFrames(50);
        driver.saveSnapshot(idle);
        // LD A,08h; OUT (AFh),A; LD B,40h; DJNZ $; LD A,0; OUT (AFh),A; LD B,50h; DJNZ $; JR back.
        const uint8_t program[] = {0x3E, 0x08, 0xD3, 0xAF, 0x06, 0x40, 0x10, 0xFE, 0x3E,
                                   0x00, 0xD3, 0xAF, 0x06, 0x50, 0x10, 0xFE, 0x18, 0xEE};
        for (size_t i = 0; i < sizeof program; ++i) machine->memory.ram[0x1000 + i] = program[i];
        machine->cpu.pc = 0x5000;
        driver.runFrames(5);
        driver.saveSnapshot(tone);
    }
    const std::string& of(int64_t n) const { return n == 0 ? idle : tone; }
};

const Workloads& workloads() {
    static const Workloads made;
    return made;
}

void setLabel(benchmark::State& state) {
    state.SetLabel(state.range(0) == 0 ? "monitor idle" : "busy, with a tone");
}

void BM_HeadlessFrame(benchmark::State& state) {
    QuietHost host;
    auto machine = std::make_unique<Machine>(host);
    Driver driver(*machine);
    driver.loadFirmware({});
    driver.hardReset();
    driver.loadSnapshot(workloads().of(state.range(0)));
    const std::function<bool()> stop = [] { return false; }; // as the headless program asks
    for (auto _ : state) driver.runFrames(1, stop);
    setLabel(state);
}
BENCHMARK(BM_HeadlessFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Apply(korvex::bench::steady);

void BM_RetroRun(benchmark::State& state) {
    testing::Frontend frontend(KORVEX_LIBRETRO_CORE);
    if (!frontend.error.empty()) {
        state.SkipWithError(frontend.error.c_str());
        return;
    }
    frontend.systemFolder = workloads().folder + "/system";
    frontend.saveFolder = workloads().folder;
    frontend.options["korvex_timing"] = "real"; // the headless program's timing: the same instructions
    frontend.start();
    if (!frontend.load(workloads().of(state.range(0)))) {
        state.SkipWithError("the core refused the workload");
        return;
    }
    // The front end's own work (keeping the samples, copying a new picture) is not the core's.
    frontend.keepSamples = false;
    frontend.keepFrames = false;
    for (auto _ : state) frontend.api.run();
    setLabel(state);
}
BENCHMARK(BM_RetroRun)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Apply(korvex::bench::steady);

// Bytes one stored difference takes: a run header (two 16-bit counts) per run of changed words,
// the words themselves, and the entry's two links.
size_t differenceBytes(const std::vector<uint8_t>& from, const std::vector<uint8_t>& to) {
    size_t bytes = 2 * sizeof(size_t);
    bool inRun = false;
    for (size_t i = 0; i + 1 < from.size(); i += 2) {
        const bool changed = from[i] != to[i] || from[i + 1] != to[i + 1];
        if (changed) bytes += 2 + (inRun ? 0 : 4);
        inRun = changed;
    }
    return bytes;
}

void printRewindSizes() {
    struct Content {
        const char* name;
        std::string path;
    };
    // The help text typed over and over: the screen scrolls all the time.
    const std::string scrolling = workloads().folder + "/scrolling.bas";
    if (std::FILE* file = std::fopen(scrolling.c_str(), "wb")) {
        for (int n = 0; n < 200; ++n) std::fputs("help\r", file);
        std::fclose(file);
    }
    const std::vector<Content> contents = {{"monitor idle", workloads().idle},
                                           {"busy, with a tone", workloads().tone},
                                           {"scrolling text", scrolling}};
    std::printf("\nRewind buffer, 60 s at one state per frame (3000 states):\n");
    for (const Content& content : contents) {
        testing::Frontend frontend(KORVEX_LIBRETRO_CORE);
        if (!frontend.error.empty()) return;
        frontend.systemFolder = workloads().folder + "/system";
        frontend.saveFolder = workloads().folder;
        frontend.start();
        if (!frontend.load(content.path)) continue;
        std::vector<uint8_t> previous = frontend.serialize();
        size_t total = previous.size();
        for (int frame = 0; frame < 3000; ++frame) {
            frontend.run();
            std::vector<uint8_t> next = frontend.serialize();
            total += differenceBytes(next, previous);
            previous.swap(next);
        }
        std::printf("  %-20s state %zu bytes, buffer %.2f MB (uncompressed: %.1f MB)\n", content.name,
                    previous.size(), static_cast<double>(total) / (1 << 20),
                    3000.0 * static_cast<double>(previous.size()) / (1 << 20));
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRewindSizes();
    return 0;
}
