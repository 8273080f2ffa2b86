// Finding the firmware images the user supplies (BASIC 1.0, BASIC 1.1, disk ROM, character
// generator). The project ships none of them; what is not found is replaced by our own firmware.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/memory.h"

namespace korvex {

enum class FirmwareKind { basic10, basic11, diskRom, characterSet };

struct FirmwareFile {
    FirmwareKind kind;
    const char* fileName; // looked up in each search folder
    size_t size;
};

inline constexpr FirmwareFile firmwareFiles[] = {
    {FirmwareKind::basic10, "basic10.rom", romSize},
    {FirmwareKind::basic11, "basic11.rom", romSize},
    {FirmwareKind::diskRom, "vxdos.rom", diskRomSize},
    {FirmwareKind::characterSet, "charset.rom", characterSetSize},
};

struct FirmwarePaths {
    // Explicit files (from the command line) win over the search; empty = search.
    std::string basic10, basic11, diskRom, characterSet;
    // Searched in order.
    std::vector<std::filesystem::path> folders;
};

// The usual folders: `firmware` in the program folder, beside the executable, then the user's
// data folder ($XDG_DATA_HOME/korvex/firmware or ~/.local/share/korvex/firmware; %APPDATA% on Windows).
std::vector<std::filesystem::path> defaultFirmwareFolders(const std::string& programFolder,
                                                          const std::filesystem::path& executableFolder);

struct FirmwareReport {
    std::vector<Warning> problems; // explicit files that failed, images found with the wrong size
    std::vector<std::string> missing; // one text per image not found, naming the folders searched
};

// Loads every image found into `firmware`; images not found are our own firmware (the monitor
// for both BASIC images, our character set, an erased disk ROM).
FirmwareReport loadFirmware(FirmwareImages& firmware, const FirmwarePaths& paths);

// Which firmware runs for a ROM choice: "BASIC 1.1", "KORVEX monitor", "korvex.rom".
std::string firmwareDescription(const FirmwareImages& firmware, int32_t romChoice);

} // namespace korvex
