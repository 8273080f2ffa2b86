// A recording in the deck: played into the cassette input bit and recorded from the output bit
// in emulated time while the motor runs; the ROM's own routines with the traps out of the way;
// the machine running fast while the motor turns it.
#include <gtest/gtest.h>

#include <memory>

#include "chips/tape.h"
#include "device_test_support.h"
#include "driver/driver.h"
#include "driver/sound.h"
#include "formats/wav_file.h"
#include "machine/machine.h"

namespace korvex {
namespace {

using test::Bytes;
using test::RecordingHost;
using test::ScratchFolder;

constexpr int32_t khz = 4000;
constexpr int64_t perSecond = khz * 1000;

// Levels whose value tells their index: high for samples whose bit 5 is set.
Bytes stripes(size_t count) {
    Bytes levels(count);
    for (size_t i = 0; i < count; ++i) levels[i] = (i & 32) ? signalHigh : signalLow;
    return levels;
}

class SignalTapeTest : public ::testing::Test {
  protected:
    void mountRecording(const Bytes& levels, int32_t rate, bool writable) {
        const std::string path = scratch.file("tape.wav");
        ASSERT_TRUE(writeWavFile(path, levels, rate, 8));
        ASSERT_TRUE(mountTape(tape, path, host));
        tape.writeProtected = !writable;
    }
    int64_t cycleOfSample(int64_t sample, int32_t rate) const {
        return start + (sample * perSecond + rate - 1) / rate;
    }

    ScratchFolder scratch;
    RecordingHost host;
    TapeState tape;
    int64_t start = 1'000'000; // the motor starts here
};

TEST_F(SignalTapeTest, TheInputBitFollowsTheRecordingWhileTheMotorRuns) {
    for (int32_t rate : {44100, 22050, 8000}) {
        SCOPED_TRACE(rate);
        mountRecording(stripes(rate * 2), rate, false);
        EXPECT_TRUE(isSignalTape(tape));
        EXPECT_EQ(tapeCounterUnitOf(tape), rate);
        tapePortWrite(tape, 0x02, start, khz, host); // motor on
        for (int64_t sample : {0, 1, 31, 32, 33, 63, 64, 1000, 1055, rate + 7}) {
            const int64_t cycle = cycleOfSample(sample, rate);
            EXPECT_EQ(tapeInputBit(tape, cycle, khz, host), (sample & 32) ? 0x80 : 0) << sample;
            EXPECT_EQ(tape.position, sample);
        }
        // The motor stops: the tape stands still and the input is quiet.
        const int64_t stop = cycleOfSample(rate + 40, rate);
        tapePortWrite(tape, 0x00, stop, khz, host);
        EXPECT_EQ(tapeInputBit(tape, stop + perSecond, khz, host), 0);
        EXPECT_EQ(tape.position, rate + 40);
        // Started again, it goes on from there.
        tapePortWrite(tape, 0x02, stop + perSecond, khz, host);
        tapeAdvance(tape, stop + perSecond + (perSecond * 10 + rate - 1) / rate, khz, host);
        EXPECT_EQ(tape.position, rate + 50);
        EXPECT_TRUE(unloadTape(tape, host));
        start += 10 * perSecond;
    }
}

TEST_F(SignalTapeTest, TheCounterMovesEachSecondAndTheEndIsReportedOnce) {
    mountRecording(stripes(44100 * 3 / 2), 44100, false);
    tapePortWrite(tape, 0x02, start, khz, host);
    const int refreshes = host.statusRefreshes;
    for (int64_t cycle = start; cycle < start + 3 * perSecond; cycle += 1000)
        tapeAdvance(tape, cycle, khz, host);
    EXPECT_EQ(host.statusRefreshes - refreshes, 1) << "once, at 1 s; the end is 1.5 s";
    EXPECT_EQ(tape.position, tape.length);
    EXPECT_EQ(tapeCounterText(tape), "0001");
    EXPECT_EQ(host.warningCount, 0) << "a recording that only runs to its end says nothing";
    EXPECT_EQ(tapeInputBit(tape, start + 3 * perSecond, khz, host), 0);
    EXPECT_EQ(tapeInputBit(tape, start + 4 * perSecond, khz, host), 0);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(host.warnings[0].message, messageEndOfTape);
    seekTape(tape, 0, host); // rewound: reported again at the next end
    EXPECT_EQ(tapeInputBit(tape, start + 4 * perSecond, khz, host), 0);
    tapeAdvance(tape, start + 6 * perSecond, khz, host);
    tapeInputBit(tape, start + 6 * perSecond, khz, host);
    EXPECT_EQ(host.warnings.size(), 2u);
}

TEST_F(SignalTapeTest, TheOutputBitIsRecordedAsASquareWaveFromItsFirstEdge) {
    ASSERT_TRUE(mountTape(tape, scratch.file("new.wav"), host)); // a new name: an empty recording
    tape.writeProtected = false;
    EXPECT_EQ(tape.length, 0);
    EXPECT_EQ(tape.sampleRate, 44100);
    tapePortWrite(tape, 0x02, start, khz, host); // motor on, nothing recorded yet
    tapeAdvance(tape, start + perSecond / 10, khz, host);
    EXPECT_FALSE(tape.recording);
    EXPECT_EQ(tape.length, 0);
    // Edges every 100 samples from the first one on (4410 samples after the motor started).
    const int64_t first = start + perSecond / 10;
    const auto at = [&](int64_t sample) { return first + (sample * perSecond + 44099) / 44100; };
    uint8_t value = 0x03;
    for (int edge = 0; edge < 20; ++edge) {
        tapePortWrite(tape, value, at(edge * 100), khz, host);
        value ^= 0x01;
    }
    tapePortWrite(tape, 0x00, at(2000), khz, host); // motor off: the end, written back at once
    EXPECT_FALSE(tape.modified);
    EXPECT_EQ(tape.savesWritten, 1u);
    ASSERT_EQ(tape.length, 2000);
    tapePortWrite(tape, 0x01, at(3000), khz, host); // motor off: nothing
    EXPECT_EQ(tape.length, 2000);

    ASSERT_TRUE(flushTape(tape));
    WavSignal written;
    ASSERT_TRUE(readWavFile(tape.path, 0, written));
    ASSERT_EQ(written.count, 2000);
    for (int i = 0; i < 2000; ++i) {
        const uint8_t expected = (i / 100) % 2 == 0 ? signalHigh : signalLow;
        ASSERT_EQ(written.levels[static_cast<size_t>(i)], expected) << i;
    }
}

TEST_F(SignalTapeTest, AProtectedRecordingIsNotRecordedOver) {
    const Bytes levels = stripes(44100);
    mountRecording(levels, 44100, false);
    for (int run = 0; run < 2; ++run) {
        const int64_t from = start + run * perSecond;
        tapePortWrite(tape, 0x02, from, khz, host);
        for (int edge = 0; edge < 10; ++edge)
            tapePortWrite(tape, edge % 2 ? 0x02 : 0x03, from + edge * 1000, khz, host);
        tapePortWrite(tape, 0x00, from + 20000, khz, host);
    }
    EXPECT_EQ(host.warnings.size(), 2u) << "warning 24 once per motor run";
    EXPECT_EQ(host.last.message, messageTapeWriteProtected);
    EXPECT_FALSE(tape.modified);
    EXPECT_EQ(Bytes(tape.data.get(), tape.data.get() + tape.length), levels);
}

TEST_F(SignalTapeTest, ABadRecordingIsRefusedWithItsReasonAndLeavesTheDeckEmpty) {
    const std::string path = scratch.file("bad.wav");
    test::writeFile(path, Bytes(1000, 0x55));
    EXPECT_FALSE(mountTape(tape, path, host));
    EXPECT_FALSE(tape.loaded);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(host.warnings[0].message, messageRecordingUnreadable);
    EXPECT_EQ(host.warnings[0].detail, path);
    EXPECT_EQ(host.warnings[0].reason, wavReason::notWave); // shown in the program's language
    EXPECT_EQ(test::readFile(path), Bytes(1000, 0x55));
}

// ---- In the machine ----------------------------------------------------------------------

class SignalMachineTest : public ::testing::Test {
  protected:
    SignalMachineTest() {
        session.programFolder = scratch.path().string() + "/";
        hardResetWithFiles(*machine, session);
        machine->cpu.pc = 0x4000; // cleared RAM: NOPs
    }
    uint8_t romByte(int32_t at) const { return machine->readMemory(static_cast<uint16_t>(at)); }

    ScratchFolder scratch;
    RecordingHost host;
    std::unique_ptr<Machine> machine = std::make_unique<Machine>(host);
    Session session;
};

TEST_F(SignalMachineTest, ARecordingTakesTheTrapsOutOfTheRomsWay) {
    const uint8_t ownWrite = machine->firmware.basic11[basicTapeWrite];
    EXPECT_EQ(romByte(basicTapeWrite), 0xED);
    EXPECT_EQ(romByte(basicLeaderRoutine), 0xC9);
    ASSERT_TRUE(writeWavFile(scratch.file("t.wav"), stripes(1000), 44100, 8));
    ASSERT_TRUE(mountTape(machine->tape, scratch.file("t.wav"), host));
    machine->runSlice(200);
    for (int32_t at : {basicTapeWrite, basicTapeSync, basicTapeRead, basicBlockEndJump, basicLeaderRoutine})
        EXPECT_NE(romByte(at), at == basicBlockEndJump ? 0xAF : at == basicLeaderRoutine ? 0xC9 : 0xED) << at;
    EXPECT_NE(romByte(basicTapeWrite), ownWrite) << "the image itself holds the patch no longer";

    // The input bit through the port map, at the machine's own time.
    machine->portOut(0xAF, 0x02);
    bool high = false, low = false;
    for (int slice = 0; slice < 40; ++slice) {
        machine->runSlice(200);
        const uint8_t in = machine->portIn(0xAF);
        high = high || in == 0x80;
        low = low || in == 0x00;
        EXPECT_EQ(in & 0x7F, 0);
    }
    EXPECT_TRUE(high && low);
    // A hard reset keeps the recording and its ROM; ejecting it brings the traps back.
    hardResetWithFiles(*machine, session);
    machine->runSlice(200);
    EXPECT_NE(romByte(basicTapeWrite), 0xED);
    EXPECT_FALSE(machine->tape.motor) << "the reset stops the motor";
    ASSERT_TRUE(unloadTape(machine->tape, host));
    machine->runSlice(200);
    EXPECT_EQ(romByte(basicTapeWrite), 0xED);
    EXPECT_EQ(romByte(basicTapeWrite + 1), 0xFE);
    EXPECT_EQ(romByte(basicLeaderRoutine), 0xC9);
}

// A host whose clock moves 1 ms each time it is read.
class TickingHost : public RecordingHost {
  public:
    std::uint64_t nowMicroseconds() override { return clock += 1000; }
};

TEST(FastRun, RunsWhileHeldOrWhileTheMotorTurnsARecording) {
    ScratchFolder scratch;
    TickingHost host;
    auto machine = std::make_unique<Machine>(host);
    Session session;
    machine->cpu.pc = 0x4000;
    SoundPump pump; // no device: samples would be dropped anyway
    EXPECT_FALSE(fastRunWanted(*machine, session));
    EXPECT_EQ(runFast(pump, *machine, session, 0, false), 0) << "neither held nor wanted";
    EXPECT_EQ(runFast(pump, *machine, session, host.clock + 5000, true), 5) << "a buffer per clock reading";

    ASSERT_TRUE(writeWavFile(scratch.file("t.wav"), stripes(1000), 44100, 8));
    ASSERT_TRUE(mountTape(machine->tape, scratch.file("t.wav"), host));
    EXPECT_FALSE(fastRunWanted(*machine, session)) << "the motor is off";
    machine->portOut(0xAF, 0x02);
    EXPECT_TRUE(fastRunWanted(*machine, session));
    EXPECT_EQ(runFast(pump, *machine, session, host.clock + 3000, false), 3);
    setPause(*machine, session, true);
    EXPECT_EQ(runFast(pump, *machine, session, host.clock + 3000, true), 0) << "paused";
    setPause(*machine, session, false);
    machine->portOut(0xAF, 0x00);
    EXPECT_FALSE(fastRunWanted(*machine, session));

    // A .k7 with real speed: its byte stalls pass as fast as the machine can run.
    ASSERT_TRUE(unloadTape(machine->tape, host));
    machine->tape.actualSpeed = true;
    machine->portOut(0xAF, 0x02);
    EXPECT_TRUE(fastRunWanted(*machine, session));
    machine->programReset();
    EXPECT_FALSE(fastRunWanted(*machine, session));
}

} // namespace
} // namespace korvex
