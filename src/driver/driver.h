// The one driver of the machine: what every front end needs to run it, without a window.
//
// It paces the machine by a sound device or, without one, by the host's clock; carries each
// slice's overshoot into the next; holds the machine for a real-speed tape and runs it fast
// while the cassette wants it or the user asks; runs typing steps in place of the pump; decides
// which fast-run frames are worth presenting; and writes the tape and SD image back.
//
// Three ways to run it, all through the same slices:
// - an interactive front end (the desktop) calls tick() from a timer of a few milliseconds;
// - a front end called once per frame (a libretro core, a web page) calls runFrame() and takes
//   framePixels() and frameSamples();
// - the headless program calls runFrames(n) for its frame actions.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/printer_file.h"
#include "driver/sound.h"
#include "machine/firmware_files.h"
#include "machine/machine.h"
#include "machine/session.h"
#include "machine/snapshot.h"
#include "machine/typing.h"

namespace korvex {

// The power-on a user gets (at start, from the menu, in a snapshot restore): korvex.key read and
// the tape and SD image reloaded from their files (a changed one written back first, the machine
// paused meanwhile), then the machine's own reset with that key map.
void hardResetWithFiles(Machine& machine, Session& session);

class Driver {
  public:
    // 20 ms of emulated time: one frame interrupt, 400 sound samples.
    static constexpr int frameSampleCount = soundSampleRate / 50;
    static constexpr int sampleRate = soundSampleRate;
    static constexpr int frameWidth = ScreenBuffer::width;
    static constexpr int frameHeight = ScreenBuffer::height;
    // A fast run gives the front end's event loop back after this much real time, and shows a
    // frame at most this often.
    static constexpr uint64_t fastTickMicroseconds = 15000;
    static constexpr uint64_t fastFrameMicroseconds = 20000;
    // The most frames one runFrame runs fast (5 s of emulated time).
    static constexpr int fastFramesPerRunFrame = 250;

    // The machine must outlive the driver: the driver's end writes the last printed bytes.
    explicit Driver(Machine& machine);
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    Machine& machine() { return m; }
    const Machine& machine() const { return m; }
    // The run beside the machine: settings, folders, typing, debugger, pause.
    Session& session() { return s; }
    const Session& session() const { return s; }

    // ---- Pacing from a timer ----------------------------------------------------------------
    // The device the pump fills; none: the host's clock paces the machine.
    void setSoundDevice(SoundDevice* device) { pump.device = device; }
    SoundDevice* soundDevice() const { return pump.device; }
    // The user asks for fast forward (a key held, a menu item checked).
    void setFastForward(bool on) { fastHeld = on; }
    bool fastForward() const { return fastHeld; }
    // One timer tick: a typing step when text waits, else a fast run (asked for, or wanted by
    // the cassette) for fastTickMicroseconds, else at most one sound buffer. True when busy:
    // the next tick should come soon.
    bool tick();
    // Inside a fast run: the front end shows a frame only when frameDueWhileFast says so.
    bool runningFast() const { return fast; }
    // During a fast run, true at most once per fastFrameMicroseconds of the host's clock.
    bool frameDueWhileFast(uint64_t now);

    // ---- Frame at a time --------------------------------------------------------------------
    // Runs 20 ms of emulated time as the pump would (typing, a real-speed tape's stall and a fast
    // run included; a fast run takes up to fastTickMicroseconds of the host's clock, at most
    // fastFramesPerRunFrame frames, and gives silence).
    // Nothing runs while paused. The picture is in framePixels() afterwards in every case.
    void runFrame();
    // The last runFrame's sound: 400 samples, 8-bit unsigned mono at 20000 per second.
    std::span<const uint8_t> frameSamples() const { return samples; }
    // 0x00RRGGBB, frameWidth x frameHeight, top row first.
    const uint32_t* framePixels() const { return m.renderer.screen.pixels.data(); }
    const ScreenBuffer& screen() const { return m.renderer.screen; }

    // ---- Frame at a time, ending with the picture -------------------------------------------
    // Runs until the machine presents its picture at the end of a frame (band 30 drawn), or for
    // a frame's time when none comes (a real-speed tape holding the machine): the same slices
    // as runFrame, typing steps in their place while text waits (their time is silence), paused
    // or not, and no fast run (the front end calls again). A front end that keeps the machine's
    // state between calls (a libretro core's save states, rewind, run-ahead) thus never keeps
    // half a picture. True when the picture was presented.
    bool runToPicture();
    // Its sound: one sample per 50 µs slice (about 400), 8-bit unsigned mono at 20000 per second.
    std::span<const uint8_t> pictureSamples() const { return {pictureSamples_.data(), pictureSampleCount}; }
    // The cells written since the last call (ScreenBuffer::changedCells), for a front end that
    // converts only those; taking them clears them.
    std::array<uint64_t, ScreenBuffer::cellRows> takeChangedCells() {
        return std::exchange(m.renderer.screen.changedCells, {});
    }
    // Typing time not yet given as silent samples by runToPicture (a front end's states keep it).
    int64_t silentCycles = 0;

    // ---- Headless ---------------------------------------------------------------------------
    // Runs `frames` x 20 ms through the same slices as runFrame, the sound dropped, without
    // typing or fast runs. `stop` is asked at the end of each frame; true when all ran, false
    // when it said stop.
    bool runFrames(int64_t frames, const std::function<bool()>& stop = {});

    // ---- Input ------------------------------------------------------------------------------
    // VG5000 keys by number (findKey, keyboard.h).
    void keyDown(int key);
    void keyUp(int key);
    void releaseKeys();
    // Types UTF-8 text by character through the keyboard routine, steps run by tick() or
    // runFrame(). With `onceReady` it waits for the machine to read a line first (just after
    // power-on). Empty text types nothing.
    bool typeText(std::string_view utf8, bool onceReady = false);
    // A text file in Windows-1252; false with the reason in `why` when it cannot be read.
    bool typeFile(const std::string& path, ReadResult* why = nullptr, bool onceReady = false);
    bool typing() const { return s.typing.state != TypingState::idle; }
    void stopTyping() { korvex::stopTyping(s.typing); }
    // One typing step now, as tick() runs it (the headless program steps until done).
    TypingStepResult typingStep();

    // ---- Media ------------------------------------------------------------------------------
    // Mounts a tape (.k7, or a .wav recording); a new name gives an empty tape. Write-protected
    // unless `writable`. Warnings go to the host. True when mounted.
    bool mountTape(const std::string& path, bool writable = false);
    // Writes `bytes` to `path` first (whole or not at all), then mounts it: for a front end that
    // holds a file's bytes, not the file (an in-memory file system).
    bool mountTapeBytes(const std::string& path, std::span<const uint8_t> bytes, bool writable = false);
    // What loads a tape's first file once the machine reads a line: CLOAD for BASIC, L for our
    // monitor, which has no CLOAD (for front ends that start a tape's program by themselves).
    const char* loadCommand() const {
        return monitorRuns(m.firmware, s.options.romChoice) ? "L\r" : "CLOAD\r";
    }
    // Ejects the tape, writing it back when changed; false (and kept) when that fails.
    bool ejectTape();
    bool mountSd(const std::string& path);
    bool mountSdBytes(const std::string& path, std::span<const uint8_t> bytes);
    SnapshotResult saveSnapshot(const std::string& path) const;
    SnapshotResult loadSnapshot(const std::string& path);
    std::vector<uint8_t> snapshotBytes() const { return serializeSnapshot(m, s, false); }
    // A damaged image is refused and changes nothing.
    SnapshotResult restoreSnapshotBytes(std::span<const uint8_t> bytes);
    // As at exit: a changed tape and SD image go back to their files (the host may be offered
    // a failure to settle).
    Machine::WriteBack writeBack();

    // ---- Printer ----------------------------------------------------------------------------
    // What the program printed goes to korvex-printer.txt in the output folder at the end of each
    // tick, frame (runFrame, runToPicture, each of runFrames) and typing step, before a reset, at writeBack
    // and at the driver's end. A front end that runs the machine's slices itself calls this after them.
    void writePrinterOutput();
    bool printerFileOpen() const { return printerFile.isOpen(); }

    // ---- Machine ----------------------------------------------------------------------------
    // Loads the firmware images (the search folders, explicit files); what is not found is our
    // own. Call before the first hardReset.
    FirmwareReport loadFirmware(const FirmwarePaths& paths) {
        return korvex::loadFirmware(m.firmware, paths);
    }
    // Takes the settings as a fresh start does (memory size, SD interface, clock); a hard reset
    // then starts the machine with them.
    void applyOptions(const Options& options);
    void setM1Wait(bool on) { m.m1Wait = on; }
    // The user's power-on (hardResetWithFiles), and the program reset; the printed bytes go to
    // their file first.
    void hardReset();
    void reset();
    void setPause(bool on) { korvex::setPause(m, s, on); }
    bool paused() const { return s.paused; }

    // The pump's state (its overshoot, its buffer): for tests and the desktop's sound offset.
    SoundPump pump;

  private:
    void runFrameSlices();
    bool runToPictureSlices();
    // `count` more samples at the end of pictureSamples(), to be written.
    uint8_t* pictureRoom(size_t count);

    Machine& m;
    Session s;
    PrinterFile printerFile;
    std::vector<uint8_t> samples = std::vector<uint8_t>(frameSampleCount, soundSilence);
    std::vector<uint8_t> pictureSamples_ = std::vector<uint8_t>(2 * frameSampleCount);
    size_t pictureSampleCount = 0;
    bool fastHeld = false;
    bool fast = false;
    uint64_t lastFastFrame = 0;
};

} // namespace korvex
