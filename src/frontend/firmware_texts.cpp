#include "frontend/firmware_texts.h"

#include "frontend/messages.h"
#include "machine/firmware_files.h"

namespace korvex {

namespace {

std::string imageName(FirmwareKind kind, Language language) {
    switch (kind) {
    case FirmwareKind::basic10: return "BASIC 1.0";
    case FirmwareKind::basic11: return "BASIC 1.1";
    case FirmwareKind::diskRom: return std::string(messageText(message::diskRomName, language));
    case FirmwareKind::characterSet: return std::string(messageText(message::characterSetName, language));
    }
    return {};
}

std::string replaced(std::string text, std::string_view what, std::string_view with) {
    if (const size_t at = text.find(what); at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

int statusMessage(FirmwareStatus status) {
    switch (status) {
    case FirmwareStatus::knownDump: return message::knownDump;
    case FirmwareStatus::badDump: return message::badDump;
    case FirmwareStatus::unknown: return message::unknownImage;
    case FirmwareStatus::builtin: break;
    }
    return message::ownFirmware;
}

} // namespace

std::string runningFirmwareText(const FirmwareImages& firmware, RomChoice romChoice, Language language) {
    return monitorRuns(firmware, romChoice) ? std::string(messageText(message::monitorName, language))
                                            : firmwareDescription(firmware, romChoice);
}

std::string firmwareOriginText(const FirmwareImages& firmware, Language language) {
    std::string text(messageText(message::firmwareInUse, language));
    for (const FirmwareFile& file : firmwareFiles) {
        const FirmwareOrigin& origin = firmware.origins[static_cast<size_t>(file.kind)];
        text.append("\n").append(imageName(file.kind, language)).append(": ");
        if (origin.status == FirmwareStatus::builtin) {
            text.append(messageText(message::ownFirmware, language));
            continue;
        }
        text.append(origin.path)
            .append(" (")
            .append(messageText(statusMessage(origin.status), language))
            .append(")");
    }
    return text;
}

std::string firmwareNotice(const std::vector<FirmwareKind>& missing, std::string_view folder,
                           Language language) {
    if (missing.empty()) return {};
    std::string notice(messageText(message::firmwareMissing, language));
    for (const FirmwareKind kind : missing) {
        const std::string what = imageName(kind, language);
        std::string line(messageText(message::firmwareLine, language));
        line =
            replaced(replaced(replaced(line, "%1", firmwareFile(kind).fileName), "%2", what), "%3", folder);
        notice += "\n" + line;
    }
    return notice;
}

} // namespace korvex
