#include "libretro/frame_driver.h"

#include <algorithm>
#include <bit>

#include "frontend/messages.h"

namespace korvex::libretro {

void CoreHost::postWarning(const Warning& warning) {
    if (log) log(1, warningLine(warning, Language::english));
}

void CoreHost::logLine(std::string_view line) {
    if (log) log(1, std::string(line));
}

FrameDriver::FrameDriver() : owned(std::make_unique<Machine>(host)), machine(*owned), driver(machine) {
    samples.reserve(2 * 2048);
}

namespace {

// The screen holds each character pixel `repeat` times across: the core's frame keeps one. Cell
// by cell: a fixed count per cell is also copied faster than a whole line in one loop.
template <int repeat>
void convertCells(const ScreenBuffer& screen, const std::array<uint64_t, ScreenBuffer::cellRows>& cells,
                  uint32_t* frame) {
    constexpr int cellPixels = ScreenBuffer::cellWidth / repeat;
    constexpr int frameWidth = ScreenBuffer::width / repeat;
    for (int cellRow = 0; cellRow < ScreenBuffer::cellRows; ++cellRow) {
        const uint64_t row = cells[static_cast<size_t>(cellRow)];
        for (int y = cellRow * ScreenBuffer::cellHeight; row && y < (cellRow + 1) * ScreenBuffer::cellHeight;
             ++y) {
            const uint32_t* in = screen.pixels.data() + static_cast<size_t>(y) * ScreenBuffer::width;
            uint32_t* out = frame + static_cast<size_t>(y) * frameWidth;
            for (uint64_t left = row; left; left &= left - 1) {
                const int cell = std::countr_zero(left);
                for (int x = 0; x < cellPixels; ++x)
                    out[cell * cellPixels + x] = in[cell * ScreenBuffer::cellWidth + x * repeat];
            }
        }
    }
}

// Most frames show what the last one showed: nothing is converted then; otherwise the cells the
// renderer wrote since.
void convertPicture(FrameDriver& driver) {
    const ScreenBuffer& screen = driver.driver.screen();
    const bool eighty = driver.machine.renderer.config.pixelRepeat == 2;
    const int width = eighty ? frameWidth80 : frameWidth40;
    if (screen.changes == driver.convertedChanges && width == driver.frameWidth) return;
    std::array<uint64_t, ScreenBuffer::cellRows> cells = driver.driver.takeChangedCells();
    if (width != driver.frameWidth || driver.convertAll) cells = ScreenBuffer::filledMarks();
    driver.convertedChanges = screen.changes;
    driver.frameWidth = width;
    driver.frameChanged = true;
    if (eighty)
        convertCells<2>(screen, cells, driver.frame.data());
    else
        convertCells<3>(screen, cells, driver.frame.data());
}

// Both channels of each sample. The two never overlap: told so, the compiler makes vector code.
void convertLevels(const uint8_t* __restrict in, size_t count, int16_t* __restrict out) {
    for (size_t n = 0; n < count; ++n) {
        const int16_t level = outputLevel(in[n]);
        out[2 * n] = level;
        out[2 * n + 1] = level;
    }
}

// Most frames hold one level all through (silence, a speaker left still): the last frame's
// samples then, one more or fewer. Others are converted whole.
void convertSamples(FrameDriver& driver, std::span<const uint8_t> in) {
    if (!in.empty() && std::equal(in.begin() + 1, in.end(), in.begin())) {
        const int16_t level = outputLevel(in[0]);
        if (driver.samplesLevel == in[0])
            driver.samples.resize(2 * in.size(), level);
        else
            driver.samples.assign(2 * in.size(), level);
        driver.samplesLevel = in[0];
        return;
    }
    driver.samplesLevel = -1;
    driver.samples.resize(2 * in.size());
    convertLevels(in.data(), in.size(), driver.samples.data());
}

} // namespace

void runFrame(FrameDriver& driver) {
    Driver& d = driver.driver;
    // While the tape wants fast run, the frames before the last one are run for their time only.
    for (int extra = 1;
         driver.fastLoad && extra < fastLoadFrames && fastRunWanted(driver.machine, driver.driver.session());
         ++extra)
        d.runToPicture();
    d.runToPicture();
    convertPicture(driver);
    convertSamples(driver, d.pictureSamples());
}

} // namespace korvex::libretro
