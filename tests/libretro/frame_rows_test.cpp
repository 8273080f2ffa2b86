// The core converts only the cells the renderer marked as written since the last picture; the
// plain path converts every cell of every changed picture. Both must give the same frames.
#include <gtest/gtest.h>

#include <string>

#include "chips/ef9345.h"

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

// The EF9345's TGS register (indirect register 1), as the machine's program would write it.
void setTgs(Machine& machine, uint8_t value) {
    ef9345Write(machine.ef9345, machine.renderer, 0x21, value);
    ef9345Write(machine.ef9345, machine.renderer, 0x28, 0x81);
}

TEST(LibretroFrameRows, ConvertingTheDrawnRowsGivesThePlainPathsFrames) {
    Side rows(false), plain(true);
    // Boot, the help text scrolling the screen, the demonstration screen (double sizes,
    // colours, flashing), back to the prompt, the 80-column mode and back, and a hard reset.
    struct Step {
        std::string text;
        int tgs; // -1: left as it is
    };
    const Step steps[] = {{"", -1},  {"help\r", -1},   {"help\r", -1},   {"help\r", -1}, {"demo\r", -1},
                          {"x", -1}, {"help\r", 0xC0}, {"help\r", 0x00}, {"", -1}};
    int frame = 0;
    for (const Step& step : steps) {
        for (Side* side : {&rows, &plain}) {
            if (step.tgs >= 0) setTgs(side->frames.machine, static_cast<uint8_t>(step.tgs));
            if (!step.text.empty())
                side->frames.driver.typeText(step.text);
            else if (frame > 0)
                side->frames.driver.hardReset();
        }
        for (int n = 0; n < 120; ++n, ++frame) {
            runFrame(rows.frames);
            runFrame(plain.frames);
            ASSERT_EQ(rows.frames.frameWidth, plain.frames.frameWidth);
            ASSERT_TRUE(rows.frames.frame == plain.frames.frame) << "frame " << frame;
        }
        if (step.tgs == 0xC0) {
            EXPECT_EQ(rows.frames.frameWidth, frameWidth80);
        }
    }
}

} // namespace
} // namespace korvex::libretro
