// PLACEHOLDER: the video developer replaces this file.
#include "video/render.h"

namespace korvex {

void resetDisplay(Renderer& renderer, const Ef9345State& chip, std::span<const uint8_t, 8192> charset) {
    (void)renderer, (void)chip, (void)charset;
}
void buildPalette(Renderer& renderer) { (void)renderer; }
void renderBand(Renderer& renderer, Ef9345State& chip, int band) { (void)renderer, (void)chip, (void)band; }

} // namespace korvex
