// What the tape unit dialog shows and where its wind buttons move the tape, without any toolkit.
#pragma once

#include <cstdint>
#include <string>

#include "formats/options.h"

namespace korvex {

struct TapeState;

// Everything but the directory, which listTapeDirectory gives (one line per file header,
// "0000 : name\t4d"): the counter and the boxes are shown again whenever the deck reports a
// change, the file name and the directory when a tape is mounted or ejected and when the dialog
// opens.
struct TapeUnitView {
    std::string counter;       // the tape counter, "0001" for position 512 (or 1 s of a .wav)
    std::string fileName;      // the image's name, or "Tape unit is empty"
    bool writeEnabled = false; // the write box: ticked while writing is allowed
    bool actualSpeed = false;
};

TapeUnitView tapeUnitView(const TapeState& tape, Language language);

enum class TapeWind {
    toStart, // "|<"
    toEnd,   // ">|"
    back,    // "<<": 512 bytes, or a second of a recording
    forward, // ">>": 512 bytes, or a second of a recording
};
// The position a wind button asks for; seekTape keeps it within the tape.
int64_t tapeWindTarget(const TapeState& tape, TapeWind wind);

} // namespace korvex
