#include "ui/firmware_texts.h"

#include "core/firmware_files.h"
#include "ui/messages.h"

namespace korvex {

namespace {

std::string imageName(FirmwareKind kind, int32_t language) {
    switch (kind) {
    case FirmwareKind::basic10: return "BASIC 1.0";
    case FirmwareKind::basic11: return "BASIC 1.1";
    case FirmwareKind::diskRom: return std::string(messageText(message::diskRomName, language));
    case FirmwareKind::characterSet: return std::string(messageText(message::characterSetName, language));
    }
    return {};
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

std::string firmwareOriginText(const FirmwareImages& firmware, int32_t language) {
    std::string text(messageText(message::firmwareInUse, language));
    for (const FirmwareFile& file : firmwareFiles) {
        const FirmwareOrigin& origin = firmware.origins[static_cast<size_t>(file.kind)];
        text.append("\n").append(imageName(file.kind, language)).append(": ");
        if (origin.status == FirmwareStatus::builtin) {
            text.append(messageText(message::ownFirmware, language));
            continue;
        }
        text.append(origin.path).append(" (").append(messageText(statusMessage(origin.status), language)).append(")");
    }
    return text;
}

} // namespace korvex
