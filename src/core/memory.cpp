#include "core/memory.h"

#include <algorithm>
#include <cstdio>

namespace korvex {

namespace {

const std::array<uint8_t, MemoryMap::pageSize> zeroPage{};

} // namespace

void mapMemory(MemoryMap& memory, const RomSet& rom, std::span<const uint8_t, diskRomSize> diskRom,
               bool sdInterface) {
    for (int page = 0; page < 16; ++page) {
        const int32_t start = page << MemoryMap::pageShift;
        const uint8_t* readFrom = zeroPage.data();
        uint8_t* writeTo = memory.ignoredWrites.data();
        if (start < 0x4000) {
            uint8_t* romPage = rom.image ? rom.image->data() + start : nullptr;
            if (romPage) readFrom = romPage;
            if (romPage && start >= memory.writeFloor) writeTo = romPage;
        } else {
            uint8_t* ramPage = memory.ram.data() + (start - 0x4000);
            const bool diskRomPage = sdInterface && start == 0xE000;
            if (diskRomPage) {
                readFrom = diskRom.data();
            } else if (sdInterface || start <= memory.ramTop) {
                readFrom = ramPage;
                if (start >= memory.writeFloor) writeTo = ramPage;
            }
        }
        memory.readPage[page] = readFrom;
        memory.writePage[page] = writeTo;
    }
}

UserRomLoad selectRom(RomSet& rom, FirmwareImages& firmware, int32_t romChoice, const char* userRomPath) {
    UserRomLoad result = UserRomLoad::loaded;
    if (romChoice == 2) {
        rom = RomSet{&firmware.userRom};
        if (std::FILE* file = std::fopen(userRomPath, "rb")) {
            // Read the whole file first: a short file changes only the bytes it holds.
            std::array<uint8_t, romSize + 10> buffer{};
            const size_t length = std::fread(buffer.data(), 1, buffer.size(), file);
            std::fclose(file);
            std::copy_n(buffer.begin(), std::min<size_t>(length, romSize), firmware.userRom.begin());
            if (length < romSize) result = UserRomLoad::tooShort;
            int32_t* addresses[] = {&rom.tapeReadAddress, &rom.tapeWriteAddress, &rom.tapeSyncAddress,
                                    &rom.blockEndJumpAddress, &rom.leaderRoutineAddress};
            for (size_t word = 0; word < 5; ++word) {
                const size_t offset = romSize + 2 * word;
                if (offset + 2 > length) break; // a missing or half word counts as 0
                *addresses[word] = buffer[offset] << 8 | buffer[offset + 1];
            }
        } else {
            result = UserRomLoad::missing;
        }
    } else {
        rom = RomSet{romChoice == 0 ? &firmware.basic10 : &firmware.basic11,
                     basicTapeRead, basicTapeWrite, basicTapeSync, basicBlockEndJump, basicLeaderRoutine};
    }

    // A patch that would reach past the image (possible only from a user trailer) is skipped.
    RomImage& image = *rom.image;
    const auto patch = [&image](int32_t address, std::initializer_list<uint8_t> bytes) {
        if (address <= 0 || address + static_cast<int32_t>(bytes.size()) > romSize) return;
        std::copy(bytes.begin(), bytes.end(), image.begin() + address);
    };
    patch(rom.tapeWriteAddress, {0xED, 0xFE});
    patch(rom.tapeSyncAddress, {0xED, 0xFE});
    patch(rom.tapeReadAddress, {0xED, 0xFE});
    patch(rom.blockEndJumpAddress, {0xAF, 0x1F});
    patch(rom.leaderRoutineAddress, {0xC9});
    return result;
}

void clearRam(MemoryMap& memory, std::span<const uint8_t, diskRomSize> diskRom, bool sdInterface) {
    memory.ram.fill(0);
    if (sdInterface) std::copy(diskRom.begin(), diskRom.end(), memory.ram.begin() + (0xE000 - 0x4000));
}

} // namespace korvex
