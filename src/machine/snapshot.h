// Snapshots (.vud): the whole emulated machine in one file.
//
// Layout: fixed state areas as they lie in memory (32-bit little-endian integers, flags as 32-bit
// 0 or 1) — stamp, five settings, ramTop, 48 KB RAM, 16 KB video RAM, the 27-byte Z80 register
// block, the EF9345 registers and status, the palette, the tape deck's fields and two paths —
// then the tape bytes. 66349 bytes plus the tape.
//
// A restore checks the whole file before anything changes, writes back a modified tape or SD
// image first, then sets the settings, performs a hard reset and lays the saved areas over it.
// Files are written atomically. Not saved: the ROM, the CPU cycle fields, the ports, the keyboard,
// the SD interface (reloaded by the reset), the sound and the tape's `actualSpeed`.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "chips/render.h"
#include "z80/cpu_state.h"

namespace korvex {

struct Machine;
struct Session;

inline constexpr int32_t snapshotStamp = 20111206;
inline constexpr size_t snapshotHeaderSize = 66349; // everything before the tape bytes
inline constexpr size_t snapshotPathField = 260;    // a path with its NUL and zero filler
inline constexpr const char* snapshotExtension = ".vud";

// Byte offsets of the areas.
namespace snapshotOffset {
inline constexpr size_t stamp = 0;
inline constexpr size_t language = 4;
inline constexpr size_t romChoice = 8;
inline constexpr size_t frequency = 12;
inline constexpr size_t zoomWidth = 16;
inline constexpr size_t zoomHeight = 20;
inline constexpr size_t ramTop = 24;
inline constexpr size_t ram = 28;
inline constexpr size_t vram = 49180;
inline constexpr size_t registers = 65564;
inline constexpr size_t videoRegisters = 65591; // r, tgs, mat, pat, dor, ror
inline constexpr size_t videoStatus = 65604;
inline constexpr size_t palette = 65605; // 16 colours, then 128 reserved bytes
inline constexpr size_t fullScreen = 65797;
inline constexpr size_t reserved = 65801;
inline constexpr size_t writeProtected = 65805;
inline constexpr size_t audibleOutput = 65809;
inline constexpr size_t tapePosition = 65813;
inline constexpr size_t tapeLength = 65817;
inline constexpr size_t tapeLoaded = 65821;
inline constexpr size_t tapeModified = 65825;
inline constexpr size_t tapePath = 65829;
inline constexpr size_t typingPath = 66089;
inline constexpr size_t tape = snapshotHeaderSize;
} // namespace snapshotOffset

inline constexpr int videoRegisterBlockSize = 13;

// A snapshot file taken apart and checked; the spans point into the file's bytes.
struct SnapshotImage {
    int32_t language = 0;
    int32_t romChoice = 1;
    int32_t frequencyKHz = 4000;
    int32_t zoomWidth = 200;
    int32_t zoomHeight = 200;
    int32_t ramTop = 0x7FFF;
    std::span<const uint8_t> ram;
    std::span<const uint8_t> vram;
    std::array<uint8_t, registerBlockSize> registers{};
    std::array<uint8_t, videoRegisterBlockSize> videoRegisters{};
    uint8_t videoStatus = 0;
    Palette palette{};
    bool fullScreen = false; // as saved; the window keeps its mode
    bool writeProtected = true;
    bool audibleOutput = true;
    int32_t tapePosition = 0;
    bool tapeLoaded = false;
    bool tapeModified = false;
    std::string tapePath;
    std::string typingPath;
    std::span<const uint8_t> tape;
};

struct SnapshotResult {
    bool ok = false;
    std::string error;   // why not, when !ok (English)
    int reason = 0;      // a message saying why, when the front ends can show it in the language
    int systemError = 0; // errno, when the system gave a reason
    explicit operator bool() const { return ok; }
};

// The file image of the machine's current state.
std::vector<uint8_t> serializeSnapshot(const Machine& machine, const Session& session, bool fullScreen);

// Checks every area of a file image and fills `image`; on failure `image` is left as it was.
SnapshotResult parseSnapshot(std::span<const uint8_t> bytes, SnapshotImage& image);

// The hard reset a restore goes through: the driver's hardResetWithFiles, which reloads the key
// map, the tape and the SD image from their files as a reset from the menu does.
using HardReset = void (*)(Machine&, Session&);

// Lays a checked image over the machine in the restore order: settings, hard reset, the saved
// areas, the display configuration, the tape bytes. The front end then resizes its window for the
// zoom factors.
void applySnapshot(Machine& machine, Session& session, const SnapshotImage& image, HardReset hardReset);

// Writes a snapshot atomically; ok only when the whole file was written.
SnapshotResult saveSnapshot(const Machine& machine, const Session& session, const std::string& path,
                            bool fullScreen);

// Restores a snapshot file. A file that cannot be read or fails a check, or a modified tape or SD
// image that cannot be written back first, is refused with a warning to the host, and the machine
// is left as it was.
SnapshotResult restoreSnapshot(Machine& machine, Session& session, const std::string& path,
                               HardReset hardReset);

// What a snapshot command asks the front end to show: a box with `caption` (a message number)
// and a text that is message `textMessage`, or `text` when that is 0. Nothing when !show.
struct SnapshotBox {
    bool show = false;
    int caption = 0;
    int textMessage = 0;
    std::string text;
    bool done = false;   // the file was written, or restored (the window then follows the zoom)
    int reason = 0;      // why the file could not be written, shown after the text
    int systemError = 0; // the system's reason
};

inline constexpr int messageSnapshotSaved = 135;
inline constexpr int messageSnapshotNumbersUsed = 136;
inline constexpr int messageSnapshotError = 137;
inline constexpr int messageSnapshotLoaded = 138;
inline constexpr int messageSnapshotTapeWithoutName = 161; // its bytes were dropped; detail: how many
inline constexpr int messageSnapshotTapeChanged = 162;     // not written to the file it names
inline constexpr int messageSnapshotTapePathTooLong = 163;
inline constexpr int messageSnapshotInvalid = 250; // the reason of a file that is no snapshot of ours

// The four commands. The front end pauses the machine around the three that return a box
// (ScopedPause), so that it stays paused while the box is open; no box is due in full screen.
SnapshotBox snapshotFast(Machine& machine, Session& session, bool fullScreen); // F11: numbered file
bool restoreLastSnapshot(Machine& machine, Session& session,
                         HardReset hardReset); // F8: the last F11 snapshot; true when restored
SnapshotBox snapshotAs(Machine& machine, Session& session, bool fullScreen); // menu, asks the host for a name
SnapshotBox restoreSnapshotAs(Machine& machine, Session& session, bool fullScreen,
                              HardReset hardReset); // menu, asks for a file

// Pauses the machine for its lifetime and puts back the previous state.
class ScopedPause {
  public:
    ScopedPause(Machine& machine, Session& session);
    ~ScopedPause();
    ScopedPause(const ScopedPause&) = delete;
    ScopedPause& operator=(const ScopedPause&) = delete;

  private:
    Machine& machine;
    Session& session;
    bool wasPaused;
};

} // namespace korvex
