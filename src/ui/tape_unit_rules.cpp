#include "ui/tape_unit_rules.h"

#include "devices/tape.h"
#include "ui/messages.h"
#include "ui/status_texts.h"

namespace korvex {

// The one place the dialog's counter text comes from, whatever kind of tape is mounted.
std::string tapeUnitCounter(const TapeState& tape) {
    return tapeCounterText(tape);
}

TapeUnitView tapeUnitView(const TapeState& tape, int32_t language) {
    TapeUnitView view;
    view.counter = tapeUnitCounter(tape);
    view.fileName = tape.loaded ? std::string(fileNameOf(tape.path))
                                : std::string(messageText(messageTapeEmpty, language));
    view.directory = listTapeDirectory(tape);
    view.writeEnabled = !tape.writeProtected;
    view.actualSpeed = tape.actualSpeed;
    return view;
}

int64_t tapeWindTarget(const TapeState& tape, TapeWind wind) {
    switch (wind) {
    case TapeWind::toStart: return 0;
    case TapeWind::toEnd: return tape.length;
    case TapeWind::back: return int64_t{tape.position} - tapeCounterUnitOf(tape);
    case TapeWind::forward: return int64_t{tape.position} + tapeCounterUnitOf(tape);
    }
    return tape.position;
}

} // namespace korvex
