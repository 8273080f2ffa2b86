// The core converts only the cells the renderer marked as written since the last picture; the
// plain path converts every cell of every changed picture. Both must give the same frames. And
// the samples it hands over are the machine's, however it made them.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <span>
#include <string>
#include <vector>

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

// Silence, a tone, the speaker held on, silence again: each frame's samples are the machine's, on
// both channels, whether the frame keeps the last one's level (one sample more or fewer) or not.
TEST(LibretroFrameSamples, AreTheMachinesLevelsOnBothChannels) {
    Side side(false);
    FrameDriver& frames = side.frames;
    Machine& machine = frames.machine;
    // At 5000h: the speaker on or off, then a loop. Tone: LD A,08h; OUT (AFh),A; LD B,40h; DJNZ $;
    // LD A,0; OUT (AFh),A; LD B,50h; DJNZ $; JR back.
    const std::vector<uint8_t> tone = {0x3E, 0x08, 0xD3, 0xAF, 0x06, 0x40, 0x10, 0xFE, 0x3E,
                                       0x00, 0xD3, 0xAF, 0x06, 0x50, 0x10, 0xFE, 0x18, 0xEE};
    const std::vector<uint8_t> held = {0x3E, 0x08, 0xD3, 0xAF, 0x18, 0xFE};
    const std::vector<uint8_t> silent = {0x3E, 0x00, 0xD3, 0xAF, 0x18, 0xFE};
    const std::vector<uint8_t>* programs[] = {nullptr, &tone, &held, &silent};
    int frame = 0;
    std::set<size_t> sizes;
    for (const std::vector<uint8_t>* program : programs) {
        if (program) {
            std::copy(program->begin(), program->end(), machine.memory.ram.begin() + 0x1000);
            machine.cpu.pc = 0x5000;
        }
        for (int n = 0; n < 60; ++n, ++frame) {
            runFrame(frames);
            const std::span<const uint8_t> in = frames.driver.pictureSamples();
            sizes.insert(in.size());
            ASSERT_EQ(frames.samples.size(), 2 * in.size()) << "frame " << frame;
            for (size_t i = 0; i < in.size(); ++i) {
                ASSERT_EQ(frames.samples[2 * i], outputLevel(in[i])) << "frame " << frame << " sample " << i;
                ASSERT_EQ(frames.samples[2 * i + 1], outputLevel(in[i]))
                    << "frame " << frame << " sample " << i;
            }
        }
    }
    EXPECT_GT(sizes.size(), 1u); // frames of one sample more or fewer came up
}

} // namespace
} // namespace korvex::libretro
