// The driver: a frame at a time, frames for the headless program and the timer's pump all run
// the same slices; pause, the tape's stall, fast runs, typing, snapshots and media from bytes.
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "firmware/monitor_fixture.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

// Toggles the speaker forever with interrupts off: sound in every frame, and no ROM needed.
constexpr uint16_t toggler = 0x5000;
constexpr uint8_t togglerCode[] = {
    0x3E, 0x01, // ld a,1
    0xD3, 0xAF, // out (0AFh),a
    0x06, 0x40, // ld b,40h
    0x10, 0xFE, // djnz $
    0xAF,       // xor a
    0xD3, 0xAF, // out (0AFh),a
    0x06, 0x23, // ld b,23h
    0x10, 0xFE, // djnz $
    0x18, 0xEF, // jr toggler
};

std::unique_ptr<Machine> togglingMachine(Host& host) {
    auto machine = std::make_unique<Machine>(host);
    for (size_t i = 0; i < sizeof togglerCode; ++i)
        machine->writeMemory(static_cast<uint16_t>(toggler + i), togglerCode[i]);
    machine->cpu.pc = toggler;
    return machine;
}

class FakeDevice : public SoundDevice {
  public:
    int freeBuffers() override { return 1; }
    void queueBuffer(std::span<const uint8_t, soundBufferSamples> samples) override {
        played.insert(played.end(), samples.begin(), samples.end());
    }
    std::vector<uint8_t> played;
};

// A clock that moves on a millisecond each time it is read.
class TickingHost : public QuietHost {
  public:
    std::uint64_t nowMicroseconds() override { return clock += 1000; }
};

void expectSameRun(const Machine& a, const Machine& b) {
    EXPECT_EQ(a.cycleCount, b.cycleCount);
    EXPECT_EQ(a.cpu.pc, b.cpu.pc);
    EXPECT_EQ(a.cpu.af, b.cpu.af);
    EXPECT_EQ(a.cpu.bc, b.cpu.bc);
    EXPECT_EQ(a.clock.frameCycles, b.clock.frameCycles);
    EXPECT_EQ(a.clock.bandIndex, b.clock.bandIndex);
}

// 32 frames are 12800 samples: 25 buffers of the pump.
TEST(Driver, FramesRunTheSlicesOfThePumpAndGiveItsSamples) {
    QuietHost hostA, hostB, hostC;
    auto byFrame = togglingMachine(hostA);
    auto byPump = togglingMachine(hostB);
    auto headless = togglingMachine(hostC);
    Driver frameDriver(*byFrame), pumpDriver(*byPump), headlessDriver(*headless);
    FakeDevice device;
    pumpDriver.setSoundDevice(&device);

    std::vector<uint8_t> frameSound;
    for (int frame = 0; frame < 32; ++frame) {
        frameDriver.runFrame();
        ASSERT_EQ(frameDriver.frameSamples().size(), 400u);
        frameSound.insert(frameSound.end(), frameDriver.frameSamples().begin(),
                          frameDriver.frameSamples().end());
    }
    for (int buffer = 0; buffer < 25; ++buffer) EXPECT_FALSE(pumpDriver.tick());
    EXPECT_TRUE(headlessDriver.runFrames(32));

    EXPECT_EQ(frameSound, device.played);
    EXPECT_NE(std::count(frameSound.begin(), frameSound.end(), frameSound.front()),
              static_cast<std::ptrdiff_t>(frameSound.size()))
        << "the speaker was heard";
    expectSameRun(*byFrame, *byPump);
    expectSameRun(*byFrame, *headless);
    EXPECT_EQ(frameDriver.pump.overshoot, pumpDriver.pump.overshoot);
    // 20 ms at 4 MHz, give or take the last instruction.
    EXPECT_NEAR(static_cast<double>(byFrame->cycleCount), 32 * 80000.0, 20.0);
}

// Counts the pictures the machine presents.
class PresentingHost : public QuietHost {
  public:
    void presentFrame(const ScreenBuffer&) override { ++presented; }
    int presented = 0;
};

// Frames that end with the picture run the pump's slices all the same, cut elsewhere; each
// ends just after the picture is presented, once.
TEST(Driver, FramesToThePictureEndWithItAndRunThePumpsSlices) {
    PresentingHost hostA, hostB;
    auto byPicture = togglingMachine(hostA);
    auto plain = togglingMachine(hostB);
    Driver driver(*byPicture), plainDriver(*plain);
    byPicture->clock.bandIndex = plain->clock.bandIndex = 17; // the first call starts mid-frame
    std::vector<uint8_t> sound;
    for (int frame = 0; frame < 40; ++frame) {
        const int presented = hostA.presented;
        ASSERT_TRUE(driver.runToPicture()) << "frame " << frame;
        EXPECT_EQ(hostA.presented, presented + 1) << "frame " << frame;
        EXPECT_EQ(byPicture->clock.bandIndex, 0) << "frame " << frame;
        if (frame > 0) {
            EXPECT_NEAR(static_cast<double>(driver.pictureSamples().size()), 400.0, 2.0);
        }
        sound.insert(sound.end(), driver.pictureSamples().begin(), driver.pictureSamples().end());
    }
    std::vector<uint8_t> plainSound(sound.size());
    runSamples(plainDriver.pump, *plain, plainDriver.session(), plainSound);
    EXPECT_EQ(sound, plainSound);
    expectSameRun(*byPicture, *plain);
    EXPECT_EQ(driver.pump.overshoot, plainDriver.pump.overshoot);
    EXPECT_TRUE(byPicture->renderer.screen.pixels == plain->renderer.screen.pixels);
}

TEST(Driver, HeadlessFramesStopWhenAsked) {
    QuietHost host;
    auto machine = togglingMachine(host);
    Driver driver(*machine);
    int asked = 0;
    EXPECT_FALSE(driver.runFrames(10, [&] { return ++asked == 3; }));
    EXPECT_EQ(asked, 3);
    EXPECT_NEAR(static_cast<double>(machine->cycleCount), 3 * 80000.0, 20.0);
}

TEST(Driver, APausedFrameRunsNothingAndIsSilent) {
    QuietHost host;
    auto machine = togglingMachine(host);
    Driver driver(*machine);
    driver.runFrame();
    const int64_t before = machine->cycleCount;
    driver.setPause(true);
    driver.runFrame();
    EXPECT_EQ(machine->cycleCount, before);
    for (const uint8_t sample : driver.frameSamples()) ASSERT_EQ(sample, soundSilence);
}

TEST(Driver, ARealSpeedTapeHoldsTheMachineInEveryWayOfRunning) {
    for (const int way : {0, 1, 2}) {
        SCOPED_TRACE(way == 0 ? "runFrame" : way == 1 ? "runFrames" : "runToPicture");
        QuietHost host;
        auto machine = togglingMachine(host);
        Driver driver(*machine);
        machine->tape.stallCycles = tapeByteStall; // as a byte read at real speed leaves it
        if (way == 0) driver.runFrame();
        if (way == 1) driver.runFrames(1);
        // Held, the machine presents no picture in a frame's time: the call ends there.
        if (way == 2) {
            EXPECT_FALSE(driver.runToPicture());
        }
        EXPECT_LE(machine->tape.stallCycles, 0);
        EXPECT_NEAR(static_cast<double>(machine->cycleCount), 80000.0 - tapeByteStall,
                    way == 2 ? 220.0 : 20.0);
    }
}

TEST(Driver, FastForwardRunsManyBuffersInOneTickAndShowsFewFrames) {
    TickingHost host;
    auto machine = togglingMachine(host);
    Driver driver(*machine);
    driver.setFastForward(true);
    EXPECT_TRUE(driver.tick());
    // 15 ms of the host's clock, read once per buffer: 15 buffers of 512 slices.
    EXPECT_NEAR(static_cast<double>(machine->cycleCount), 15 * 512 * 200.0, 20.0);
    EXPECT_FALSE(driver.runningFast());

    EXPECT_TRUE(driver.frameDueWhileFast(100000));
    EXPECT_FALSE(driver.frameDueWhileFast(100000 + Driver::fastFrameMicroseconds - 1));
    EXPECT_TRUE(driver.frameDueWhileFast(100000 + Driver::fastFrameMicroseconds));
}

// A host whose clock stands still still gets a fast frame back, bounded in frames.
TEST(Driver, AFastFrameEndsEvenWhenTheClockStandsStill) {
    QuietHost host; // its clock never moves
    auto machine = togglingMachine(host);
    Driver driver(*machine);
    driver.setFastForward(true);
    driver.runFrame();
    EXPECT_NEAR(static_cast<double>(machine->cycleCount), Driver::fastFramesPerRunFrame * 80000.0, 20.0);
    for (const uint8_t sample : driver.frameSamples()) ASSERT_EQ(sample, soundSilence);
    EXPECT_FALSE(driver.runningFast());
}

class DriverWithMonitor : public ::testing::Test {
  protected:
    test::TestFolder folder;
    test::MonitorMachine monitor{folder.path};
    Driver driver{*monitor};
};

TEST_F(DriverWithMonitor, TypesTextFrameByFrame) {
    EXPECT_TRUE(driver.typeText("help\r", true));
    for (int frame = 0; frame < 1000 && driver.typing(); ++frame) driver.runFrame();
    EXPECT_FALSE(driver.typing());
    driver.runFrames(20);
    EXPECT_NE(monitor.screen().find("Commands"), std::string::npos) << monitor.screen();
}

// Typing steps take the place of slices: their time is silence, and a call still ends with the
// picture when one comes.
TEST_F(DriverWithMonitor, TypesTextFrameByFrameToThePicture) {
    EXPECT_TRUE(driver.typeText("help\r", true));
    int frames = 0;
    for (; frames < 1000 && driver.typing(); ++frames) {
        if (driver.runToPicture()) {
            EXPECT_EQ(monitor->clock.bandIndex, 0);
        }
        for (const uint8_t sample : driver.pictureSamples()) ASSERT_EQ(sample, soundSilence);
    }
    EXPECT_FALSE(driver.typing());
    EXPECT_GT(frames, 1);
    for (int frame = 0; frame < 20; ++frame) EXPECT_TRUE(driver.runToPicture());
    EXPECT_EQ(monitor->clock.bandIndex, 0);
    EXPECT_NE(monitor.screen().find("Commands"), std::string::npos) << monitor.screen();
}

TEST_F(DriverWithMonitor, SnapshotBytesRestoreTheMachineAndDamagedOnesChangeNothing) {
    driver.runFrames(50);
    const std::vector<uint8_t> saved = driver.snapshotBytes();
    driver.runFrames(7);
    const std::vector<uint8_t> later = driver.snapshotBytes();
    ASSERT_NE(saved, later);

    std::vector<uint8_t> damaged(saved.begin(),
                                 saved.begin() + static_cast<std::ptrdiff_t>(saved.size() / 2));
    EXPECT_FALSE(driver.restoreSnapshotBytes(damaged));
    EXPECT_EQ(driver.snapshotBytes(), later);

    EXPECT_TRUE(driver.restoreSnapshotBytes(saved)) << driver.restoreSnapshotBytes(saved).error;
    EXPECT_EQ(driver.snapshotBytes(), saved);
}

TEST_F(DriverWithMonitor, MountsATapeFromBytes) {
    const std::vector<uint8_t> bytes = {0xD3, 0xD3, 0xD3, 0x01, 0x02};
    const std::string path = (folder.path / "given.k7").string();
    ASSERT_TRUE(driver.mountTapeBytes(path, bytes));
    EXPECT_TRUE(monitor->tape.loaded);
    EXPECT_TRUE(monitor->tape.writeProtected);
    EXPECT_EQ(std::vector<uint8_t>(monitor->tape.bytes().begin(), monitor->tape.bytes().end()), bytes);
    EXPECT_EQ(test::readFile(path), bytes);

    // A folder that does not exist: a warning, and the tape stays as it was.
    EXPECT_FALSE(driver.mountTapeBytes((folder.path / "gone" / "other.k7").string(), bytes, true));
    EXPECT_EQ(monitor->tape.path, path);
}

// The machine's own reset reads no file: it takes the key map it is given and leaves the tape and
// the SD image as they are. The driver's reset reads korvex.key and reloads both, in the pause.
TEST(Driver, TheHardResetsFilesAreTheDriversToRead) {
    testing::TempDir dir;
    QuietHost host;
    auto machine = std::make_unique<Machine>(host);
    Driver driver(*machine);
    KeyMap custom;
    custom.codes[22] = 0x01E;
    driver.session().keyMapPath = dir.file("korvex.key");
    ASSERT_TRUE(saveKeyMap(custom, driver.session().keyMapPath));
    testing::writeBytes(dir.file("t.k7"), {1, 2, 3});
    testing::writeBytes(dir.file("c.sd"), std::vector<uint8_t>(512, 0x42));
    machine->tape.path = dir.file("t.k7");
    machine->sd.path = dir.file("c.sd");
    machine->keyMatrix.rows[3] = 0x00;
    machine->hardReset();
    EXPECT_EQ(machine->keyMap, KeyMap{});
    EXPECT_EQ(machine->keyMatrix.rows[3], 0xFF);
    EXPECT_FALSE(machine->tape.loaded);
    EXPECT_EQ(machine->sd.capacity, 0);
    EXPECT_FALSE(driver.session().paused);

    driver.hardReset();
    EXPECT_EQ(machine->keyMap, custom);
    EXPECT_TRUE(machine->tape.loaded);
    EXPECT_EQ(machine->tape.length, 3);
    EXPECT_GT(machine->sd.capacity, 0);
    EXPECT_FALSE(driver.session().paused);
    EXPECT_EQ(host.warningCount, 0);
}

} // namespace
} // namespace korvex
