// The sound pump: samples, pacing by the device or by the clock, pause and the tape stall.
//
// The machine runs NOPs from cleared RAM (4 cycles each), so the program counter tells exactly
// how many cycles a pump call ran.
#include "driver/sound.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "device_test_support.h"
#include "machine/machine.h"

namespace korvex {
namespace {

using test::RecordingHost;

class FakeSoundDevice : public SoundDevice {
  public:
    int freeBuffers() override { return free; }
    void queueBuffer(std::span<const uint8_t, soundBufferSamples> samples) override {
        --free;
        queued.emplace_back(samples.begin(), samples.end());
    }
    int free = soundDeviceBuffers;
    std::vector<std::vector<uint8_t>> queued;
};

class SoundPumpTest : public ::testing::Test {
  protected:
    SoundPumpTest() {
        machine->cpu.pc = 0x4000; // cleared RAM: NOPs all the way
        machine->m1Wait = false;  // of 4 T-states each, as the instruction tables count them
        pump.device = &device;
    }
    uint16_t nopsRun(uint16_t from) const { return static_cast<uint16_t>(machine->cpu.pc - from); }

    RecordingHost host;
    std::unique_ptr<Machine> machine = std::make_unique<Machine>(host);
    Session session;
    FakeSoundDevice device;
    SoundPump pump;
};

TEST(SoundSample, Formula) {
    const struct {
        int32_t speakerSum, volume, frequencyKHz;
        uint8_t expected;
    } cases[] = {
        {0, 4, 4000, 192},   // silent output
        {200, 0, 4000, 192}, // volume 0
        {200, 4, 4000, 232}, // a whole slice high
        {100, 4, 4000, 212}, // an edge halfway through the slice
        {204, 4, 4000, 232}, // a slice overrun by part of an instruction
        {200, 6, 4000, 252}, // the loudest that fits
        {200, 8, 4000, 255}, // high volumes are held at 255, not wrapped to 16
        {200, 9, 4000, 255},   {100, 9, 4000, 237}, {20, 4, 400, 232}, // divisor 1
        {2000, 4, 40000, 232},                                         // divisor 100
    };
    for (const auto& c : cases)
        EXPECT_EQ(soundSample(c.speakerSum, c.volume, c.frequencyKHz), c.expected)
            << c.speakerSum << " " << c.volume << " " << c.frequencyKHz;
}

TEST_F(SoundPumpTest, OneBufferRunsOneSamplePeriodPerSample) {
    const struct {
        int32_t frequencyKHz;
        int nopsPerSample; // frequencyKHz / 20 cycles
    } cases[] = {{400, 5}, {4000, 50}, {40000, 500}};
    for (const auto& c : cases) {
        session.options.frequencyKHz = c.frequencyKHz;
        configureHardware(*machine, session);
        const uint16_t from = machine->cpu.pc;
        ASSERT_EQ(pumpSound(pump, *machine, session), 1);
        EXPECT_EQ(nopsRun(from), static_cast<uint16_t>(c.nopsPerSample * soundBufferSamples))
            << c.frequencyKHz;
    }
    EXPECT_EQ(device.queued.size(), 3u);
}

// Slices end after whole instructions of 23 cycles (EX (SP),IX), longer than a whole slice at
// 400 kHz: what a slice runs over is taken off the next, so the cycles run stay within one
// instruction of the samples' time.
TEST_F(SoundPumpTest, OvershootCarriesSoEmulatedTimeKeepsToRealTime) {
    for (int32_t frequency : {400, 1000, 4000}) {
        hardReset(*machine, session);
        session.options.frequencyKHz = frequency;
        configureHardware(*machine, session);
        machine->updateBandPeriod();
        for (uint16_t a = 0x4000; a < 0x7000; a += 2) {
            machine->writeMemory(a, 0xDD);
            machine->writeMemory(static_cast<uint16_t>(a + 1), 0xE3);
        }
        machine->cpu.pc = 0x4000;
        machine->cpu.sp = 0x7800;
        pump = SoundPump{};
        pump.device = &device;
        const int64_t start = machine->cycleCount;
        int samples = 0;
        for (; samples < 1000; samples += soundBufferSamples) {
            device.free = 1;
            ASSERT_EQ(pumpSound(pump, *machine, session), 1);
        }
        const int64_t due = static_cast<int64_t>(samples) * (frequency / 20);
        EXPECT_GE(machine->cycleCount - start, due) << frequency;
        EXPECT_LT(machine->cycleCount - start, due + 23) << frequency;
    }
}

TEST_F(SoundPumpTest, NothingRunsWithoutAFreeBuffer) {
    device.free = 0;
    const uint16_t from = machine->cpu.pc;
    EXPECT_EQ(pumpSound(pump, *machine, session), 0);
    EXPECT_EQ(machine->cpu.pc, from);
    EXPECT_TRUE(device.queued.empty());
}

TEST_F(SoundPumpTest, SamplesFollowTheSpeakerLevel) {
    machine->speakerLevel = 1;
    pumpSound(pump, *machine, session);
    machine->speakerLevel = 0;
    pumpSound(pump, *machine, session);
    session.options.volume = 0;
    machine->speakerLevel = 1;
    pumpSound(pump, *machine, session);
    ASSERT_EQ(device.queued.size(), 3u);
    EXPECT_EQ(device.queued[0], std::vector<uint8_t>(soundBufferSamples, 232));
    EXPECT_EQ(device.queued[1], std::vector<uint8_t>(soundBufferSamples, 192));
    EXPECT_EQ(device.queued[2], std::vector<uint8_t>(soundBufferSamples, 192));
}

TEST_F(SoundPumpTest, PausedSendsSilenceAndPresentsEvery11thBuffer) {
    session.paused = true;
    const uint16_t from = machine->cpu.pc;
    for (int k = 0; k < 23; ++k) {
        device.free = 1;
        pumpSound(pump, *machine, session);
    }
    EXPECT_EQ(machine->cpu.pc, from);
    EXPECT_EQ(host.framesPresented, 3); // buffers 1, 12 and 23
    EXPECT_EQ(device.queued.back(), std::vector<uint8_t>(soundBufferSamples, soundSilence));
}

TEST_F(SoundPumpTest, TapeStallHoldsTheMachineAndRepeatsTheLastLevel) {
    machine->tape.stallCycles = tapeByteStall; // 200 samples at 4000 kHz
    machine->clock.speakerSum = 200;           // the last slice before the stall was high
    const uint16_t from = machine->cpu.pc;
    pumpSound(pump, *machine, session);
    EXPECT_EQ(nopsRun(from), (soundBufferSamples - 200) * 50);
    EXPECT_EQ(machine->tape.stallCycles, 0);
    const std::vector<uint8_t>& samples = device.queued.at(0);
    EXPECT_EQ(std::vector<uint8_t>(samples.begin(), samples.begin() + 200), std::vector<uint8_t>(200, 232));
    EXPECT_EQ(std::vector<uint8_t>(samples.begin() + 200, samples.end()), std::vector<uint8_t>(312, 192));
}

TEST_F(SoundPumpTest, WithoutADeviceTheClockPacesOneBufferPer25_6ms) {
    pump.device = nullptr;
    const struct {
        uint64_t now;
        int filled;
    } steps[] = {
        {0, 1},        {0, 0},        {25599, 0},    {25600, 1},    {25600, 0}, {51200, 1}, // on time
        {128000, 1},   {128000, 1},   {128000, 1},   {128000, 0},   // three late: caught up
        {10000000, 1}, {10000000, 0}, {10025599, 0}, {10025600, 1}, // a long hold: no burst
    };
    for (const auto& s : steps) {
        host.clock = s.now;
        const uint16_t from = machine->cpu.pc;
        EXPECT_EQ(pumpSound(pump, *machine, session), s.filled) << s.now;
        EXPECT_EQ(nopsRun(from), s.filled * 50 * soundBufferSamples) << s.now;
    }
}

} // namespace
} // namespace korvex
