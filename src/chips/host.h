// The machine's window on the world: everything the emulation needs from a front end.
// The desktop program and the headless program implement it; calls happen a few times per
// frame at most, so virtual dispatch is fine here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

struct ScreenBuffer;
struct WriteResult;

// The kinds of file the user can be asked for.
enum class FileKind { tape, snapshot, screenshot, sdImage, text, binary };

struct Warning {
    int message = 0;     // number in the message table; 0 = only `detail`
    std::string detail;  // extra text (a path, a reason) shown after the message
    int reason = 0;      // a message saying why (fileReason), shown after the detail
    int systemError = 0; // errno: the system's own reason, shown last

    bool operator==(const Warning&) const = default;
};

class Host {
  public:
    virtual ~Host() = default;

    // A warning raised inside the emulation; shown later, from the front end's event loop.
    virtual void postWarning(const Warning& warning) = 0;
    // Machine model, memory, frequency, tape or SD position changed.
    virtual void refreshStatusBar() {}
    // The picture is complete (after band 30).
    virtual void presentFrame(const ScreenBuffer& screen) { (void)screen; }
    // The pause state changed (menu check mark).
    virtual void pauseChanged(bool paused) { (void)paused; }
    // Ask the user for a file; empty when cancelled.
    virtual std::string chooseFile(FileKind kind) {
        (void)kind;
        return {};
    }
    // Ask a yes/no question (message number); the machine is paused meanwhile.
    virtual bool confirm(int message) {
        (void)message;
        return true;
    }
    // A modified tape or SD image could not be written back (`failure` says why). The host may
    // let the user retry, save it elsewhere or discard the changes; true when that settled it
    // (written or discarded), false when the changes stay only in memory.
    virtual bool offerWriteBack(FileKind kind, const WriteResult& failure) {
        (void)kind;
        (void)failure;
        return false;
    }
    // Monotonic clock in microseconds, for pacing without a sound device.
    virtual std::uint64_t nowMicroseconds() = 0;
    // A line for whoever watches the program run (an undefined opcode it ran), without its line
    // end: standard output on the desktop and in the headless program, the front end's log in
    // the libretro core.
    virtual void logLine(std::string_view line) { (void)line; }
};

// A host that shows nothing and keeps the last warning: for tests and tools.
class QuietHost : public Host {
  public:
    void postWarning(const Warning& warning) override {
        last = warning;
        ++warningCount;
    }
    std::uint64_t nowMicroseconds() override { return clock; }
    void logLine(std::string_view line) override { logged.emplace_back(line); }

    Warning last;
    int warningCount = 0;
    std::uint64_t clock = 0;
    std::vector<std::string> logged;
};

} // namespace korvex
