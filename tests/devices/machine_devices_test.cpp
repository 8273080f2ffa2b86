// The devices end to end: small Z80 programs in the BASIC ROM slot, run through the core, the
// memory map, the port map and the hard reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "device_test_support.h"
#include "driver/driver.h"
#include "driver/sound.h"
#include "machine/machine.h"

namespace korvex {
namespace {

using test::Bytes;
using test::patternBytes;
using test::readFile;
using test::RecordingHost;
using test::ScratchFolder;
using test::writeFile;

class MachineDevicesTest : public ::testing::Test {
  protected:
    MachineDevicesTest() {
        session.programFolder = scratch.path().string() + "/";
        session.options.romChoice = RomChoice::basic11;
    }
    // Places bytes into the ROM image that the next hard reset maps and patches.
    void rom(uint16_t at, const Bytes& bytes) {
        std::copy(bytes.begin(), bytes.end(), machine->firmware.basic11.begin() + at);
    }
    // Runs until PC reaches `marker` (a JR $ loop); false when it does not within `cycles`.
    bool runUntil(uint16_t marker, int64_t cycles = 50'000'000) {
        for (int64_t done = 0; done < cycles; done += 200) {
            if (machine->cpu.pc == marker) return true;
            machine->runSlice(200);
        }
        return machine->cpu.pc == marker;
    }
    // The ROM routines behind the tape traps, reduced to their return instructions.
    void placeTapeRoutineReturns() {
        for (int32_t at : {basicTapeWrite + 2, int32_t{tapeWriteResume}, int32_t{tapeSyncResume},
                           basicTapeRead + 2, int32_t{tapeReadResume}})
            rom(static_cast<uint16_t>(at), {0xC9}); // RET
    }
    Bytes ram(uint16_t from, size_t count) const {
        Bytes bytes;
        for (size_t k = 0; k < count; ++k)
            bytes.push_back(machine->readMemory(static_cast<uint16_t>(from + k)));
        return bytes;
    }

    ScratchFolder scratch;
    RecordingHost host;
    std::unique_ptr<Machine> machine = std::make_unique<Machine>(host);
    Session session;
};

// ---- Tape traps through the patched ROM --------------------------------------------------

class TapeRoundTrip : public MachineDevicesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TapeRoundTrip, BytesWrittenThroughTheWriteTrapReadBackThroughTheReadTrap) {
    const bool audible = GetParam();
    // Save four bytes from the table at 0100h.
    rom(0x0000, {
                    0x31, 0x00, 0x80, //       LD SP,8000h
                    0x21, 0x00, 0x01, //       LD HL,0100h
                    0x06, 0x04,       //       LD B,4
                    0x7E,             // save: LD A,(HL)
                    0xCD, 0xA9, 0x3A, //       CALL 3AA9h   ; write one byte
                    0x23,             //       INC HL
                    0x10, 0xF9,       //       DJNZ save
                    0x18, 0xFE,       // 000F: JR $
                });
    // Load them back into RAM at 5000h after the leader search.
    rom(0x0020, {
                    0x31, 0x00, 0x80, //       LD SP,8000h
                    0xCD, 0xF3, 0x3A, //       CALL 3AF3h   ; leader search
                    0xF5,             //       PUSH AF
                    0x21, 0x00, 0x50, //       LD HL,5000h
                    0x06, 0x04,       //       LD B,4
                    0xCD, 0x48, 0x3B, // load: CALL 3B48h   ; read one byte
                    0x77,             //       LD (HL),A
                    0x23,             //       INC HL
                    0x10, 0xF9,       //       DJNZ load
                    0x18, 0xFE,       // 0033: JR $
                });
    rom(0x0100, {0xD3, 0x00, 0x7F, 0xFF});
    placeTapeRoutineReturns();

    writeFile(scratch.file("trip.k7"), {});
    machine->tape.path = scratch.file("trip.k7");
    machine->tape.writeProtected = false;
    machine->tape.audibleOutput = audible;
    hardResetWithFiles(*machine, session);
    ASSERT_TRUE(machine->tape.loaded);
    EXPECT_EQ(machine->readMemory(0x3AA9), 0xED);
    EXPECT_EQ(machine->readMemory(0x3AAA), 0xFE);

    ASSERT_TRUE(runUntil(0x000F));
    EXPECT_EQ(Bytes(machine->tape.bytes().begin(), machine->tape.bytes().end()),
              (Bytes{0xD3, 0x00, 0x7F, 0xFF}));
    EXPECT_TRUE(machine->tape.modified);
    EXPECT_TRUE(readFile(scratch.file("trip.k7")).empty());

    seekTape(machine->tape, 0, host);
    machine->cpu.pc = 0x0020;
    ASSERT_TRUE(runUntil(0x0033));
    EXPECT_EQ(ram(0x5000, 4), (Bytes{0xD3, 0x00, 0x7F, 0xFF}));
    EXPECT_EQ(machine->readMemory(0x7FFE), 0x00); // F pushed after the leader search: carry clear
    EXPECT_TRUE(host.warnings.empty());

    // The next hard reset writes the tape back before reloading it.
    hardResetWithFiles(*machine, session);
    EXPECT_EQ(readFile(scratch.file("trip.k7")), (Bytes{0xD3, 0x00, 0x7F, 0xFF}));
    EXPECT_FALSE(machine->tape.modified);
    EXPECT_EQ(machine->tape.position, 0);
}

INSTANTIATE_TEST_SUITE_P(Audible, TapeRoundTrip, ::testing::Bool());

TEST_F(MachineDevicesTest, HardResetKeepsATapeWhoseWriteBackFails) {
    ScratchFolder removable;
    writeFile(removable.file("t.k7"), {1, 2, 3});
    machine->tape.path = removable.file("t.k7");
    hardResetWithFiles(*machine, session);
    ASSERT_TRUE(machine->tape.loaded);
    machine->tape.writeProtected = false;
    CpuState cpu;
    cpu.setA(0x99);
    tapeWriteTrap(machine->tape, cpu, host);
    removable.vanish();

    hardResetWithFiles(*machine, session);
    EXPECT_TRUE(machine->tape.loaded);
    EXPECT_TRUE(machine->tape.modified);
    EXPECT_EQ(machine->tape.data[0], 0x99);
    ASSERT_FALSE(host.warnings.empty());
    EXPECT_EQ(host.warnings.back().message, messageTapeOpenError);
}

// ---- SD card through port 0xF0 -----------------------------------------------------------

// Exchanges the bytes of a table as the disk ROM does, bit by bit: data on bit 7 with the clock
// low, read bit 0, raise the clock (bit 1). Table at 0400h, received bytes to 5000h.
Bytes spiExchangeProgram(uint16_t count) {
    return {
        0x31, 0x00,           0x80, //       LD SP,8000h
        0xDD, 0x21,           0x00,
        0x04, //       LD IX,0400h
        0xFD, 0x21,           0x00,
        0x50,                                      //       LD IY,5000h
        0x11, uint8_t(count), uint8_t(count >> 8), //       LD DE,count
        0xDD, 0x4E,           0x00,                // next: LD C,(IX+0)
        0x06, 0x08,                                //       LD B,8
        0x2E, 0x00,                                //       LD L,0
        0xAF,                                      // bit:  XOR A
        0xCB, 0x11,                                //       RL C
        0x1F,                                      //       RRA          ; data bit to bit 7
        0x67,                                      //       LD H,A
        0xD3, 0xF0,                                //       OUT (F0h),A  ; clock low
        0xDB, 0xF0,                                //       IN A,(F0h)
        0x1F,                                      //       RRA
        0xCB, 0x15,                                //       RL L         ; card bit in
        0x7C,                                      //       LD A,H
        0xF6, 0x02,                                //       OR 02h
        0xD3, 0xF0,                                //       OUT (F0h),A  ; rising edge
        0x10, 0xED,                                //       DJNZ bit
        0xFD, 0x75,           0x00,                //       LD (IY+0),L
        0xDD, 0x23,                                //       INC IX
        0xFD, 0x23,                                //       INC IY
        0x1B,                                      //       DEC DE
        0x7A,                                      //       LD A,D
        0xB3,                                      //       OR E
        0x20, 0xDA,                                //       JR NZ,next
        0x18, 0xFE,                                // 0034: JR $
    };
}
constexpr uint16_t spiDone = 0x0034;

// Builds the byte stream the host sends and remembers where each answer starts.
struct SpiScript {
    Bytes out;
    size_t command(uint8_t code, uint32_t argument, size_t answerBytes, uint8_t checksum = 0xFF) {
        for (uint8_t b : {code, uint8_t(argument >> 24), uint8_t(argument >> 16), uint8_t(argument >> 8),
                          uint8_t(argument), checksum})
            out.push_back(b);
        const size_t answer = out.size();
        out.insert(out.end(), answerBytes, 0xFF);
        return answer;
    }
    size_t send(const Bytes& bytes) {
        const size_t at = out.size();
        out.insert(out.end(), bytes.begin(), bytes.end());
        return at;
    }
};

TEST_F(MachineDevicesTest, SpiTrafficFromAZ80Routine) {
    const Bytes file = patternBytes(2048, 0x31);
    writeFile(scratch.file("card.sd"), file);
    machine->sd.path = scratch.file("card.sd");

    SpiScript s;
    const size_t powerUp = s.send(Bytes(10, 0xFF));
    const size_t cmd0 = s.command(0x40, 0, 3, 0x95);
    const size_t cmd8 = s.command(0x48, 0x1AA, 7, 0x87);
    const size_t cmd58 = s.command(0x7A, 0, 7);
    const size_t cmd17 = s.command(0x51, 3072, 3 + 512 + 3);
    const size_t cmd18 = s.command(0x52, 3072 + 512, 2 + 2 * 515);
    const size_t cmd12 = s.command(0x4C, 0, 1 + 4);
    const size_t cmd24 = s.command(0x58, 3072 + 1024, 2);
    const Bytes block = patternBytes(512, 0xA0);
    s.send({0xFF, 0xFE}); // filler, data token
    s.send(block);
    s.send({0x00, 0x00}); // checksum
    const size_t after24 = s.send(Bytes(4, 0xFF));
    ASSERT_LT(s.out.size(), 0x1E00u - 0x0400u);

    rom(0x0000, spiExchangeProgram(static_cast<uint16_t>(s.out.size())));
    rom(0x0400, s.out);
    hardResetWithFiles(*machine, session);
    ASSERT_EQ(machine->sd.capacity, 2048 + sdHeaderSize);
    ASSERT_TRUE(runUntil(spiDone, 100'000'000));
    const Bytes in = ram(0x5000, s.out.size());
    const auto answer = [&](size_t at, size_t count) {
        return Bytes(in.begin() + at, in.begin() + at + count);
    };

    EXPECT_EQ(answer(powerUp, 10), Bytes(10, 0xFF));
    EXPECT_EQ(answer(cmd0, 3), (Bytes{0xFF, 0x01, 0xFF}));
    EXPECT_EQ(answer(cmd8, 7), (Bytes{0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(answer(cmd58, 7), (Bytes{0xFF, 0x00, 0x80, 0xFF, 0x80, 0x00, 0xFF}));

    Bytes expected17 = {0xFF, 0x00, 0xFE};
    expected17.insert(expected17.end(), file.begin(), file.begin() + 512);
    expected17.insert(expected17.end(), {0xFF, 0xFF, 0xFF});
    EXPECT_EQ(answer(cmd17, expected17.size()), expected17);

    Bytes expected18 = {0xFF, 0x00};
    for (int k = 1; k <= 2; ++k) {
        expected18.push_back(0xFE);
        expected18.insert(expected18.end(), file.begin() + 512 * k, file.begin() + 512 * (k + 1));
        expected18.insert(expected18.end(), {0xFF, 0xFF});
    }
    EXPECT_EQ(answer(cmd18, expected18.size()), expected18);
    EXPECT_EQ(answer(cmd12 + 1, 4), Bytes(4, 0xFF)); // the stream has stopped

    EXPECT_EQ(answer(cmd24, 2), (Bytes{0xFF, 0x00}));
    EXPECT_EQ(answer(after24, 4), Bytes(4, 0xFF));
    EXPECT_TRUE(machine->sd.modified);
    EXPECT_EQ(Bytes(machine->sd.image.get() + 3072 + 1024, machine->sd.image.get() + 3072 + 1536), block);
    EXPECT_EQ(readFile(scratch.file("card.sd")), file);

    // The hard reset writes the card back and reloads it.
    hardResetWithFiles(*machine, session);
    Bytes written = file;
    std::copy(block.begin(), block.end(), written.begin() + 1024);
    EXPECT_EQ(readFile(scratch.file("card.sd")), written);
    EXPECT_FALSE(machine->sd.modified);
}

TEST_F(MachineDevicesTest, WithoutCardPortF0ReadsBackTheLastWrite) {
    hardResetWithFiles(*machine, session);
    for (uint8_t v : {0x00, 0x81, 0xFE, 0xFF}) {
        machine->portOut(0xF0, v);
        EXPECT_EQ(machine->portIn(0xF0), v);
    }
}

// ---- Sound from a running program --------------------------------------------------------

class CollectingDevice : public SoundDevice {
  public:
    int freeBuffers() override { return 1; }
    void queueBuffer(std::span<const uint8_t, soundBufferSamples> samples) override {
        collected.insert(collected.end(), samples.begin(), samples.end());
    }
    Bytes collected;
};

TEST_F(MachineDevicesTest, SquareWaveGivesTwoLevelsWithEdgesBetween) {
    rom(0x0000, {
                    0x3E, 0x09, // loop: LD A,09h
                    0xD3, 0xAF, //       OUT (AFh),A   ; speaker high
                    0x06, 0x3C, //       LD B,60
                    0x10, 0xFE, // d1:   DJNZ d1
                    0xAF,       //       XOR A
                    0xD3, 0xAF, //       OUT (AFh),A   ; speaker low
                    0x06, 0x3C, //       LD B,60
                    0x10, 0xFE, // d2:   DJNZ d2
                    0x18, 0xEF, //       JR loop
                });
    hardResetWithFiles(*machine, session);
    CollectingDevice device;
    SoundPump pump;
    pump.device = &device;
    for (int k = 0; k < 4; ++k) pumpSound(pump, *machine, session);
    const Bytes& samples = device.collected;
    ASSERT_EQ(samples.size(), 4u * soundBufferSamples);
    const auto low = std::count(samples.begin(), samples.end(), 192);
    const auto high = std::count_if(samples.begin(), samples.end(), [](uint8_t v) { return v >= 231; });
    const auto between =
        std::count_if(samples.begin(), samples.end(), [](uint8_t v) { return v > 192 && v < 231; });
    EXPECT_GT(low, 600);
    EXPECT_GT(high, 600);
    EXPECT_GT(between, 100);
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](uint8_t v) { return v >= 192 && v <= 236; }));
}

} // namespace
} // namespace korvex
