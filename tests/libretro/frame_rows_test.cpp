// The core converts only the cell rows the bands drew since the last picture; the plain path
// converts every row of every picture. Both must give the same frames.
#include <gtest/gtest.h>

#include <string>

#include "libretro/frame_driver.h"

namespace korvex::libretro {
namespace {

struct Side {
    explicit Side(bool convertAll) {
        frames.convertAll = convertAll;
        frames.driver.loadFirmware({});
        frames.driver.hardReset();
    }
    FrameDriver frames;
};

TEST(LibretroFrameRows, ConvertingTheDrawnRowsGivesThePlainPathsFrames) {
    Side rows(false), plain(true);
    // Boot, the help text scrolling the screen, the demonstration screen (double sizes,
    // colours, flashing), back to the prompt and a hard reset.
    const std::string texts[] = {"", "help\r", "help\r", "help\r", "demo\r", "x", ""};
    int frame = 0;
    for (const std::string& text : texts) {
        if (!text.empty()) {
            rows.frames.driver.typeText(text);
            plain.frames.driver.typeText(text);
        } else if (frame > 0) {
            rows.frames.driver.hardReset();
            plain.frames.driver.hardReset();
        }
        for (int n = 0; n < 120; ++n, ++frame) {
            runFrame(rows.frames);
            runFrame(plain.frames);
            ASSERT_EQ(rows.frames.frameWidth, plain.frames.frameWidth);
            ASSERT_TRUE(rows.frames.frame == plain.frames.frame) << "frame " << frame;
        }
    }
}

} // namespace
} // namespace korvex::libretro
