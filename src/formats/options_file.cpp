#include "formats/options_file.h"

#include <cstdio>

namespace korvex {

namespace {

// Flag bits of header byte 6.
constexpr uint8_t flagWriteProtected = 0x01;
constexpr uint8_t flagAudibleOutput = 0x02;
constexpr uint8_t flagActualSpeed = 0x04;
constexpr uint8_t flagSdInterface = 0x08;

uint16_t readWord(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

void putWord(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
    bytes[offset] = static_cast<uint8_t>(value >> 8);
    bytes[offset + 1] = static_cast<uint8_t>(value);
}

// Takes `value` into `field` only when it lies in minimum..maximum.
void takeInRange(int32_t& field, int32_t value, int32_t minimum, int32_t maximum) {
    if (value >= minimum && value <= maximum) field = value;
}

// One stored path: ends at its NUL, at the end of the data, or after 260 bytes, of which at
// most 259 are kept.
std::string readPath(std::span<const uint8_t> bytes, size_t& offset) {
    std::string path;
    for (size_t n = 0; n < storedPathField && offset < bytes.size(); ++n) {
        const uint8_t byte = bytes[offset++];
        if (byte == 0) break;
        if (path.size() < storedPathField - 1) path.push_back(static_cast<char>(byte));
    }
    return path;
}

// A path that does not fit its field would be read back as a different name and shift the
// paths after it, so it is stored empty.
void putPath(std::vector<uint8_t>& bytes, const std::string& path) {
    if (path.size() < storedPathField && path.find('\0') == std::string::npos)
        bytes.insert(bytes.end(), path.begin(), path.end());
    bytes.push_back(0);
}

} // namespace

OptionsRead parseOptions(std::span<const uint8_t> bytes, PersistedSettings& settings) {
    if (bytes.size() < optionsHeaderSize) return OptionsRead::missing;
    if (bytes[0] != optionsFileVersion) return OptionsRead::foreign;

    Options& o = settings.options;
    auto language = static_cast<int32_t>(o.language);
    takeInRange(language, bytes[1], 0, static_cast<int32_t>(Language::english));
    o.language = static_cast<Language>(language);
    auto romChoice = static_cast<int32_t>(o.romChoice);
    takeInRange(romChoice, bytes[2], 0, lastRomChoice);
    o.romChoice = static_cast<RomChoice>(romChoice);
    takeInRange(o.ramSize, bytes[3], 0, 2);
    takeInRange(o.frequencyKHz, readWord(bytes, 4), minFrequencyKHz, maxFrequencyKHz);
    const uint8_t flags = bytes[6];
    settings.writeProtected = (flags & flagWriteProtected) ? 1 : 0;
    settings.audibleOutput = (flags & flagAudibleOutput) ? 1 : 0;
    settings.actualSpeed = (flags & flagActualSpeed) ? 1 : 0;
    o.sdInterface = (flags & flagSdInterface) != 0;
    takeInRange(o.zoomWidth, readWord(bytes, 7), minZoom, maxZoom);
    takeInRange(o.zoomHeight, readWord(bytes, 9), minZoom, maxZoom);
    takeInRange(o.volume, bytes[11], 0, maxVolumeInFile);
    settings.debugger.shownBreakpoint = readWord(bytes, 16);
    settings.debugger.dumpAddress = readWord(bytes, 18);
    settings.debugger.loadAddress = readWord(bytes, 20);
    settings.debugger.fillByte = bytes[22];

    size_t offset = optionsHeaderSize;
    settings.tapePath = readPath(bytes, offset);
    settings.sdPath = readPath(bytes, offset);
    settings.typingPath = readPath(bytes, offset);
    return OptionsRead::taken;
}

std::vector<uint8_t> serializeOptions(const PersistedSettings& settings) {
    const Options& o = settings.options;
    std::vector<uint8_t> bytes(optionsHeaderSize, 0);
    bytes[0] = optionsFileVersion;
    bytes[1] = static_cast<uint8_t>(o.language);
    bytes[2] = static_cast<uint8_t>(o.romChoice);
    bytes[3] = static_cast<uint8_t>(o.ramSize);
    putWord(bytes, 4, o.frequencyKHz);
    bytes[6] = static_cast<uint8_t>((settings.writeProtected ? flagWriteProtected : 0) |
                                    (settings.audibleOutput ? flagAudibleOutput : 0) |
                                    (settings.actualSpeed ? flagActualSpeed : 0) |
                                    (o.sdInterface ? flagSdInterface : 0));
    putWord(bytes, 7, o.zoomWidth);
    putWord(bytes, 9, o.zoomHeight);
    bytes[11] = static_cast<uint8_t>(o.volume);
    putWord(bytes, 16, settings.debugger.shownBreakpoint);
    putWord(bytes, 18, settings.debugger.dumpAddress);
    putWord(bytes, 20, settings.debugger.loadAddress);
    bytes[22] = static_cast<uint8_t>(settings.debugger.fillByte);
    putPath(bytes, settings.tapePath);
    putPath(bytes, settings.sdPath);
    putPath(bytes, settings.typingPath);
    return bytes;
}

} // namespace korvex
