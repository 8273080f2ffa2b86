// PLACEHOLDER: the devices developer replaces this file.
#include "devices/sd_card.h"

namespace korvex {

void sdPortWrite(SdCard& card, uint8_t value) { (void)card, (void)value; }
uint8_t sdPortRead(SdCard& card, uint8_t lastWritten) { (void)card, (void)lastWritten; return 0xFF; }
void loadSdImage(SdCard& card, Host& host) { (void)card, (void)host; }

} // namespace korvex
