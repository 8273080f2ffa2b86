// Sizes of the picture area: the window is sized from the zoom settings and the zoom measured
// back from a window the user resized, both in percent of 336 x 270 (the picture is 1008 pixels
// wide, each VG5000 pixel drawn three wide).
#pragma once

#include <cstdint>

namespace korvex {

struct PictureSize {
    int32_t width = 0;
    int32_t height = 0;
};

struct ZoomFactors {
    int32_t width = 0;  // percent of 336 pixels
    int32_t height = 0; // percent of 270 pixels
};

// The picture area for a zoom: 200 % x 200 % gives 672 x 540.
constexpr PictureSize pictureSizeForZoom(int32_t zoomWidth, int32_t zoomHeight) {
    return {(zoomWidth * 1008 / 3 + 50) / 100, (zoomHeight * 270 + 50) / 100};
}

// The nearest whole percentages for a picture area: 500 x 400 gives 149 x 148.
constexpr ZoomFactors zoomForPictureSize(int32_t width, int32_t height) {
    return {(width * 100 + 168) / 336, (height * 100 + 135) / 270};
}

} // namespace korvex
