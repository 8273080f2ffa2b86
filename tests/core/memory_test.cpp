// Memory map and ROM set: what the emulated program can read and write, and the ROM patches.
#include <gtest/gtest.h>

#include <memory>

#include "machine/machine.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

using testing::TempDir;

class MemoryMapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (size_t i = 0; i < machine->firmware.basic11.size(); ++i)
            machine->firmware.basic11[i] = static_cast<uint8_t>(i * 7 + 3);
        for (size_t i = 0; i < machine->firmware.diskRom.size(); ++i)
            machine->firmware.diskRom[i] = static_cast<uint8_t>(0xA0 + i % 16);
        hardReset(*machine, session);
    }
    QuietHost host;
    std::unique_ptr<Machine> machine = std::make_unique<Machine>(host);
    Session session;
};

TEST_F(MemoryMapTest, RomIsReadOnlyAndPatchedAtHardReset) {
    const uint8_t before = machine->readMemory(0x1234);
    machine->writeMemory(0x1234, static_cast<uint8_t>(~before));
    EXPECT_EQ(machine->readMemory(0x1234), before);
    EXPECT_EQ(before, static_cast<uint8_t>(0x1234 * 7 + 3));

    const struct {
        uint16_t address;
        uint8_t value;
    } patches[] = {{0x3AA9, 0xED}, {0x3AAA, 0xFE}, {0x3AF3, 0xED}, {0x3AF4, 0xFE}, {0x3B48, 0xED},
                   {0x3B49, 0xFE}, {0x1E00, 0xAF}, {0x1E01, 0x1F}, {0x3A81, 0xC9}};
    for (const auto& patch : patches)
        EXPECT_EQ(machine->readMemory(patch.address), patch.value) << std::hex << patch.address;
    EXPECT_EQ(machine->readMemory(0x3A82), static_cast<uint8_t>(0x3A82 * 7 + 3)); // one byte only
}

TEST_F(MemoryMapTest, RamSizesBoundWhatIsWritable) {
    struct Case {
        int32_t ramSize;
        bool sd;
        uint16_t address;
        bool writable;
        uint8_t readBack; // when not writable
    };
    const Case cases[] = {
        {0, false, 0x4000, true, 0},  {0, false, 0x7FFF, true, 0},    {0, false, 0x8000, false, 0},
        {0, false, 0xFFFF, false, 0}, {1, false, 0xBFFF, true, 0},    {1, false, 0xC000, false, 0},
        {2, false, 0xFFFF, true, 0},  {2, false, 0xE123, true, 0},    {0, true, 0x8000, true, 0},
        {0, true, 0xF000, true, 0},   {2, true, 0xE000, false, 0xA0}, {2, true, 0xEFFF, false, 0xAF},
        {2, true, 0xDFFF, true, 0},
    };
    for (const Case& c : cases) {
        setRamSize(*machine, session, c.ramSize);
        setSdInterface(*machine, session, c.sd);
        machine->clearRam();
        machine->writeMemory(c.address, 0x5A);
        EXPECT_EQ(machine->readMemory(c.address), c.writable ? 0x5A : c.readBack)
            << "ramSize " << c.ramSize << " sd " << c.sd << " address " << std::hex << c.address;
    }
}

TEST_F(MemoryMapTest, RamTopFollowsRamSize) {
    for (int32_t size : {0, 1, 2}) {
        setRamSize(*machine, session, size);
        EXPECT_EQ(machine->memory.ramTop, 0x7FFF + 0x4000 * size);
    }
}

TEST_F(MemoryMapTest, DiskRomCopyIsPlacedInRamAndSeenWhenTheInterfaceGoes) {
    setRamSize(*machine, session, 2);
    setSdInterface(*machine, session, true);
    machine->clearRam();
    EXPECT_EQ(machine->memory.ram[0xE005 - 0x4000], 0xA5);
    setSdInterface(*machine, session, false); // no reset: the copy shows through
    EXPECT_EQ(machine->readMemory(0xE005), 0xA5);
}

TEST_F(MemoryMapTest, DebuggerWritesIntoRomSurviveHardReset) {
    machine->setWriteFloor(0);
    machine->writeMemory(0x0100, 0x42);
    machine->setWriteFloor(0x4000);
    machine->writeMemory(0x0101, 0x43);
    EXPECT_EQ(machine->readMemory(0x0100), 0x42);
    EXPECT_NE(machine->readMemory(0x0101), 0x43);
    hardReset(*machine, session);
    EXPECT_EQ(machine->readMemory(0x0100), 0x42);
}

TEST_F(MemoryMapTest, HardResetClearsRamAndRomChoiceSwitchesImage) {
    machine->writeMemory(0x5000, 0x99);
    session.options.romChoice = RomChoice::basic10;
    machine->firmware.basic10[0x10] = 0x77;
    hardReset(*machine, session);
    EXPECT_EQ(machine->readMemory(0x5000), 0);
    EXPECT_EQ(machine->readMemory(0x0010), 0x77);
    EXPECT_EQ(machine->readMemory(0x3AA9), 0xED); // both BASIC versions are patched alike
}

// korvex.rom: a 16 KB image followed by up to five big-endian patch addresses.
class UserRomTest : public ::testing::Test {
  protected:
    std::vector<uint8_t> image(size_t trailerBytes, std::vector<uint8_t> trailer = {}) {
        std::vector<uint8_t> bytes(romSize, 0x11);
        trailer.resize(trailerBytes, 0);
        bytes.insert(bytes.end(), trailer.begin(), trailer.end());
        return bytes;
    }
    UserRomLoad load(const std::vector<uint8_t>& bytes) {
        testing::writeBytes(dir.file("korvex.rom"), bytes);
        return selectRom(rom, firmware, RomChoice::userRom, dir.file("korvex.rom").c_str());
    }
    TempDir dir;
    FirmwareImages firmware;
    RomSet rom;
};

TEST_F(UserRomTest, TrailerWordsChooseThePatches) {
    struct Case {
        std::vector<uint8_t> trailer;
        std::vector<std::pair<uint16_t, uint8_t>> expected; // address, byte after loading
    };
    const Case cases[] = {
        // Exactly 16 KB: no patch at all.
        {{}, {{0x3B48, 0x11}, {0x3AA9, 0x11}}},
        // Only the read address.
        {{0x3B, 0x48}, {{0x3B48, 0xED}, {0x3B49, 0xFE}, {0x3AA9, 0x11}}},
        // A zero word skips its patch; the following words are still read.
        {{0x00, 0x00, 0x20, 0x00, 0x21, 0x00, 0x22, 0x00, 0x23, 0x00},
         {{0x2000, 0xED}, {0x2100, 0xED}, {0x2200, 0xAF}, {0x2201, 0x1F}, {0x2300, 0xC9}}},
        // Half a word counts as 0.
        {{0x3B, 0x48, 0x20}, {{0x3B48, 0xED}, {0x2000, 0x11}}},
        // Addresses that would reach past the image are ignored; 0x3FFF fits the one-byte patch.
        {{0x3F, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x3F, 0xFF, 0x3F, 0xFF}, {{0x3FFF, 0xC9}}},
        {{0xFF, 0xFF, 0x40, 0x00}, {{0x3FFF, 0x11}}},
    };
    for (const Case& c : cases) {
        firmware = FirmwareImages{};
        EXPECT_EQ(load(image(c.trailer.size(), c.trailer)), UserRomLoad::loaded);
        for (auto [address, value] : c.expected)
            EXPECT_EQ(firmware.userRom[address], value)
                << "trailer size " << c.trailer.size() << " at " << std::hex << address;
    }
}

TEST_F(UserRomTest, ShortFileKeepsTheRestAndMissingFileKeepsAll) {
    firmware.userRom.fill(0x33);
    EXPECT_EQ(load(std::vector<uint8_t>(100, 0x44)), UserRomLoad::tooShort);
    EXPECT_EQ(firmware.userRom[99], 0x44);
    EXPECT_EQ(firmware.userRom[100], 0x33);
    EXPECT_EQ(rom.tapeReadAddress, 0);

    std::filesystem::remove(dir.file("korvex.rom"));
    EXPECT_EQ(selectRom(rom, firmware, RomChoice::userRom, dir.file("korvex.rom").c_str()),
              UserRomLoad::missing);
    EXPECT_EQ(firmware.userRom[99], 0x44);
    EXPECT_EQ(rom.image, &firmware.userRom);
}

TEST_F(UserRomTest, LongerFileIgnoresBytesAfterTheTrailer) {
    std::vector<uint8_t> bytes = image(10, {0x3B, 0x48});
    bytes.resize(bytes.size() + 5000, 0xEE);
    EXPECT_EQ(load(bytes), UserRomLoad::loaded);
    EXPECT_EQ(firmware.userRom[0x3B48], 0xED);
    EXPECT_EQ(rom.tapeReadAddress, 0x3B48);
    EXPECT_EQ(rom.tapeWriteAddress, 0);
}

TEST(UserRomMachineTest, HardResetReloadsTheUserRomOverDebuggerChanges) {
    TempDir dir;
    testing::writeBytes(dir.file("korvex.rom"), std::vector<uint8_t>(romSize, 0x22));
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path()); // korvex.rom is opened by its bare name
    QuietHost host;
    auto machine = std::make_unique<Machine>(host);
    Session session;
    session.options.romChoice = RomChoice::userRom;
    hardReset(*machine, session);
    machine->setWriteFloor(0);
    machine->writeMemory(0x0200, 0x01);
    machine->setWriteFloor(0x4000);
    EXPECT_EQ(machine->readMemory(0x0200), 0x01);
    hardReset(*machine, session);
    EXPECT_EQ(machine->readMemory(0x0200), 0x22);
    std::filesystem::current_path(previous);
}

} // namespace
} // namespace korvex
