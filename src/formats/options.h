// The settings record and the program folder.
#pragma once

#include <cstdint>
#include <string>

namespace korvex {

// The image the machine starts: the number korvex.ini and the snapshots store.
enum class RomChoice : int32_t { basic10 = 0, basic11 = 1, userRom = 2 };
inline constexpr int32_t lastRomChoice = 2;

// The language of the program's texts: the number korvex.ini and the snapshots store.
enum class Language : int32_t { french = 0, english = 1 };

struct Options {
    Language language = Language::french;
    RomChoice romChoice = RomChoice::basic11;
    int32_t ramSize = 0; // 0 16K, 1 16K + 16K, 2 16K + 32K
    int32_t frequencyKHz = 4000;
    int32_t zoomWidth = 200;  // percent of 336 pixels
    int32_t zoomHeight = 200; // percent of 270 pixels
    int32_t volume = 4;
    bool sdInterface = false; // the VY5040 SD-card interface is plugged in
};

// Accepted ranges.
inline constexpr int32_t minFrequencyKHz = 400;
inline constexpr int32_t maxFrequencyKHz = 40000;
inline constexpr int32_t minZoom = 1;
inline constexpr int32_t maxZoom = 999;
inline constexpr int32_t maxVolume = 9; // the file holds 0..8; the settings dialog can reach 9
inline constexpr int32_t maxVolumeInFile = 8;

inline constexpr int32_t ramTopFor(int32_t ramSize) {
    return ramSize * 0x4000 + 0x7FFF;
}

// Debugger values persisted with the options.
struct DebuggerFields {
    int32_t shownBreakpoint = 0;
    int32_t dumpAddress = 0;
    int32_t loadAddress = 0x4000;
    int32_t fillByte = 0xFF;
};

void setDefaultOptions(Options& options);

// The current directory at start-up followed by the platform's separator.
std::string currentProgramFolder();

} // namespace korvex
