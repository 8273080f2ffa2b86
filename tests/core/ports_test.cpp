// The port map and the printer file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "machine/machine.h"
#include "support/input_ports.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

using testing::readBytes;
using testing::TempDir;

class PortsTest : public ::testing::Test {
  protected:
    PortsTest() {
        session.programFolder = dir.path().string() + "/";
        configureHardware(*machine, session);
    }
    TempDir dir;
    QuietHost host;
    std::unique_ptr<Machine> machine = std::make_unique<Machine>(host);
    Session session;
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
        EXPECT_EQ(testing::inputPort(*machine, port), 0xFF) << port;
    EXPECT_EQ(machine->ioPorts[0x42], 0x24);
    EXPECT_EQ(machine->speakerLevel, 0);
}

TEST_F(PortsTest, PrinterAppendsBytesAndClosesAfterEachCarriageReturn) {
    const std::string path = dir.file(printerFileName);
    testing::writeBytes(path, {'o', 'l', 'd'});
    const uint8_t bytes[] = {0x41, 0x42, 0x0D, 0x0A, 0x43, 0x0D};
    for (size_t n = 0; n < std::size(bytes); ++n) {
        machine->portOut(0x11, bytes[n]);
        EXPECT_EQ(machine->printer.isOpen(), bytes[n] != 0x0D) << n;
        if (bytes[n] == 0x0D) { // the line is on disk as soon as it ends
            EXPECT_EQ(readBytes(path).size(), 3 + n + 1);
        }
    }
    EXPECT_EQ(readBytes(path), (std::vector<uint8_t>{'o', 'l', 'd', 0x41, 0x42, 0x0D, 0x0A, 0x43, 0x0D}));
    EXPECT_EQ(machine->ioPorts[0x11], 0x0D);
}

TEST_F(PortsTest, UnopenablePrinterFileDropsTheByteAndRetries) {
    session.programFolder = dir.file("missing-folder") + "/";
    configureHardware(*machine, session);
    machine->portOut(0x11, 'X');
    EXPECT_FALSE(machine->printer.isOpen());
    std::filesystem::create_directory(dir.file("missing-folder"));
    machine->portOut(0x11, 'Y');
    machine->portOut(0x11, 0x0D);
    EXPECT_EQ(readBytes(dir.file("missing-folder/korvex-printer.txt")), (std::vector<uint8_t>{'Y', 0x0D}));

    // A FIFO of the printer file's name with no reader: the byte is dropped, nothing waits.
    const std::string fifo = dir.file(printerFileName);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    session.programFolder = dir.path().string() + "/";
    configureHardware(*machine, session);
    machine->portOut(0x11, 'Z');
    EXPECT_FALSE(machine->printer.isOpen());
}

} // namespace
} // namespace korvex
