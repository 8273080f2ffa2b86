#include "libretro/frame_driver.h"

#include <algorithm>
#include <array>

#include "driver/sound.h"
#include "frontend/messages.h"
#include "machine/typing.h"

namespace korvex::libretro {

void CoreHost::postWarning(const Warning& warning) {
    if (log) log(1, warningLine(warning, Language::english));
}

void CoreHost::logLine(std::string_view line) {
    if (log) log(1, std::string(line));
}

void CoreHost::presentFrame(const ScreenBuffer& screen) {
    // The screen buffer holds each character pixel pixelRepeat times: the core's frame keeps one.
    const int repeat = machine && machine->renderer.config.pixelRepeat == 2 ? 2 : 3;
    // After band 30 the run loop starts the next frame at band 0; a typing step presents at any band.
    if (machine && machine->clock.bandIndex == 0) bandPresented = true;
    // Most frames show what the last one showed: nothing is copied then.
    if (screen.changes == convertedChanges && ScreenBuffer::width / repeat == frameWidth) return;
    convertedChanges = screen.changes;
    frameChanged = true;
    const bool everyRow = allDirty || convertAll || ScreenBuffer::width / repeat != frameWidth ||
                          (machine && screen.changes != trackedChanges);
    frameWidth = ScreenBuffer::width / repeat;
    for (int cellRow = 0; cellRow < cellRows; ++cellRow) {
        if (!everyRow && !dirtyRows[static_cast<size_t>(cellRow)]) continue;
        for (int y = cellRow * ScreenBuffer::cellHeight; y < (cellRow + 1) * ScreenBuffer::cellHeight; ++y) {
            const uint32_t* row = screen.pixels.data() + static_cast<size_t>(y) * ScreenBuffer::width;
            uint32_t* out = frame.data() + static_cast<size_t>(y) * frameWidth;
            for (int x = 0; x < frameWidth; ++x) out[x] = row[x * repeat];
        }
    }
    dirtyRows.fill(false);
    allDirty = false;
}

FrameDriver::FrameDriver() : owned(std::make_unique<Machine>(host)), machine(*owned), driver(machine) {
    host.machine = &machine;
    samples.reserve(2 * 2048);
}

int16_t outputLevel(uint8_t sample) {
    return static_cast<int16_t>((static_cast<int32_t>(sample) - soundSilence) * 256);
}

namespace {

void pushSample(FrameDriver& driver, uint8_t sample) {
    const int16_t level = outputLevel(sample);
    driver.samples.push_back(level);
    driver.samples.push_back(level);
}

// How many slices to run together: those that surely end before the next band, and one more,
// in which the band is drawn or not. A call thus draws one band at most, in its last slice, and
// the picture's presentation ends it. A slice runs at most an instruction past its time.
int64_t slicesToNextBand(const Machine& machine, int32_t slice) {
    constexpr int64_t longestOvershoot = 64; // with room to spare
    return (machine.clock.bandPeriod - machine.clock.bandCycles - longestOvershoot) / slice + 1;
}

// After slices that drew the bands from `first` up to `end` (not included): the cell rows each
// of them may have drawn (its text row, the margins, the lower half of a double-height row) are
// converted at the next presentation. Pixels that changed anywhere else, or `first` < 0, make
// every row converted.
void noteDrawnRows(CoreHost& host, int first, int end) {
    const uint64_t changes = host.machine->renderer.screen.changes;
    if (changes == host.trackedChanges) return;
    host.trackedChanges = changes;
    if (first < 0 || first == end) {
        host.allDirty = true;
        return;
    }
    for (int band = first; band != end; band = (band + 1) % displayBands)
        for (int row = band; band <= 24 && row <= band + 2 && row < CoreHost::cellRows; ++row)
            host.dirtyRows[static_cast<size_t>(row)] = true;
}

// Slices of 50 µs, one sample each, through the driver's pump (a real-speed tape's stall
// included), until the picture is presented; typing steps take the place of slices while text
// waits, and their time is silence.
void runOneFrame(FrameDriver& driver) {
    Machine& machine = driver.machine;
    const int32_t slice = std::max(1, machine.config.frequencyKHz / 20);
    // Bound for a frame that presents nothing (the machine held by a real-speed tape).
    const int64_t frameCycles = static_cast<int64_t>(machine.config.frequencyKHz) * 20 + slice;
    CoreHost& host = driver.host;
    host.bandPresented = false;
    // Pixels drawn between two frames (a restore, a reset) are not known row by row.
    noteDrawnRows(host, -1, -1);
    int64_t elapsed = 0;
    while (!host.bandPresented && elapsed < frameCycles) {
        if (driver.driver.typing()) {
            const int64_t before = machine.cycleCount;
            driver.driver.typingStep();
            noteDrawnRows(host, -1, -1); // a step redraws the screen, and its slices draw bands
            const int64_t used = machine.cycleCount - before;
            elapsed += used;
            driver.silentCycles += used;
            for (; driver.silentCycles >= slice; driver.silentCycles -= slice)
                pushSample(driver, soundSilence);
            if (used == 0) break; // nothing ran: leave the rest of the frame to the next call
            continue;
        }
        // The bands drawn say which rows are converted.
        std::array<uint8_t, 512> chunk;
        const size_t count = std::clamp<int64_t>(slicesToNextBand(machine, slice), 1, chunk.size());
        const int band = machine.clock.bandIndex;
        runSamples(driver.driver.pump, machine, driver.driver.session(), {chunk.data(), count});
        noteDrawnRows(host, band, machine.clock.bandIndex);
        elapsed += static_cast<int64_t>(count) * slice;
        const size_t at = driver.samples.size();
        driver.samples.resize(at + 2 * count);
        int16_t* out = driver.samples.data() + at;
        for (size_t n = 0; n < count; ++n) out[2 * n] = out[2 * n + 1] = outputLevel(chunk[n]);
    }
}

} // namespace

void runFrame(FrameDriver& driver) {
    Machine& machine = driver.machine;
    // While the tape wants fast run, the frames before the last one are run for their time only.
    for (int extra = 1;
         driver.fastLoad && extra < fastLoadFrames && fastRunWanted(machine, driver.driver.session());
         ++extra) {
        driver.samples.clear();
        runOneFrame(driver);
    }
    driver.samples.clear();
    runOneFrame(driver);
    driver.driver.writePrinterOutput();
}

} // namespace korvex::libretro
