// What the status bar's tooltip and the About box say of the firmware that runs: one line per
// image, with where it came from and whether it is a known dump.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/firmware_files.h"

#include "chips/memory.h"
#include "formats/options.h"

namespace korvex {

// Which firmware runs for a ROM choice, for the status bar: "BASIC 1.1", "korvex.rom" or our
// monitor's name in the language.
std::string runningFirmwareText(const FirmwareImages& firmware, RomChoice romChoice, Language language);

// "Firmware in use:" then a line per image, "BASIC 1.1: /path/vg5k11.bin (known dump)".
std::string firmwareOriginText(const FirmwareImages& firmware, Language language);

// The notice of the images that the settings need and the program did not find: a first line,
// then one line per image with the folder to put it in. Empty when nothing needed is missing.
std::string firmwareNotice(const std::vector<FirmwareKind>& missing, std::string_view folder,
                           Language language);

} // namespace korvex
