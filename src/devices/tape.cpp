// PLACEHOLDER: the devices developer replaces this file.
#include "devices/tape.h"

namespace korvex {

void tapeTrap(TapeState& tape, CpuState& cpu, const RomSet& rom, Host& host) {
    (void)tape, (void)cpu, (void)rom, (void)host;
}
void loadTape(TapeState& tape, int flag, Host& host) { (void)tape, (void)flag, (void)host; }

} // namespace korvex
