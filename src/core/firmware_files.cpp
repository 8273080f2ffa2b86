#include "core/firmware_files.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "core/builtin_firmware.h"

namespace korvex {

namespace fs = std::filesystem;

namespace {


struct Slot {
    std::span<uint8_t> bytes;
    bool* supplied;
    const std::string* explicitPath;
};

Slot slotFor(FirmwareImages& firmware, const FirmwarePaths& paths, FirmwareKind kind) {
    switch (kind) {
    case FirmwareKind::basic10: return {firmware.basic10, &firmware.basic10Supplied, &paths.basic10};
    case FirmwareKind::basic11: return {firmware.basic11, &firmware.basic11Supplied, &paths.basic11};
    case FirmwareKind::diskRom: return {firmware.diskRom, &firmware.diskRomSupplied, &paths.diskRom};
    case FirmwareKind::characterSet:
        return {firmware.characterSet, &firmware.characterSetSupplied, &paths.characterSet};
    }
    return {};
}

// Reads a file that must be exactly `expected` bytes; empty on any failure, with the reason.
std::vector<uint8_t> readImage(const fs::path& path, size_t expected, std::string& reason) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        reason = "not found";
        return {};
    }
    const auto size = fs::file_size(path, error);
    if (error || size != expected) {
        reason = "is " + std::to_string(error ? 0 : size) + " bytes, expected " + std::to_string(expected);
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> data(expected);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(expected));
    if (!in || static_cast<size_t>(in.gcount()) != expected) {
        reason = "could not be read";
        return {};
    }
    return data;
}

void useBuiltin(FirmwareKind kind, std::span<uint8_t> bytes) {
    switch (kind) {
    case FirmwareKind::basic10:
    case FirmwareKind::basic11: std::copy(builtinMonitor.begin(), builtinMonitor.end(), bytes.begin()); break;
    case FirmwareKind::characterSet:
        std::copy(builtinCharacterSet.begin(), builtinCharacterSet.end(), bytes.begin());
        break;
    case FirmwareKind::diskRom: std::fill(bytes.begin(), bytes.end(), 0xFF); break;
    }
}

} // namespace

std::vector<fs::path> defaultFirmwareFolders(const std::string& programFolder, const fs::path& executableFolder) {
    std::vector<fs::path> folders;
    if (!programFolder.empty()) folders.push_back(fs::path(programFolder) / "firmware");
    if (!executableFolder.empty()) {
        folders.push_back(executableFolder / "firmware");
        folders.push_back(executableFolder);
    }
#ifdef _WIN32
    if (const char* appData = std::getenv("APPDATA")) folders.push_back(fs::path(appData) / "korvex" / "firmware");
#else
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && *dataHome)
        folders.push_back(fs::path(dataHome) / "korvex" / "firmware");
    else if (const char* home = std::getenv("HOME"); home && *home)
        folders.push_back(fs::path(home) / ".local" / "share" / "korvex" / "firmware");
#endif
    return folders;
}

static std::string missingFirmwareMessage(const FirmwareFile& file, const FirmwarePaths& paths) {
    std::string text = std::string(file.fileName) + " was not found; searched:";
    for (const fs::path& folder : paths.folders) text += "\n  " + folder.string();
    return text;
}

FirmwareReport loadFirmware(FirmwareImages& firmware, const FirmwarePaths& paths) {
    FirmwareReport report;
    std::vector<Warning>& warnings = report.problems;
    for (const FirmwareFile& file : firmwareFiles) {
        Slot slot = slotFor(firmware, paths, file.kind);
        std::string reason;
        std::vector<uint8_t> data;
        if (!slot.explicitPath->empty()) {
            data = readImage(*slot.explicitPath, file.size, reason);
            if (data.empty())
                warnings.push_back({0, "Firmware image " + *slot.explicitPath + " " + reason +
                                           "; using the built-in firmware instead."});
        } else {
            for (const fs::path& folder : paths.folders) {
                std::string folderReason;
                data = readImage(folder / file.fileName, file.size, folderReason);
                if (!data.empty()) break;
                if (folderReason != "not found")
                    warnings.push_back({0, "Firmware image " + (folder / file.fileName).string() + " " +
                                               folderReason + "; it is ignored."});
            }
            if (data.empty()) report.missing.push_back(missingFirmwareMessage(file, paths));
        }
        *slot.supplied = !data.empty();
        if (*slot.supplied)
            std::copy(data.begin(), data.end(), slot.bytes.begin());
        else
            useBuiltin(file.kind, slot.bytes);
    }
    return report;
}

std::string firmwareDescription(const FirmwareImages& firmware, int32_t romChoice) {
    switch (romChoice) {
    case 0: return firmware.basic10Supplied ? "BASIC 1.0" : "KORVEX monitor";
    case 1: return firmware.basic11Supplied ? "BASIC 1.1" : "KORVEX monitor";
    default: return "korvex.rom";
    }
}

} // namespace korvex
