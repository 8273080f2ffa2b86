// PLACEHOLDER: the video developer replaces this file.
#include "video/ef9345.h"

namespace korvex {

void ef9345Reset(Ef9345State& chip) { chip = Ef9345State{}; }
void ef9345Write(Ef9345State& chip, uint8_t address, uint8_t value) { (void)chip, (void)address, (void)value; }
uint8_t ef9345Read(Ef9345State& chip, uint8_t address) { (void)chip, (void)address; return 0x80; }

} // namespace korvex
