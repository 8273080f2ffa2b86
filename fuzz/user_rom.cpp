// The user ROM reader (korvex.rom): any file is loaded without writing outside the image, and the
// memory map built on it answers every address.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/memory.h"

namespace {

std::string romPath() {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("korvex-fuzz-rom-" + std::to_string(getpid()))).string();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvex;
    static auto firmware = std::make_unique<FirmwareImages>();
    static auto memory = std::make_unique<MemoryMap>();

    std::FILE* file = std::fopen(romPath().c_str(), "wb");
    if (!file) std::abort();
    if (size && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);

    RomSet rom;
    const UserRomLoad load = selectRom(rom, *firmware, 2, romPath().c_str());
    if (load == UserRomLoad::missing || rom.image != &firmware->userRom) std::abort();
    for (const int32_t address : {rom.tapeReadAddress, rom.tapeWriteAddress, rom.tapeSyncAddress,
                                  rom.blockEndJumpAddress, rom.leaderRoutineAddress})
        if (address < 0 || address > 0xFFFF) std::abort();

    mapMemory(*memory, rom, firmware->diskRom, size % 2 == 1);
    static volatile unsigned sink = 0;
    for (uint32_t address = 0; address < 0x10000; ++address)
        sink = sink + memory->read(static_cast<uint16_t>(address));
    memory->write(0x0000, 0x12); // the ROM area stays read-only
    if (size > 0 && firmware->userRom[0] != data[0]) std::abort();
    return 0;
}
