// The firmware lines of the status bar's tooltip and the About box.
#include <gtest/gtest.h>

#include "frontend/firmware_texts.h"
#include "frontend/messages.h"
#include "machine/firmware_files.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

TEST(FirmwareTexts, EachImageWithWhereItCameFromAndWhatItIs) {
    FirmwareImages firmware;
    firmware.origins[static_cast<size_t>(FirmwareKind::basic10)] = {FirmwareStatus::badDump, "/f/vg5k10.bin",
                                                                    "x", "BASIC 1.0"};
    firmware.origins[static_cast<size_t>(FirmwareKind::basic11)] = {
        FirmwareStatus::knownDump, "/f/vg5k.zip:vg5k11.bin", "y", "BASIC 1.1"};
    firmware.origins[static_cast<size_t>(FirmwareKind::characterSet)] = {FirmwareStatus::unknown,
                                                                         "/f/charset.rom", "z", ""};
    EXPECT_EQ(firmwareOriginText(firmware, Language::english),
              "Firmware in use:\n"
              "BASIC 1.0: /f/vg5k10.bin (known bad dump)\n"
              "BASIC 1.1: /f/vg5k.zip:vg5k11.bin (known dump)\n"
              "VY5040 disk ROM: KORVEX's own free firmware\n"
              "EF9345 character generator: /f/charset.rom (unknown image)");
    EXPECT_EQ(firmwareOriginText(firmware, Language::french),
              "Micrologiciel utilisé :\n"
              "BASIC 1.0: /f/vg5k10.bin (dump connu comme défectueux)\n"
              "BASIC 1.1: /f/vg5k.zip:vg5k11.bin (dump connu)\n"
              "ROM disque VY5040: micrologiciel libre de KORVEX\n"
              "Générateur de caractères EF9345: /f/charset.rom (image inconnue)");
}

// A refused archive in the firmware folder is reported in the program's language, without the
// zip library's English words.
TEST(FirmwareTexts, ARefusedArchiveSaysWhyInTheLanguage) {
    testing::TempDir folder;
    testing::writeBytes(folder.file("set.zip"), std::vector<uint8_t>(5000, 0x5A));
    FirmwarePaths paths;
    paths.folders = {folder.path()};
    FirmwareImages firmware;
    const FirmwareReport report = loadFirmware(firmware, paths);
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_EQ(warningLine(report.problems[0], Language::french),
              "Image de micrologiciel ignorée: " + folder.file("set.zip") + ": n'est pas une archive zip");
    EXPECT_EQ(warningLine(report.problems[0], Language::english),
              "Firmware image ignored: " + folder.file("set.zip") + ": is not a zip archive");
}

} // namespace
} // namespace korvex
