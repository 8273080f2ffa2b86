// The monitor's own cassette routines, as they run without the emulator's tape traps: what the
// write routines put on the output bit of port 0xAF, played back into its input bit, must read
// back through the leader search and the read-byte routine. A small bus of our own records the
// output bit and plays it into the input bit (bit 7), with no tape deck in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "machine/builtin_firmware.h"
#include "z80/z80.h"

namespace korvex::test {
namespace {

constexpr uint16_t motorLeader = 0x3A81, tapeWrite = 0x3AA9, tapeSync = 0x3AF3, tapeRead = 0x3B48;
constexpr uint16_t stub = 0x5000, results = 0x6000;

struct CassetteBus {
    std::array<uint8_t, 65536> memory{};
    int64_t now = 0;
    std::vector<std::pair<int64_t, int>> recorded; // output bit 0 changes: time, new level
    const std::vector<std::pair<int64_t, int>>* playback = nullptr;
    int64_t playbackStart = 0;
    int outputLevel = 0;
    size_t cursor = 0;
    int level = 0;

    CassetteBus() { std::copy(builtinMonitor.begin(), builtinMonitor.end(), memory.begin()); }
    uint8_t readMemory(uint16_t address) const { return memory[address]; }
    void writeMemory(uint16_t address, uint8_t value) {
        if (address >= 0x4000) memory[address] = value;
    }
    uint8_t portIn(uint16_t port) {
        if ((port & 0xFF) != 0xAF || !playback) return 0;
        const int64_t t = now - playbackStart; // time only moves on: advance through the recording
        while (cursor < playback->size() && (*playback)[cursor].first <= t)
            level = (*playback)[cursor++].second;
        return static_cast<uint8_t>(level << 7);
    }
    void portOut(uint16_t port, uint8_t value) {
        if ((port & 0xFF) != 0xAF || (value & 1) == outputLevel) return;
        outputLevel = value & 1;
        recorded.emplace_back(now, outputLevel);
    }
    void dispatchTrap(CpuState&) {}
    void unknownOpcode(std::string_view) {}
};

// Runs the code at `stub` until it reaches its final JR $ (or the cycle limit).
bool runStub(CassetteBus& bus, const std::vector<uint8_t>& code, int64_t limit) {
    std::copy(code.begin(), code.end(), bus.memory.begin() + stub);
    CpuState cpu;
    cpuReset(cpu);
    cpu.pc = stub;
    cpu.sp = 0x8000;
    const auto end = static_cast<uint16_t>(stub + code.size() - 2);
    while (cpu.pc != end) {
        if (bus.now > limit) return false;
        bus.now += 1 - cpuExecute(cpu, bus, 1);
    }
    return true;
}

void call(std::vector<uint8_t>& code, uint16_t address) {
    code.insert(code.end(), {0xCD, uint8_t(address), uint8_t(address >> 8)});
}

using Edges = std::vector<std::pair<int64_t, int>>;

// The output bit's changes while the monitor writes a leader and `bytes`.
Edges writeSignal(const std::vector<uint8_t>& bytes) {
    CassetteBus writer;
    std::vector<uint8_t> code;
    call(code, motorLeader);
    for (uint8_t byte : bytes) {
        code.insert(code.end(), {0x3E, byte}); // LD A,byte
        call(code, tapeWrite);
    }
    code.insert(code.end(), {0x18, 0xFE});
    EXPECT_TRUE(runStub(writer, code, 40'000'000));
    return writer.recorded;
}

// The leader search and `count` byte reads over `playback`; nothing when the leader is not found.
std::vector<uint8_t> readSignal(const Edges& playback, size_t count) {
    CassetteBus reader;
    reader.playback = &playback;
    reader.playbackStart = 1000; // the tape starts a little after the reader
    std::vector<uint8_t> code;
    call(code, tapeSync);
    code.insert(code.end(), {0x38, uint8_t(5 + 6 * count)}); // JR C,failed
    for (size_t i = 0; i < count; ++i) {
        call(code, tapeRead);
        code.insert(code.end(), {0x32, uint8_t(results + i), uint8_t((results + i) >> 8)}); // LD (nn),A
    }
    code.insert(code.end(),
                {0x3E, 0x01, 0x32, uint8_t(results + 0x100), uint8_t((results + 0x100) >> 8)}); // done
    code.insert(code.end(), {0x18, 0xFE});
    EXPECT_TRUE(runStub(reader, code, 40'000'000));
    if (reader.memory[results + 0x100] != 1) return {};
    return {reader.memory.begin() + results, reader.memory.begin() + results + count};
}

// The reader takes the split between short and long halves from the leader, so a tape played
// slower or faster (or written in the other timing) reads back; a line held high before the
// leader, as a copy with the polarity swapped holds it through the recorder's pause, is waited
// out like a silence.
TEST(CassetteSignal, BytesWrittenAsASignalReadBackSlowFastOrHeld) {
    const std::vector<uint8_t> bytes = {0xD3, 0x00, 0xFF, 0x5A, 0xA5, 0x01, 0x80, 0x4D};
    const Edges recorded = writeSignal(bytes);
    ASSERT_GT(recorded.size(), 4000u);
    const struct {
        const char* name;
        double speed;
        int64_t heldCycles;
    } cases[] = {{"as written", 1.0, 0},
                 {"25 % faster", 0.75, 0},
                 {"30 % slower", 1.3, 0},
                 {"held high 0.1 s", 1.0, 400'000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Edges playback;
        if (c.heldCycles > 0) playback.emplace_back(recorded[0].first - c.heldCycles, 1);
        for (const auto& [at, level] : recorded)
            playback.emplace_back(static_cast<int64_t>(static_cast<double>(at) * c.speed), level);
        EXPECT_EQ(readSignal(playback, bytes.size()), bytes);
    }
}

TEST(CassetteSignal, ReadingGivesUpWithoutASignal) {
    // The leader search waits through the silence a tape starts with; a byte does not wait.
    for (auto [routine, seconds] : {std::pair<uint16_t, int>{tapeSync, 12}, {tapeRead, 2}}) {
        CassetteBus bus;
        std::vector<uint8_t> code;
        call(code, routine);
        code.insert(code.end(), {0x9F, 0x32, uint8_t(results), uint8_t(results >> 8)}); // SBC A,A ; LD (nn),A
        code.insert(code.end(), {0x18, 0xFE});
        ASSERT_TRUE(runStub(bus, code, seconds * 4'000'000))
            << "routine " << routine << " must return within " << seconds << " s";
        EXPECT_EQ(bus.memory[results], 0xFF) << "carry set: failure";
    }
}

} // namespace
} // namespace korvex::test
