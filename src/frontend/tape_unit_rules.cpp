#include "frontend/tape_unit_rules.h"

#include "chips/tape.h"
#include "frontend/messages.h"
#include "frontend/status_texts.h"

namespace korvex {

TapeUnitView tapeUnitView(const TapeState& tape, Language language) {
    TapeUnitView view;
    view.counter = tapeCounterText(tape); // blocks of 512 bytes, or seconds of a recording
    view.fileName = tape.loaded ? std::string(fileNameOf(tape.path))
                                : std::string(messageText(messageTapeEmpty, language));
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
