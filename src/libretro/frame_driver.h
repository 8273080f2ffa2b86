// What the libretro core asks of the driver once per retro_run: one presented frame, its picture
// at the core's size and its samples. The driver's runToPicture ends a call where the machine
// presents its picture, so that a save state taken between two calls holds no half-drawn
// picture and a restored run draws the same frames. The one file that knows how a frame is run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chips/host.h"
#include "driver/driver.h"
#include "driver/sound.h"
#include "machine/machine.h"

namespace korvex::libretro {

inline constexpr int frameHeight = 270;
inline constexpr int frameWidth40 = 336; // 1008 screen pixels / 3
inline constexpr int frameWidth80 = 504; // 1008 / 2
inline constexpr double framesPerSecond = 50.0;
inline constexpr int fastLoadFrames = 10; // frames run per retro_run while a tape wants fast run

// Logs the machine's warnings; the core gives it the front end's log function.
class CoreHost : public Host {
  public:
    void postWarning(const Warning& warning) override;
    void logLine(std::string_view line) override;
    // The machine never paces itself here: the front end calls once per frame.
    std::uint64_t nowMicroseconds() override { return 0; }

    void (*log)(int level, const std::string& text) = nullptr; // level: 0 info, 1 warning, 2 error
};

struct FrameDriver {
    FrameDriver();
    FrameDriver(const FrameDriver&) = delete;
    FrameDriver& operator=(const FrameDriver&) = delete;

    CoreHost host;
    std::unique_ptr<Machine> owned;
    Machine& machine;
    Driver driver;

    // Front-end choices.
    bool fastLoad = true; // run several frames per call while the tape wants it

    // The last frame's picture, XRGB8888 at frameWidth x frameHeight.
    std::vector<uint32_t> frame = std::vector<uint32_t>(frameWidth80 * frameHeight);
    int frameWidth = frameWidth40;
    bool frameChanged = true;                 // `frame` holds a picture the front end has not been given
    uint64_t convertedChanges = ~uint64_t{0}; // the screen's change count `frame` was made at
    // Full conversion of every changed picture, the plain path the changed cells are checked by.
    bool convertAll = false;

    std::vector<int16_t> samples; // the last frame's samples, stereo pairs
    int samplesLevel = -1;        // the machine's sample all of them were made from; -1: not one
};

// Runs until the machine presents its next frame (or a frame's time passed without one: a
// real-speed tape holding the machine), filling `frame` and `samples`.
void runFrame(FrameDriver& driver);

// Each sample of the machine as the front end's signed 16-bit level.
constexpr int16_t outputLevel(uint8_t sample) {
    return static_cast<int16_t>((static_cast<int32_t>(sample) - soundSilence) * 256);
}

} // namespace korvex::libretro
