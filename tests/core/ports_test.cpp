// The port map and the printer file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "driver/driver.h"
#include "machine/machine.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

using testing::readBytes;
using testing::TempDir;

class PortsTest : public ::testing::Test {
  protected:
    PortsTest() { driver->session().programFolder = dir.path().string() + "/"; }
    // A byte to the printer port, then handed to the file as the driver does after each run.
    void print(uint8_t byte) {
        machine->portOut(0x11, byte);
        driver->writePrinterOutput();
    }
    TempDir dir;
    QuietHost host;
    std::unique_ptr<Machine> machine = std::make_unique<Machine>(host);
    std::unique_ptr<Driver> driver = std::make_unique<Driver>(*machine);
};

TEST_F(PortsTest, SpeakerFollowsCassetteAndSoundBits) {
    const std::pair<uint8_t, int> cases[] = {{0x02, 0}, {0x01, 1}, {0x08, 1},
                                             {0x09, 1}, {0xF6, 0}, {0x00, 0}};
    for (auto [value, level] : cases) {
        machine->portOut(0x12AF, value); // only the low byte selects the port
        EXPECT_EQ(machine->speakerLevel, level) << int(value);
        EXPECT_EQ(machine->ioPorts[0xAF], value);
    }
}

TEST_F(PortsTest, ReadsOfStoredAndSilentPorts) {
    machine->portOut(0x80, 0x5A);
    EXPECT_EQ(machine->portIn(0x80), 0x5A);
    machine->joysticks.bytes[0] = 0x11;
    machine->joysticks.bytes[1] = 0x22;
    EXPECT_EQ(machine->portIn(0x00), 0x22); // joystick bytes are crossed on 0x00/0x01
    EXPECT_EQ(machine->portIn(0x01), 0x11);
    EXPECT_EQ(machine->portIn(0x07), 0x11);
    EXPECT_EQ(machine->portIn(0xFF08), 0x22);
    for (uint16_t port : {0xAF, 0x11, 0x10, 0x8F, 0x42}) {
        machine->portOut(port, 0x7E);
        EXPECT_EQ(machine->portIn(port), 0) << port;
    }
}

TEST_F(PortsTest, ProgramResetReleasesInputsOnly) {
    machine->portOut(0x83, 0x00);
    machine->portOut(0x42, 0x24);
    machine->portOut(0xAF, 0x08);
    machine->joysticks.bytes[0] = 0;
    machine->programReset();
    for (int port : {0x07, 0x08, 0x80, 0x83, 0x87})
        EXPECT_EQ(machine->portIn(static_cast<uint16_t>(port)), 0xFF) << port;
    EXPECT_EQ(machine->ioPorts[0x42], 0x24);
    EXPECT_EQ(machine->speakerLevel, 0);
}

TEST_F(PortsTest, PrinterAppendsBytesAndClosesAfterEachCarriageReturn) {
    const std::string path = dir.file(printerFileName);
    testing::writeBytes(path, {'o', 'l', 'd'});
    const uint8_t bytes[] = {0x41, 0x42, 0x0D, 0x0A, 0x43, 0x0D};
    for (size_t n = 0; n < std::size(bytes); ++n) {
        print(bytes[n]);
        EXPECT_EQ(driver->printerFileOpen(), bytes[n] != 0x0D) << n;
        if (bytes[n] == 0x0D) { // the line is on disk as soon as it ends
            EXPECT_EQ(readBytes(path).size(), 3 + n + 1);
        }
    }
    EXPECT_EQ(readBytes(path), (std::vector<uint8_t>{'o', 'l', 'd', 0x41, 0x42, 0x0D, 0x0A, 0x43, 0x0D}));
    EXPECT_EQ(machine->ioPorts[0x11], 0x0D);
}

TEST_F(PortsTest, UnopenablePrinterFileDropsTheByteAndRetries) {
    driver->session().programFolder = dir.file("missing-folder") + "/";
    print('X');
    EXPECT_FALSE(driver->printerFileOpen());
    std::filesystem::create_directory(dir.file("missing-folder"));
    print('Y');
    print(0x0D);
    EXPECT_EQ(readBytes(dir.file("missing-folder/korvex-printer.txt")), (std::vector<uint8_t>{'Y', 0x0D}));

    // A FIFO of the printer file's name with no reader: the byte is dropped, nothing waits.
    const std::string fifo = dir.file(printerFileName);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    driver->session().programFolder = dir.path().string() + "/";
    print('Z');
    EXPECT_FALSE(driver->printerFileOpen());
}

// The port handler only keeps the bytes; the driver writes them, in order, after each of its runs
// (a frame, a typing step), before a reset and at its end, so no byte waits beyond a frame.
TEST_F(PortsTest, PrintedBytesReachTheFileThroughTheDriver) {
    const std::string path = dir.file(printerFileName);
    machine->firmware.basic11.fill(0x00); // NOPs
    driver->hardReset();
    machine->portOut(0x11, 'A');
    EXPECT_FALSE(std::filesystem::exists(path)) << "the machine writes no file";
    EXPECT_EQ(machine->printer.pending, std::vector<uint8_t>{'A'});
    const std::pair<const char*, void (*)(Driver&)> runs[] = {
        {"runFrames", [](Driver& d) { d.runFrames(1); }},
        {"runFrame", [](Driver& d) { d.runFrame(); }},
        {"tick", [](Driver& d) { d.tick(); }},
        {"typingStep", [](Driver& d) { d.typingStep(); }},
        {"reset", [](Driver& d) { d.reset(); }},
        {"hardReset", [](Driver& d) { d.hardReset(); }},
        {"writeBack", [](Driver& d) { d.writeBack(); }},
    };
    std::vector<uint8_t> expected;
    uint8_t byte = 'A';
    for (const auto& [name, run] : runs) {
        SCOPED_TRACE(name);
        if (byte != 'A') machine->portOut(0x11, byte);
        machine->portOut(0x11, 0x0D);
        expected.insert(expected.end(), {byte, 0x0D});
        run(*driver);
        EXPECT_TRUE(machine->printer.pending.empty());
        EXPECT_EQ(readBytes(path), expected);
        ++byte;
    }
    machine->portOut(0x11, 'z');
    driver = nullptr; // the driver's end: the file gets the last byte and is closed
    EXPECT_EQ(readBytes(path).back(), 'z');
}

} // namespace
} // namespace korvex
