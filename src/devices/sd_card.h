// VY5040 SD-card interface.
// PLACEHOLDER: the devices developer replaces this file.
#pragma once

#include <cstdint>
#include <string>

#include "core/host.h"

namespace korvex {

struct SdCard {
    std::string path;
};

void sdPortWrite(SdCard& card, uint8_t value);
uint8_t sdPortRead(SdCard& card, uint8_t lastWritten);
void loadSdImage(SdCard& card, Host& host);

} // namespace korvex
