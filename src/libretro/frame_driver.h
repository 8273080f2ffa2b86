// What the libretro core asks of the driver once per retro_run: one presented frame, its picture
// at the core's size and its samples. The driver's own runFrame runs 20 ms whatever band the
// picture is at; here a call ends where the machine presents its picture, through the driver's
// slices (runSamples on its pump) and typing steps, so that a save state taken between two calls
// holds no half-drawn picture and a restored run draws the same frames. The one file that knows
// how a frame is run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chips/host.h"
#include "driver/driver.h"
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
    void presentFrame(const ScreenBuffer& screen) override;
    void logLine(std::string_view line) override;
    // The machine never paces itself here: the front end calls once per frame.
    std::uint64_t nowMicroseconds() override { return 0; }

    void (*log)(int level, const std::string& text) = nullptr; // level: 0 info, 1 warning, 2 error
    std::vector<uint32_t> frame = std::vector<uint32_t>(frameWidth80 * frameHeight); // XRGB8888
    int frameWidth = frameWidth40;
    bool bandPresented = false;               // the run loop presented a frame after its last band
    bool frameChanged = true;                 // `frame` holds a picture the front end has not been given
    uint64_t convertedChanges = ~uint64_t{0}; // the screen's change count `frame` was made at
    // The cell rows (10 lines each) drawn since `frame` was made; all of them when not known.
    static constexpr int cellRows = ScreenBuffer::height / ScreenBuffer::cellHeight;
    std::array<bool, cellRows> dirtyRows{};
    bool allDirty = true;
    uint64_t trackedChanges = 0; // the screen's change count when the frame loop last looked
    // Full conversion of every presented picture, the plain path the row tracking is checked by.
    bool convertAll = false;
    Machine* machine = nullptr;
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

    // Run state kept between frames (and in save states), beside the driver's pump.
    int64_t silentCycles = 0;     // typing time not yet turned into samples
    std::vector<int16_t> samples; // the last frame's samples, stereo pairs
};

// Runs until the machine presents its next frame (or a frame's time passed without one: a
// real-speed tape holding the machine), filling host.frame and samples.
void runFrame(FrameDriver& driver);

// Each sample of the machine as the front end's signed 16-bit level.
int16_t outputLevel(uint8_t sample);

} // namespace korvex::libretro
