// Settings defaults, RAM top and the firmware search.
#include <gtest/gtest.h>

#include "formats/atomic_file.h"
#include "formats/options.h"
#include "machine/builtin_firmware.h"
#include "machine/firmware_files.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

using testing::TempDir;
using testing::writeBytes;

TEST(SettingsTest, DefaultsAndRamTop) {
    Options options;
    options.language = Language::english;
    options.frequencyKHz = 123;
    setDefaultOptions(options);
    EXPECT_EQ(options.language, Language::french);
    EXPECT_EQ(options.romChoice, RomChoice::basic11);
    EXPECT_EQ(options.ramSize, 0);
    EXPECT_EQ(options.frequencyKHz, 4000);
    EXPECT_EQ(options.zoomWidth, 200);
    EXPECT_EQ(options.zoomHeight, 200);
    EXPECT_EQ(options.volume, 4);
    EXPECT_EQ(options.sdInterface, 0);
    EXPECT_EQ(ramTopFor(0), 0x7FFF);
    EXPECT_EQ(ramTopFor(1), 0xBFFF);
    EXPECT_EQ(ramTopFor(2), 0xFFFF);
}

TEST(SettingsTest, ProgramFolderEndsWithOneSeparator) {
    const std::string folder = currentProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), static_cast<char>(std::filesystem::path::preferred_separator));
    EXPECT_NE(folder.end()[-2], folder.back());
}

class FirmwareSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(first.path());
        paths.folders = {first.path(), second.path()};
    }
    TempDir first, second;
    FirmwarePaths paths;
    FirmwareImages firmware;
};

TEST_F(FirmwareSearchTest, FirstFolderWinsAndMissingImagesAreOurs) {
    writeBytes(second.file("basic11.rom"), std::vector<uint8_t>(romSize, 0x22));
    writeBytes(first.file("basic11.rom"), std::vector<uint8_t>(romSize, 0x11));
    writeBytes(second.file("vxdos.rom"), std::vector<uint8_t>(diskRomSize, 0x33));
    const FirmwareReport report = loadFirmware(firmware, paths);
    EXPECT_TRUE(report.problems.empty());
    EXPECT_TRUE(firmware.basic11Supplied);
    EXPECT_EQ(firmware.basic11[100], 0x11);
    EXPECT_TRUE(firmware.diskRomSupplied);
    EXPECT_EQ(firmware.diskRom[0], 0x33);
    EXPECT_FALSE(firmware.basic10Supplied);
    EXPECT_EQ(firmware.basic10, builtinMonitor);
    EXPECT_EQ(firmware.characterSet, builtinCharacterSet);
    ASSERT_EQ(report.missing.size(), 2u); // basic10.rom and charset.rom
    EXPECT_NE(report.missing[0].find("basic10.rom"), std::string::npos);
    EXPECT_NE(report.missing[0].find(first.path().string()), std::string::npos);
    EXPECT_NE(report.missing[0].find(second.path().string()), std::string::npos);
    EXPECT_EQ(firmwareDescription(firmware, RomChoice::basic11), "BASIC 1.1");
    EXPECT_EQ(firmwareDescription(firmware, RomChoice::basic10), "KORVEX monitor");
}

TEST_F(FirmwareSearchTest, WrongSizesAreReportedAndSkipped) {
    writeBytes(first.file("basic11.rom"), std::vector<uint8_t>(romSize - 1, 0x11));
    writeBytes(second.file("basic11.rom"), std::vector<uint8_t>(romSize, 0x22));
    writeBytes(first.file("charset.rom"), std::vector<uint8_t>(characterSetSize + 1, 0x44));
    const FirmwareReport report = loadFirmware(firmware, paths);
    ASSERT_EQ(report.problems.size(), 2u);
    EXPECT_EQ(report.problems[0].message, firmwareIgnoredMessage);
    EXPECT_EQ(report.problems[0].detail, first.file("basic11.rom") + " (16383/16384)");
    EXPECT_EQ(report.problems[0].reason, wrongSizeReason);
    EXPECT_EQ(firmware.basic11[0], 0x22);
    EXPECT_FALSE(firmware.characterSetSupplied);
}

TEST_F(FirmwareSearchTest, ExplicitFileWinsOrFallsBackWithAMessage) {
    writeBytes(first.file("basic11.rom"), std::vector<uint8_t>(romSize, 0x11));
    writeBytes(second.file("mine.bin"), std::vector<uint8_t>(romSize, 0x55));
    paths.basic11 = second.file("mine.bin");
    loadFirmware(firmware, paths);
    EXPECT_EQ(firmware.basic11[0], 0x55);

    paths.basic11 = second.file("nothing.bin");
    const FirmwareReport report = loadFirmware(firmware, paths);
    EXPECT_FALSE(firmware.basic11Supplied);
    EXPECT_EQ(firmware.basic11, builtinMonitor);
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_EQ(report.problems[0].detail, second.file("nothing.bin"));
    EXPECT_EQ(report.problems[0].reason, fileReason::notFound);
}

} // namespace
} // namespace korvex
