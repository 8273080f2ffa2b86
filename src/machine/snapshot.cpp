#include "machine/snapshot.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <system_error>

#include "formats/atomic_file.h"
#include "formats/byte_order.h"
#include "formats/screenshot.h"
#include "formats/wav_file.h"
#include "machine/machine.h"

namespace korvex {

namespace {

namespace at = snapshotOffset;

// The restored tape gets room beyond its bytes, and its size must still fit 32 bits.
constexpr int64_t maxSnapshotTape = std::numeric_limits<int32_t>::max() - tapeRestoreSlack;

int32_t readInt(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<int32_t>(readLittle32(bytes.data() + offset));
}

void putInt(std::vector<uint8_t>& bytes, size_t offset, int64_t value) {
    writeLittle32(bytes.data() + offset, static_cast<uint32_t>(value));
}

// A path field: the text up to its NUL, at most 259 characters.
std::string readPath(std::span<const uint8_t> bytes, size_t offset) {
    const auto field = bytes.subspan(offset, snapshotPathField - 1);
    const auto end = std::find(field.begin(), field.end(), uint8_t{0});
    return std::string(field.begin(), end);
}

// A path longer than its field would be restored as another name, so it is stored empty.
void putPath(std::vector<uint8_t>& bytes, size_t offset, const std::string& path) {
    if (path.size() >= snapshotPathField || path.find('\0') != std::string::npos) return;
    std::copy(path.begin(), path.end(), bytes.begin() + static_cast<ptrdiff_t>(offset));
}

bool isRamTop(int32_t value) {
    for (int32_t size = 0; size <= 2; ++size)
        if (value == ramTopFor(size)) return true;
    return false;
}

// `reason` is the technical detail, in English; `message` what the front ends show in the language.
SnapshotResult refused(std::string reason, int message = messageSnapshotInvalid) {
    return {false, std::move(reason), message, 0};
}

struct FileBytes {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    std::span<const uint8_t> bytes() const { return {data.get(), size}; }
};

// Reads a whole snapshot file. The size must match the tape length the header gives before the
// tape is read, so that a large file of garbage costs no more than its header. A file too short
// to be a snapshot is read as it is: the parser says so.
SnapshotResult readSnapshotFile(const std::string& path, FileBytes& out) {
    InputFile file(path, snapshotHeaderSize + static_cast<uint64_t>(maxSnapshotTape));
    if (!file.result()) return {false, file.result().error, file.result().reason, file.result().systemError};
    const uint64_t size = file.size();
    if (size >= snapshotHeaderSize) {
        std::array<uint8_t, 4> length{};
        if (!file.seek(at::tapeLength) || file.read(length) != length.size() || !file.seek(0))
            return refused("the file changed while it was read", fileReason::cannotRead);
        const uint64_t tapeBytes = readLittle32(length.data());
        if (tapeBytes != size - snapshotHeaderSize)
            return refused("the tape length " + std::to_string(static_cast<int32_t>(tapeBytes)) +
                           " does not match the " + std::to_string(size - snapshotHeaderSize) +
                           " tape bytes in the file");
    }
    out.size = static_cast<size_t>(size);
    out.data.reset(new (std::nothrow) uint8_t[out.size + 1]);
    if (!out.data) return {false, "not enough memory to read the file", fileReason::cannotRead, ENOMEM};
    if (file.read({out.data.get(), out.size}) != out.size || !file.atEnd())
        return refused("the file changed while it was read", fileReason::cannotRead);
    return {true, {}};
}

} // namespace

std::vector<uint8_t> serializeSnapshot(const Machine& machine, const Session& session, bool fullScreen) {
    const TapeState& tape = machine.tape;
    const std::span<const uint8_t> tapeBytes = tape.bytes();
    std::vector<uint8_t> bytes(snapshotHeaderSize + tapeBytes.size(), 0);

    putInt(bytes, at::stamp, snapshotStamp);
    putInt(bytes, at::language, static_cast<int32_t>(session.options.language));
    putInt(bytes, at::romChoice, static_cast<int32_t>(session.options.romChoice));
    putInt(bytes, at::frequency, session.options.frequencyKHz);
    putInt(bytes, at::zoomWidth, session.options.zoomWidth);
    putInt(bytes, at::zoomHeight, session.options.zoomHeight);
    putInt(bytes, at::ramTop, machine.memory.ramTop);
    std::copy(machine.memory.ram.begin(), machine.memory.ram.end(), bytes.begin() + at::ram);
    std::copy(machine.ef9345.vram.begin(), machine.ef9345.vram.end(), bytes.begin() + at::vram);
    const auto registers = saveRegisterBlock(machine.cpu);
    std::copy(registers.begin(), registers.end(), bytes.begin() + at::registers);

    const Ef9345State& chip = machine.ef9345;
    std::copy(chip.r.begin(), chip.r.end(), bytes.begin() + at::videoRegisters);
    const uint8_t indirect[] = {chip.tgs, chip.mat, chip.pat, chip.dor, chip.ror};
    std::copy(std::begin(indirect), std::end(indirect), bytes.begin() + at::videoRegisters + chip.r.size());
    bytes[at::videoStatus] = chip.status;
    for (size_t n = 0; n < machine.renderer.palette.size(); ++n)
        putInt(bytes, at::palette + 4 * n, machine.renderer.palette[n]);

    putInt(bytes, at::fullScreen, fullScreen ? 1 : 0);
    putInt(bytes, at::writeProtected, tape.writeProtected ? 1 : 0);
    putInt(bytes, at::audibleOutput, tape.audibleOutput ? 1 : 0);
    putInt(bytes, at::tapePosition, tape.position);
    putInt(bytes, at::tapeLength, static_cast<int64_t>(tapeBytes.size()));
    putInt(bytes, at::tapeLoaded, tape.loaded ? 1 : 0);
    putInt(bytes, at::tapeModified, tape.modified ? 1 : 0);
    putPath(bytes, at::tapePath, tape.path);
    putPath(bytes, at::typingPath, session.typingFilePath);
    std::copy(tapeBytes.begin(), tapeBytes.end(), bytes.begin() + at::tape);
    return bytes;
}

SnapshotResult parseSnapshot(std::span<const uint8_t> bytes, SnapshotImage& image) {
    if (bytes.size() < snapshotHeaderSize)
        return refused("the file is too short for a snapshot (" + std::to_string(bytes.size()) +
                       " bytes, at least " + std::to_string(snapshotHeaderSize) + " expected)");
    SnapshotImage checked;
    checked.language = readInt(bytes, at::language);
    checked.romChoice = readInt(bytes, at::romChoice);
    checked.frequencyKHz = readInt(bytes, at::frequency);
    checked.zoomWidth = readInt(bytes, at::zoomWidth);
    checked.zoomHeight = readInt(bytes, at::zoomHeight);
    checked.ramTop = readInt(bytes, at::ramTop);
    if (checked.language < 0 || checked.language > 1)
        return refused("invalid language " + std::to_string(checked.language));
    if (checked.romChoice < 0 || checked.romChoice > 2)
        return refused("invalid ROM choice " + std::to_string(checked.romChoice));
    if (checked.frequencyKHz < minFrequencyKHz || checked.frequencyKHz > maxFrequencyKHz)
        return refused("invalid frequency " + std::to_string(checked.frequencyKHz) + " kHz");
    for (const int32_t zoom : {checked.zoomWidth, checked.zoomHeight})
        if (zoom < minZoom || zoom > maxZoom) return refused("invalid zoom " + std::to_string(zoom));
    if (!isRamTop(checked.ramTop)) return refused("invalid RAM top " + std::to_string(checked.ramTop));

    checked.ram = bytes.subspan(at::ram, ramSize48);
    checked.vram = bytes.subspan(at::vram, vramSize);
    std::copy_n(bytes.begin() + at::registers, registerBlockSize, checked.registers.begin());
    // EI pending exists only inside an instruction; a saved one would never be finished.
    if (checked.registers[24] & iffEiPending) return refused("invalid interrupt state");
    std::copy_n(bytes.begin() + at::videoRegisters, videoRegisterBlockSize, checked.videoRegisters.begin());
    checked.videoStatus = bytes[at::videoStatus];
    for (size_t n = 0; n < checked.palette.size(); ++n)
        checked.palette[n] = static_cast<uint32_t>(readInt(bytes, at::palette + 4 * n));

    checked.fullScreen = readInt(bytes, at::fullScreen) != 0;
    checked.writeProtected = readInt(bytes, at::writeProtected) != 0;
    checked.audibleOutput = readInt(bytes, at::audibleOutput) != 0;
    checked.tapePosition = readInt(bytes, at::tapePosition);
    const int32_t length = readInt(bytes, at::tapeLength);
    checked.tapeLoaded = readInt(bytes, at::tapeLoaded) != 0;
    checked.tapeModified = readInt(bytes, at::tapeModified) != 0;
    checked.tapePath = readPath(bytes, at::tapePath);
    checked.typingPath = readPath(bytes, at::typingPath);

    const size_t following = bytes.size() - snapshotHeaderSize;
    if (length < 0 || static_cast<size_t>(length) != following)
        return refused("the tape length " + std::to_string(length) + " does not match the " +
                       std::to_string(following) + " tape bytes in the file");
    // No more than the deck would read back from the tape's file.
    const int64_t tapeLimit =
        isSignalPath(checked.tapePath) ? maxRecordingLevels(maxSignalRate) : int64_t{maxK7Bytes};
    if (length > tapeLimit)
        return refused("the tape is too large (" + std::to_string(length) + " bytes, at most " +
                       std::to_string(tapeLimit) + ")");
    // The read trap indexes the tape at `position`; length + 1 is where a read past the end leaves it.
    if (checked.tapePosition < 0 || checked.tapePosition > length + 1)
        return refused("invalid tape position " + std::to_string(checked.tapePosition));
    checked.tape = bytes.subspan(at::tape);

    image = std::move(checked);
    return {true, {}};
}

void applySnapshot(Machine& machine, Session& session, const SnapshotImage& image, HardReset hardReset) {
    // Whether the file the snapshot names may be written depends on the deck as the user left it.
    noteWritableTape(machine.tape);
    const bool tapeWritable = tapeFileWritable(machine.tape, image.tapePath);

    // 1-2: the settings that shape the machine, the RAM size derived from ramTop.
    session.options.language = static_cast<Language>(image.language);
    session.options.romChoice = static_cast<RomChoice>(image.romChoice);
    session.options.frequencyKHz = image.frequencyKHz;
    session.options.zoomWidth = image.zoomWidth;
    session.options.zoomHeight = image.zoomHeight;
    setRamSize(machine, session, (image.ramTop - 0x7FFF) / 0x4000);

    // 3: ROM selected and patched, RAM cleared, key map, tape and SD image reloaded.
    hardReset(machine, session);

    // 5: the saved areas over what the reset produced.
    std::copy(image.ram.begin(), image.ram.end(), machine.memory.ram.begin());
    std::copy(image.vram.begin(), image.vram.end(), machine.ef9345.vram.begin());
    loadRegisterBlock(machine.cpu, image.registers.data());
    Ef9345State& chip = machine.ef9345;
    const auto& video = image.videoRegisters;
    std::copy_n(video.begin(), chip.r.size(), chip.r.begin());
    chip.tgs = video[8];
    chip.mat = video[9];
    chip.pat = video[10];
    chip.dor = video[11];
    chip.ror = video[12];
    chip.status = image.videoStatus;
    machine.renderer.palette = image.palette;

    TapeState& tape = machine.tape;
    tape.writeProtected = image.writeProtected;
    tape.audibleOutput = image.audibleOutput;
    tape.position = image.tapePosition;
    tape.loaded = image.tapeLoaded;
    tape.modified = image.tapeModified;
    tape.path = image.tapePath;
    // The snapshot names the file, not the user: the tape goes back there only if the user
    // mounted that file writable (or chose it in a Save box) in this run.
    tape.writeBackAllowed = tapeWritable;
    session.typingFilePath = image.typingPath;

    // 6: layout, pixel repeat and page origin follow the restored registers.
    configureDisplay(machine.renderer, machine.ef9345);

    // 7: the saved tape replaces the reloaded one (the deck is left empty if memory is short).
    if (!replaceTapeData(tape, image.tape)) tape.loaded = false;
    if (tape.loaded && tape.path.empty()) {
        // Without a file the tape could never be ejected or written back: left unmounted.
        if (!image.tape.empty() || image.tapeModified)
            machine.host.postWarning({messageSnapshotTapeWithoutName, std::to_string(image.tape.size())});
        tape.loaded = tape.modified = false;
        tape.data.reset();
        tape.length = tape.capacity = tape.position = 0;
    }
    if (tape.loaded && tape.modified && !tape.writeBackAllowed)
        machine.host.postWarning({messageSnapshotTapeChanged, tape.path});
    machine.host.refreshStatusBar();
}

SnapshotResult saveSnapshot(const Machine& machine, const Session& session, const std::string& path,
                            bool fullScreen) {
    // Stored empty, the path would come back as a tape that can never leave the deck.
    if (machine.tape.loaded && machine.tape.path.size() >= snapshotPathField)
        return refused("the tape's path is longer than the " + std::to_string(snapshotPathField - 1) +
                           " characters a snapshot can hold",
                       messageSnapshotTapePathTooLong);
    const WriteResult written = writeFileAtomic(path, serializeSnapshot(machine, session, fullScreen));
    return {written.ok, written.error, written.reason, written.systemError};
}

SnapshotResult restoreSnapshot(Machine& machine, Session& session, const std::string& path,
                               HardReset hardReset) {
    FileBytes file;
    SnapshotImage image;
    SnapshotResult result = readSnapshotFile(path, file);
    if (result) result = parseSnapshot(file.bytes(), image);
    // The restore replaces the tape and reloads the SD image: pending writes go to disk first,
    // and if they cannot, nothing is thrown away.
    if (result) {
        const Machine::WriteBack written = machine.writeBackImages();
        for (const auto& [image, failure] :
             {std::pair{&machine.tape.path, &written.tape}, std::pair{&machine.sd.path, &written.sd}}) {
            if (*failure) continue;
            machine.host.postWarning(
                {messageSnapshotError, path + "\n" + *image, failure->reason, failure->systemError});
            return {false,
                    "the modified image " + *image + " could not be written back (" + failure->error + ")",
                    failure->reason, failure->systemError};
        }
    }
    if (!result) {
        machine.host.postWarning(result.reason
                                     ? Warning{messageSnapshotError, path, result.reason, result.systemError}
                                     : Warning{messageSnapshotError, path + ": " + result.error});
        return result;
    }
    applySnapshot(machine, session, image, hardReset);
    return result;
}

SnapshotBox snapshotFast(Machine& machine, Session& session, bool fullScreen) {
    SnapshotBox box{!fullScreen, messageSnapshotSaved, 0, {}};
    const std::optional<std::string> free = findFreeNumber(session.outputFolder(), snapshotExtension);
    if (!free) {
        box.caption = messageSnapshotError;
        box.textMessage = messageSnapshotNumbersUsed;
        return box;
    }
    const std::string& path = *free;
    const SnapshotResult saved = saveSnapshot(machine, session, path, fullScreen);
    if (!saved) {
        box.caption = messageSnapshotError;
        box.text = saved.reason ? path : path + ": " + saved.error;
        box.reason = saved.reason;
        box.systemError = saved.systemError;
        return box;
    }
    session.lastSnapshotPath = path;
    box.text = path;
    box.done = true;
    return box;
}

bool restoreLastSnapshot(Machine& machine, Session& session, HardReset hardReset) {
    if (session.lastSnapshotPath.empty()) return false;
    ScopedPause pause(machine, session);
    return restoreSnapshot(machine, session, session.lastSnapshotPath, hardReset).ok;
}

SnapshotBox snapshotAs(Machine& machine, Session& session, bool fullScreen) {
    const std::string path = machine.host.chooseFile(FileKind::snapshot);
    if (path.empty()) return {};
    const SnapshotResult saved = saveSnapshot(machine, session, path, fullScreen);
    if (!saved)
        return {!fullScreen,  messageSnapshotError, 0, saved.reason ? path : path + ": " + saved.error, false,
                saved.reason, saved.systemError};
    return {!fullScreen, messageSnapshotSaved, 0, path, true};
}

SnapshotBox restoreSnapshotAs(Machine& machine, Session& session, bool fullScreen, HardReset hardReset) {
    const std::string path = machine.host.chooseFile(FileKind::snapshot);
    if (path.empty()) return {};
    // A refused file has been reported by its warning; the machine runs on as it was.
    if (!restoreSnapshot(machine, session, path, hardReset)) return {};
    redrawScreen(machine.renderer, machine.ef9345);
    machine.host.refreshStatusBar();
    return {!fullScreen, messageSnapshotLoaded, 0, path, true};
}

ScopedPause::ScopedPause(Machine& m, Session& s) : machine(m), session(s), wasPaused(s.paused) {
    setPause(machine, session, true);
}
ScopedPause::~ScopedPause() {
    setPause(machine, session, wasPaused);
}

} // namespace korvex
