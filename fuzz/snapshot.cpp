// The snapshot reader and restore.
//
// A random byte string is almost never 66349 bytes plus a matching tape, so the input is used
// two ways, chosen by its first byte: as a whole file (short, cut and foreign files), or laid over
// a valid snapshot of a fresh machine — the areas the first byte selects (settings, registers,
// video registers, palette, tape fields) from the input, the rest of the input as the video RAM
// and the tape (its length field optionally fixed). A file that
// passes the checks is restored into a machine, which must then save the same areas, render and run.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "driver/driver.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "machine/snapshot.h"

namespace {

using namespace korvex;
namespace at = snapshotOffset;

// Areas of the template the input overlays, in input order.
struct Overlay {
    size_t offset;
    size_t size;
};
constexpr Overlay overlays[] = {
    {at::stamp, at::ram},                             // stamp, settings, ramTop
    {at::registers, registerBlockSize},               //
    {at::videoRegisters, videoRegisterBlockSize + 1}, // with the status
    {at::palette, 64},                                //
    {at::fullScreen, at::tapePath - at::fullScreen},  // flags, position, length
};

struct Fixture {
    QuietHost host;
    std::unique_ptr<Machine> machine;
    Session session;
    std::vector<uint8_t> base; // snapshot of a fresh machine
};

Fixture& fixture() {
    static Fixture* f = [] {
        auto* created = new Fixture;
        // Whatever the restored machine opens by a fixed name (korvex.rom, korvex.key, the
        // printer file) is looked for in a scratch folder, named in full: the working folder is
        // libFuzzer's, and relative corpus folders depend on it.
        const auto folder =
            std::filesystem::temp_directory_path() / ("korvex-fuzz-snapshot-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        static const std::filesystem::path scratch = folder;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratch, ignored);
        });
        created->machine = std::make_unique<Machine>(created->host);
        created->session.keyMapPath = (folder / "korvex.key").string();
        created->session.userRomPath = (folder / "korvex.rom").string();
        initSettings(*created->machine, created->session, folder.string() + "/");
        hardReset(*created->machine, created->session);
        created->base = serializeSnapshot(*created->machine, created->session, false);
        return created;
    }();
    return *f;
}

std::vector<uint8_t> buildFile(std::span<const uint8_t> input, const std::vector<uint8_t>& base) {
    if (input.empty() || (input[0] & 1) == 0) return {input.begin() + (input.empty() ? 0 : 1), input.end()};
    const uint8_t mode = input[0];
    const bool matchLength = mode & 2;
    input = input.subspan(1);
    std::vector<uint8_t> file = base;
    for (size_t k = 0; k < std::size(overlays); ++k) {
        if ((mode >> (k + 2) & 1) == 0) continue; // this area keeps the template's valid values
        const Overlay& overlay = overlays[k];
        const size_t n = std::min(overlay.size, input.size());
        std::copy_n(input.begin(), n, file.begin() + static_cast<ptrdiff_t>(overlay.offset));
        input = input.subspan(n);
    }
    const size_t vramBytes = std::min<size_t>(input.size(), vramSize);
    std::copy_n(input.begin(), vramBytes, file.begin() + at::vram);
    file.insert(file.end(), input.begin(), input.end()); // the tape
    if (matchLength) {
        const auto length = static_cast<uint32_t>(input.size());
        for (int n = 0; n < 4; ++n) file[at::tapeLength + n] = static_cast<uint8_t>(length >> (8 * n));
    }
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fixture& f = fixture();
    Machine& machine = *f.machine;
    const std::vector<uint8_t> file = buildFile({data, size}, f.base);

    SnapshotImage image;
    if (!parseSnapshot(file, image)) return 0;
    applySnapshot(machine, f.session, image, hardResetWithFiles);

    // The restored machine holds every saved area, except a loaded tape without a file name: the
    // restore leaves that one out on purpose (it could never be ejected or written back), and the
    // deck is empty.
    SnapshotImage again;
    const std::vector<uint8_t> saved = serializeSnapshot(machine, f.session, image.fullScreen);
    if (!parseSnapshot(saved, again)) std::abort();
    const bool tapeDropped = image.tapeLoaded && image.tapePath.empty();
    const std::span<const uint8_t> tape = tapeDropped ? std::span<const uint8_t>{} : image.tape;
    const int32_t tapePosition = tapeDropped ? 0 : image.tapePosition;
    if (!std::equal(again.ram.begin(), again.ram.end(), image.ram.begin()) ||
        !std::equal(again.vram.begin(), again.vram.end(), image.vram.begin()) ||
        again.registers != image.registers || again.videoRegisters != image.videoRegisters ||
        again.videoStatus != image.videoStatus || again.palette != image.palette ||
        again.tapePosition != tapePosition || again.tapeLoaded != (image.tapeLoaded && !tapeDropped) ||
        !std::equal(again.tape.begin(), again.tape.end(), tape.begin(), tape.end()) ||
        again.tapePath != image.tapePath || again.typingPath != image.typingPath)
        std::abort();

    // It draws and runs from any restored state.
    redrawScreen(machine.renderer, machine.ef9345);
    for (int slice = 0; slice < 20; ++slice) machine.runSlice(200);

    // Never write a fuzzed tape to a fuzzed path at the next restore.
    machine.tape = TapeState{};
    return 0;
}
