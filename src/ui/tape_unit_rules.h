// What the tape unit dialog shows and where its wind buttons move the tape, without any toolkit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvex {

struct TapeState;

struct TapeUnitView {
    std::string counter;                // the tape counter, "0001" for position 512 (or 1 s of a .wav)
    std::string fileName;               // the image's name, or "Tape unit is empty"
    std::vector<std::string> directory; // one line per file header, "0000 : name\t4d"
    bool writeEnabled = false;          // the write box: ticked while writing is allowed
    bool actualSpeed = false;
};

// The counter alone is refreshed as bytes go by; the rest when a tape is mounted or ejected and
// when the dialog opens.
TapeUnitView tapeUnitView(const TapeState& tape, int32_t language);
std::string tapeUnitCounter(const TapeState& tape);

enum class TapeWind {
    toStart, // "|<"
    toEnd,   // ">|"
    back,    // "<<": 512 bytes, or a second of a recording
    forward, // ">>": 512 bytes, or a second of a recording
};
// The position a wind button asks for; seekTape keeps it within the tape.
int64_t tapeWindTarget(const TapeState& tape, TapeWind wind);

} // namespace korvex
