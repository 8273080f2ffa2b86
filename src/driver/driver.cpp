#include "driver/driver.h"

#include <algorithm>

#include "chips/sd_card.h"
#include "chips/tape.h"
#include "formats/atomic_file.h"
#include "machine/keyboard.h"

namespace korvex {

void hardResetWithFiles(Machine& m, Session& s) {
    const bool wasPaused = s.paused;
    setPause(m, s, true); // a write-back box may open: the machine stays still meanwhile
    KeyMap keys;          // a missing or refused file leaves the defaults
    readKeyMapFile(s.keyMapPath, keys);
    loadTape(m.tape, false, m.host); // rewound from its file
    loadSdImage(m.sd, m.host);
    korvex::hardReset(m, s, keys);
    setPause(m, s, wasPaused);
}

Driver::Driver(Machine& machine) : m(machine) {}

Driver::~Driver() {
    writePrinterOutput();
}

void Driver::writePrinterOutput() {
    if (m.printer.pending.empty()) return; // the usual case, at every tick and frame
    korvex::writePrinterOutput(printerFile, m.printer, s.outputFolder() + printerFileName);
}

TypingStepResult Driver::typingStep() {
    const TypingStepResult result = korvex::typingStep(m, s.typing);
    writePrinterOutput();
    return result;
}

void Driver::hardReset() {
    writePrinterOutput();
    hardResetWithFiles(m, s);
}

void Driver::reset() {
    writePrinterOutput();
    m.programReset();
}

Machine::WriteBack Driver::writeBack() {
    writePrinterOutput();
    return m.writeBackImages();
}

void Driver::applyOptions(const Options& options) {
    korvex::applyOptions(m, s, options);
}

bool Driver::tick() {
    // The debugger holds the machine: no typing runs it meanwhile.
    if (s.typing.state == TypingState::waiting && !s.debuggerOpen) korvex::typingStep(m, s.typing);
    bool busy = s.typing.state != TypingState::idle && !s.debuggerOpen;
    if (s.typing.state == TypingState::idle || s.debuggerOpen) {
        if (!s.paused && (fastHeld || fastRunWanted(m, s))) {
            fast = true;
            runFast(pump, m, s, m.host.nowMicroseconds() + fastTickMicroseconds, fastHeld);
            fast = false;
            busy = true;
        } else {
            pumpSound(pump, m, s);
        }
    }
    writePrinterOutput();
    return busy;
}

bool Driver::frameDueWhileFast(uint64_t now) {
    if (now - lastFastFrame < fastFrameMicroseconds) return false;
    lastFastFrame = now;
    return true;
}

void Driver::runFrame() {
    runFrameSlices();
    writePrinterOutput();
}

void Driver::runFrameSlices() {
    std::fill(samples.begin(), samples.end(), soundSilence);
    if (s.typing.state == TypingState::waiting && !s.debuggerOpen) {
        korvex::typingStep(m, s.typing); // a step runs the machine itself, without sound
        if (s.typing.state != TypingState::idle) return;
    }
    if (s.paused) return;
    if (fastHeld || fastRunWanted(m, s)) {
        // As the pump's fast run, and bounded in frames too: a host whose clock stands still
        // (one that calls once per frame and keeps no time) would otherwise never get it back.
        fast = true;
        const uint64_t until = m.host.nowMicroseconds() + fastTickMicroseconds;
        for (int frame = 0; frame < fastFramesPerRunFrame && !s.paused && (fastHeld || fastRunWanted(m, s));
             ++frame) {
            runSamples(pump, m, s, samples);
            if (m.host.nowMicroseconds() >= until) break;
        }
        fast = false;
        std::fill(samples.begin(), samples.end(), soundSilence);
        return;
    }
    runSamples(pump, m, s, samples);
}

bool Driver::runToPicture() {
    const bool presented = runToPictureSlices();
    writePrinterOutput();
    return presented;
}

bool Driver::runToPictureSlices() {
    const int32_t slice = cyclesPerSample(m.config.frequencyKHz);
    // Bound for a frame that presents nothing.
    const int64_t frameCycles = int64_t{m.config.frequencyKHz} * 20 + slice;
    pictureSampleCount = 0;
    for (int64_t elapsed = 0; elapsed < frameCycles;) {
        const int32_t band = m.clock.bandIndex;
        const int32_t bandCycles = m.clock.bandCycles;
        const int64_t cycles = m.cycleCount;
        if (s.typing.state != TypingState::idle) {
            korvex::typingStep(m, s.typing); // it runs the machine itself, without sound
            const int64_t used = m.cycleCount - cycles;
            if (used == 0) return false; // nothing ran: the rest of the frame is the next call's
            elapsed += used;
            silentCycles += used;
            const int64_t silent = std::max<int64_t>(0, silentCycles / slice);
            std::fill_n(pictureRoom(static_cast<size_t>(silent)), silent, soundSilence);
            silentCycles -= silent * slice;
        } else {
            // The slices that surely end before the last band is drawn, and one more, in which it
            // is or not: a slice runs at most an instruction past its time. None past the bound.
            constexpr int64_t longestOvershoot = 64; // with room to spare
            const int64_t toLastBand =
                int64_t{displayBands - band} * m.clock.bandPeriod - bandCycles - longestOvershoot;
            const int64_t remaining = frameCycles - elapsed;
            int64_t count = std::max<int64_t>(1, toLastBand / slice + 1);
            if ((count - 1) * slice >= remaining) count = (remaining + slice - 1) / slice;
            runSamples(pump, m, s, {pictureRoom(static_cast<size_t>(count)), static_cast<size_t>(count)});
            elapsed += count * slice;
        }
        // runSlice takes each band's period off its count as it draws the band (one band at most
        // per slice), so the cycles that ran are a whole number of periods more than the count
        // went down by: the last band was drawn when they reach the periods that were left.
        const int64_t drawnCycles = bandCycles + (m.cycleCount - cycles) - m.clock.bandCycles;
        if (drawnCycles >= int64_t{displayBands - band} * std::max(1, m.clock.bandPeriod)) return true;
    }
    return false;
}

uint8_t* Driver::pictureRoom(size_t count) {
    if (pictureSamples_.size() < pictureSampleCount + count)
        pictureSamples_.resize(pictureSampleCount + count);
    uint8_t* room = pictureSamples_.data() + pictureSampleCount;
    pictureSampleCount += count;
    return room;
}

bool Driver::runFrames(int64_t frames, const std::function<bool()>& stop) {
    for (int64_t frame = 0; frame < frames; ++frame) {
        runSamples(pump, m, s, samples);
        writePrinterOutput();
        if (stop && stop()) return false;
    }
    return true;
}

void Driver::keyDown(int key) {
    setKey(m, key, true);
}

void Driver::keyUp(int key) {
    setKey(m, key, false);
}

void Driver::releaseKeys() {
    releaseAllInputs(m.keyMatrix, m.joysticks);
}

bool Driver::typeText(std::string_view utf8, bool onceReady) {
    const bool loaded = loadClipboardText(s.typing, windows1252FromUtf8(utf8));
    if (onceReady) typeOnceReady(s.typing);
    return loaded;
}

bool Driver::typeFile(const std::string& path, ReadResult* why, bool onceReady) {
    if (!loadFileText(s.typing, path, why)) {
        korvex::stopTyping(s.typing);
        return false;
    }
    s.typingFilePath = path;
    if (onceReady) typeOnceReady(s.typing);
    return true;
}

bool Driver::mountTape(const std::string& path, bool writable) {
    if (!korvex::mountTape(m.tape, path, m.host)) return false;
    m.tape.writeProtected = !writable;
    return true;
}

bool Driver::mountTapeBytes(const std::string& path, std::span<const uint8_t> bytes, bool writable) {
    const WriteResult written = writeFileAtomic(path, bytes);
    if (!written) {
        m.host.postWarning({messageTapeOpenError, path, written.reason, written.systemError});
        return false;
    }
    return mountTape(path, writable);
}

bool Driver::ejectTape() {
    return unloadTape(m.tape, m.host);
}

bool Driver::mountSd(const std::string& path) {
    return mountSdImage(m.sd, path, m.host);
}

bool Driver::mountSdBytes(const std::string& path, std::span<const uint8_t> bytes) {
    const WriteResult written = writeFileAtomic(path, bytes);
    if (!written) {
        m.host.postWarning({messageSdCannotLoad, path, written.reason, written.systemError});
        return false;
    }
    return mountSd(path);
}

SnapshotResult Driver::saveSnapshot(const std::string& path) const {
    return korvex::saveSnapshot(m, s, path, false);
}

SnapshotResult Driver::loadSnapshot(const std::string& path) {
    return restoreSnapshot(m, s, path, hardResetWithFiles);
}

SnapshotResult Driver::restoreSnapshotBytes(std::span<const uint8_t> bytes) {
    SnapshotImage image;
    SnapshotResult result = parseSnapshot(bytes, image);
    if (!result) return result;
    // As from a file: pending writes go to disk first, and if they cannot, nothing is lost.
    const Machine::WriteBack written = m.writeBackImages();
    for (const WriteResult* failure : {&written.tape, &written.sd})
        if (!*failure)
            return {false, "a modified image could not be written back (" + failure->error + ")",
                    failure->reason, failure->systemError};
    applySnapshot(m, s, image, hardResetWithFiles);
    return result;
}

} // namespace korvex
