#include "machine/snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "driver/driver.h"
#include "machine/machine.h"
#include "machine/settings.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;
namespace at = snapshotOffset;

// A host whose file chooser returns a prepared name.
class ChoosingHost : public QuietHost {
  public:
    std::string chooseFile(FileKind kind) override {
        lastKind = kind;
        return chosen;
    }
    std::string chosen;
    FileKind lastKind = FileKind::text;
};

std::vector<uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int32_t intAt(const std::vector<uint8_t>& bytes, size_t offset) {
    return static_cast<int32_t>(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                                static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

void putIntAt(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
    for (int n = 0; n < 4; ++n)
        bytes[offset + n] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * n));
}

class SnapshotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("korvex-snapshot-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
        source = newMachine();
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string programFolder() const {
        return folder.string() + static_cast<char>(fs::path::preferred_separator);
    }

    // Each machine's run, made with it.
    Session& run(const Machine& machine) { return *sessions.at(&machine); }

    std::unique_ptr<Machine> newMachine() {
        auto machine = std::make_unique<Machine>(host);
        sessions[machine.get()] = std::make_unique<Session>();
        initSettings(*machine, run(*machine), programFolder());
        hardResetWithFiles(*machine, run(*machine));
        return machine;
    }

    // Mounts a tape file holding `bytes`.
    void mountTape(Machine& machine, const fs::path& path, const std::vector<uint8_t>& bytes) {
        writeFile(path, bytes);
        machine.tape.path = path.string();
        ASSERT_TRUE(loadTape(machine.tape, false, host));
    }

    // Writes one byte on the tape through the write trap, as the ROM's save routine does.
    void writeTapeByte(Machine& machine, uint8_t value) {
        machine.tape.writeProtected = false;
        machine.cpu.setA(value);
        tapeWriteTrap(machine.tape, machine.cpu, host);
    }

    // A machine far from its reset state: other settings, filled RAM and video RAM, a displayed
    // page, registers, a tape part-way through with an unsaved byte.
    void makeBusy(Machine& machine) {
        run(machine).options.language = Language::english;
        run(machine).options.romChoice = RomChoice::basic10;
        run(machine).options.frequencyKHz = 8000;
        run(machine).options.zoomWidth = 150;
        run(machine).options.zoomHeight = 120;
        setRamSize(machine, run(machine), 2);
        hardResetWithFiles(machine, run(machine));
        std::mt19937 random(1234);
        for (auto& byte : machine.memory.ram) byte = static_cast<uint8_t>(random());
        for (auto& byte : machine.ef9345.vram) byte = static_cast<uint8_t>(random());
        Ef9345State& chip = machine.ef9345;
        chip.r = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87};
        chip.tgs = 0x10;
        chip.mat = 0x0C; // margin colour 4, cursor off
        chip.pat = 0x47; // service row and both bulks on, flashing
        chip.dor = 0x13;
        chip.ror = 0x08;
        chip.status = 0x84;
        configureDisplay(machine.renderer, chip);
        std::vector<uint8_t> tape(1000);
        for (size_t n = 0; n < tape.size(); ++n) tape[n] = static_cast<uint8_t>(n * 7);
        mountTape(machine, folder / "busy.k7", tape);
        machine.tape.position = 600;
        writeTapeByte(machine, 0xAB); // through register A, set below
        machine.tape.audibleOutput = false;
        run(machine).typingFilePath = "listing.txt";
        CpuState& cpu = machine.cpu;
        cpu.af = 0x1234;
        cpu.bc = 0x5678;
        cpu.de = 0x9ABC;
        cpu.hl = 0xDEF0;
        cpu.ix = 0x1357;
        cpu.iy = 0x2468;
        cpu.pc = 0x8000;
        cpu.sp = 0xE000;
        cpu.af2 = 0x1111;
        cpu.bc2 = 0x2222;
        cpu.de2 = 0x3333;
        cpu.hl2 = 0x4444;
        cpu.iff = iffIff1 | iffIff2 | iffMode1;
        cpu.i = 0x3F;
        cpu.r = 0x85;
    }

    fs::path folder;
    ChoosingHost host;
    std::map<const Machine*, std::unique_ptr<Session>> sessions;
    std::unique_ptr<Machine> source;
};

TEST_F(SnapshotTest, RestoredMachineShowsTheSameScreenAndRunsOnWithTheSameRegisters) {
    makeBusy(*source);
    const fs::path path = folder / "busy.vud";
    ASSERT_TRUE(saveSnapshot(*source, run(*source), path.string(), false));

    auto target = newMachine(); // defaults: French, BASIC 1.1, 16K, no tape
    target->memory.ram.fill(0x55);
    target->cpu.pc = 0x1234;
    ASSERT_TRUE(restoreSnapshot(*target, run(*target), path.string(), hardResetWithFiles));
    // The unsaved tape byte is not on disk, and the snapshot's file is not the user's choice.
    EXPECT_EQ(host.warningCount, 1);
    EXPECT_EQ(host.last.message, messageSnapshotTapeChanged);

    EXPECT_EQ(saveRegisterBlock(target->cpu), saveRegisterBlock(source->cpu));
    EXPECT_EQ(target->memory.ram, source->memory.ram);
    EXPECT_EQ(target->ef9345.vram, source->ef9345.vram);
    EXPECT_EQ(run(*target).options.language, Language::english);
    EXPECT_EQ(run(*target).options.romChoice, RomChoice::basic10);
    EXPECT_EQ(run(*target).options.frequencyKHz, 8000);
    EXPECT_EQ(run(*target).options.zoomWidth, 150);
    EXPECT_EQ(run(*target).options.zoomHeight, 120);
    EXPECT_EQ(run(*target).options.ramSize, 2); // 16K+32K snapshot into a 16K machine
    EXPECT_EQ(target->memory.ramTop, 0xFFFF);
    EXPECT_EQ(target->clock.bandPeriod, 8000 * 20 / 31);
    EXPECT_EQ(target->rom.image, &target->firmware.basic10);
    EXPECT_EQ(run(*target).typingFilePath, "listing.txt");
    EXPECT_EQ(target->renderer.config.layout, source->renderer.config.layout);

    // The tape is the saved one, at the saved position with the unsaved byte, whatever is on disk.
    writeFile(folder / "busy.k7", {1, 2, 3});
    EXPECT_TRUE(target->tape.loaded);
    EXPECT_TRUE(target->tape.modified);
    EXPECT_FALSE(target->tape.writeProtected);
    EXPECT_FALSE(target->tape.audibleOutput);
    EXPECT_EQ(target->tape.position, 601);
    EXPECT_EQ(target->tape.capacity, 1000 + tapeRestoreSlack);
    ASSERT_EQ(target->tape.length, 1000);
    EXPECT_TRUE(
        std::equal(target->tape.bytes().begin(), target->tape.bytes().end(), source->tape.bytes().begin()));
    EXPECT_EQ(target->tape.bytes()[600], 0xAB);

    // Same picture from the same state.
    source->renderer.cursorPhase = target->renderer.cursorPhase = false;
    source->renderer.characterPhase = target->renderer.characterPhase = false;
    redrawScreen(source->renderer, source->ef9345);
    redrawScreen(target->renderer, target->ef9345);
    const auto& pixels = target->renderer.screen.pixels;
    EXPECT_NE(std::count(pixels.begin(), pixels.end(), pixels[0]), static_cast<ptrdiff_t>(pixels.size()))
        << "the picture should show the page, not only the margin";
    EXPECT_TRUE(pixels == source->renderer.screen.pixels);

    // And the processor runs on identically from there, given the same unsaved state.
    source->clock = target->clock;
    source->ioPorts = target->ioPorts;
    source->keyMatrix = target->keyMatrix;
    source->joysticks = target->joysticks;
    source->speakerLevel = target->speakerLevel;
    source->ef9345.busyCycles = target->ef9345.busyCycles;
    source->ef9345.xWrapped = target->ef9345.xWrapped;
    source->ef9345.mainAtColumn39 = target->ef9345.mainAtColumn39;
    source->ef9345.auxAtColumn39 = target->ef9345.auxAtColumn39;
    source->ef9345.displayActive = target->ef9345.displayActive;
    for (int slice = 0; slice < 200; ++slice) {
        source->runSlice(200);
        target->runSlice(200);
    }
    EXPECT_EQ(saveRegisterBlock(target->cpu), saveRegisterBlock(source->cpu));
    EXPECT_EQ(target->memory.ram, source->memory.ram);
}

TEST_F(SnapshotTest, SavedBytesLieAtTheirOffsets) {
    makeBusy(*source);
    source->memory.ram.front() = 0xA1;
    source->memory.ram.back() = 0xA2;
    source->ef9345.vram.front() = 0xB1;
    source->ef9345.vram.back() = 0xB2;
    const std::vector<uint8_t> file = serializeSnapshot(*source, run(*source), true);

    ASSERT_EQ(file.size(), 66349u + 1000u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 4),
              (std::vector<uint8_t>{0x66, 0xDF, 0x32, 0x01}));
    EXPECT_EQ(intAt(file, 4), 1);       // language
    EXPECT_EQ(intAt(file, 8), 0);       // ROM choice
    EXPECT_EQ(intAt(file, 12), 8000);   // frequency
    EXPECT_EQ(intAt(file, 16), 150);    // zoom width
    EXPECT_EQ(intAt(file, 20), 120);    // zoom height
    EXPECT_EQ(intAt(file, 24), 0xFFFF); // ramTop
    EXPECT_EQ(file[28], 0xA1);
    EXPECT_EQ(file[28 + 49151], 0xA2);
    EXPECT_EQ(file[49180], 0xB1);
    EXPECT_EQ(file[49180 + 16383], 0xB2);
    // Registers: F, A, C, B, E, D, L, H, IX, IY, PC, SP, AF', BC', DE', HL', iff, I, R.
    const std::vector<uint8_t> registers = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xF0, 0xDE, 0x57,
                                            0x13, 0x68, 0x24, 0x00, 0x80, 0x00, 0xE0, 0x11, 0x11,
                                            0x22, 0x22, 0x33, 0x33, 0x44, 0x44, 0x0B, 0x3F, 0x85};
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 65564, file.begin() + 65591), registers);
    const std::vector<uint8_t> video = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76,
                                        0x87, 0x10, 0x0C, 0x47, 0x13, 0x08};
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 65591, file.begin() + 65604), video);
    EXPECT_EQ(file[65604], 0x84);
    for (int colour = 0; colour < 16; ++colour)
        EXPECT_EQ(static_cast<uint32_t>(intAt(file, 65605 + 4 * colour)), source->renderer.palette[colour]);
    EXPECT_EQ(static_cast<uint32_t>(intAt(file, 65605 + 4)), 0x00FF0000u); // colour 1 is red
    EXPECT_TRUE(std::all_of(file.begin() + 65669, file.begin() + 65797, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(intAt(file, 65797), 1); // full screen
    EXPECT_EQ(intAt(file, 65801), 0);
    EXPECT_EQ(intAt(file, 65805), 0);   // write-protected
    EXPECT_EQ(intAt(file, 65809), 0);   // audible output
    EXPECT_EQ(intAt(file, 65813), 601); // position
    EXPECT_EQ(intAt(file, 65817), 1000);
    EXPECT_EQ(intAt(file, 65821), 1); // loaded
    EXPECT_EQ(intAt(file, 65825), 1); // modified
    const std::string tapePath = (folder / "busy.k7").string();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[65829])), tapePath);
    EXPECT_TRUE(std::all_of(file.begin() + 65829 + static_cast<ptrdiff_t>(tapePath.size()),
                            file.begin() + 66089, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[66089])), "listing.txt");
    EXPECT_EQ(file[66349], 0);
    EXPECT_EQ(file[66349 + 600], 0xAB);
    EXPECT_EQ(file[66349 + 999], static_cast<uint8_t>(999 * 7));
}

TEST_F(SnapshotTest, WithoutTapeTheFileIsTheFixedAreasOnly) {
    const fs::path path = folder / "empty.vud";
    ASSERT_TRUE(saveSnapshot(*source, run(*source), path.string(), false));
    const std::vector<uint8_t> file = readFile(path);
    ASSERT_EQ(file.size(), 66349u);
    EXPECT_EQ(intAt(file, 0), 20111206);
    EXPECT_EQ(intAt(file, 65805), 1); // write-protected by default
    EXPECT_EQ(intAt(file, 65809), 1);
    EXPECT_EQ(intAt(file, 65817), 0);
    EXPECT_EQ(intAt(file, 65821), 0);
    EXPECT_EQ(file[65829], 0);
}

// Each corruption is refused with a warning, before anything of the running machine changes.
TEST_F(SnapshotTest, InvalidFileIsRefusedAndTheMachineRunsOnUntouched) {
    makeBusy(*source);
    const std::vector<uint8_t> valid = serializeSnapshot(*source, run(*source), false);
    struct Case {
        const char* name;
        void (*corrupt)(std::vector<uint8_t>&);
    };
    const Case cases[] = {
        {"empty file", [](std::vector<uint8_t>& f) { f.clear(); }},
        {"cut inside the settings", [](std::vector<uint8_t>& f) { f.resize(20); }},
        {"cut inside the RAM", [](std::vector<uint8_t>& f) { f.resize(30000); }},
        {"cut one byte before the tape", [](std::vector<uint8_t>& f) { f.resize(66348); }},
        {"tape cut short", [](std::vector<uint8_t>& f) { f.pop_back(); }},
        {"bytes after the tape", [](std::vector<uint8_t>& f) { f.push_back(0); }},
        {"tape length negative", [](std::vector<uint8_t>& f) { putIntAt(f, at::tapeLength, -1); }},
        {"tape length huge", [](std::vector<uint8_t>& f) { putIntAt(f, at::tapeLength, 0x7FFFFFFF); }},
        {"language 2", [](std::vector<uint8_t>& f) { putIntAt(f, at::language, 2); }},
        {"language -1", [](std::vector<uint8_t>& f) { putIntAt(f, at::language, -1); }},
        {"ROM choice 3", [](std::vector<uint8_t>& f) { putIntAt(f, at::romChoice, 3); }},
        {"RAM top 0x8000", [](std::vector<uint8_t>& f) { putIntAt(f, at::ramTop, 0x8000); }},
        {"RAM top 0", [](std::vector<uint8_t>& f) { putIntAt(f, at::ramTop, 0); }},
        {"RAM top 0x13FFF", [](std::vector<uint8_t>& f) { putIntAt(f, at::ramTop, 0x13FFF); }},
        {"frequency 399", [](std::vector<uint8_t>& f) { putIntAt(f, at::frequency, 399); }},
        {"frequency 40001", [](std::vector<uint8_t>& f) { putIntAt(f, at::frequency, 40001); }},
        {"frequency 0", [](std::vector<uint8_t>& f) { putIntAt(f, at::frequency, 0); }},
        {"zoom width 0", [](std::vector<uint8_t>& f) { putIntAt(f, at::zoomWidth, 0); }},
        {"zoom height 1000", [](std::vector<uint8_t>& f) { putIntAt(f, at::zoomHeight, 1000); }},
        {"EI pending", [](std::vector<uint8_t>& f) { f[at::registers + 24] |= iffEiPending; }},
        {"tape position negative", [](std::vector<uint8_t>& f) { putIntAt(f, at::tapePosition, -1); }},
        {"tape position past the end", [](std::vector<uint8_t>& f) { putIntAt(f, at::tapePosition, 1002); }},
    };
    const fs::path path = folder / "bad.vud";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = valid;
        c.corrupt(file);
        writeFile(path, file);

        auto target = newMachine();
        target->memory.ram.fill(0x5A);
        target->cpu.pc = 0x4321;
        target->runSlice(3000); // counters that a hard reset would clear
        const RunClock clock = target->clock;
        const std::vector<uint8_t> before = serializeSnapshot(*target, run(*target), false);
        const int warnings = host.warningCount;

        const SnapshotResult result =
            restoreSnapshot(*target, run(*target), path.string(), hardResetWithFiles);
        EXPECT_FALSE(result);
        EXPECT_FALSE(result.error.empty());
        EXPECT_EQ(host.warningCount, warnings + 1);
        EXPECT_EQ(host.last.message, messageSnapshotError);
        EXPECT_NE(host.last.detail.find(path.string()), std::string::npos) << host.last.detail;
        EXPECT_TRUE(serializeSnapshot(*target, run(*target), false) == before);
        EXPECT_EQ(target->clock.frameCycles, clock.frameCycles);
        EXPECT_EQ(target->clock.bandIndex, clock.bandIndex);
        EXPECT_EQ(run(*target).options.ramSize, 0);
    }
}

TEST_F(SnapshotTest, ValuesAtTheEdgesOfTheirRangesAreTaken) {
    makeBusy(*source);
    const std::vector<uint8_t> valid = serializeSnapshot(*source, run(*source), false);
    struct Case {
        const char* name;
        size_t offset;
        int32_t value;
    };
    const Case cases[] = {
        {"frequency 400", at::frequency, 400},
        {"frequency 40000", at::frequency, 40000},
        {"zoom 1", at::zoomWidth, 1},
        {"zoom 999", at::zoomHeight, 999},
        {"RAM top 0xBFFF", at::ramTop, 0xBFFF},
        {"position after a read past the end", at::tapePosition, 1001},
        {"position 0", at::tapePosition, 0},
        {"user ROM", at::romChoice, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = valid;
        putIntAt(file, c.offset, c.value);
        file[at::registers + 24] = iffHalted | iffIff2 | iffMode2; // every bit but EI pending may be saved
        SnapshotImage image;
        EXPECT_TRUE(parseSnapshot(file, image));
    }
}

TEST_F(SnapshotTest, MissingFileIsReportedAndChangesNothing) {
    source->cpu.pc = 0x4444;
    const std::vector<uint8_t> before = serializeSnapshot(*source, run(*source), false);
    EXPECT_FALSE(restoreSnapshot(*source, run(*source), (folder / "none.vud").string(), hardResetWithFiles));
    EXPECT_EQ(host.last.message, messageSnapshotError);
    EXPECT_TRUE(serializeSnapshot(*source, run(*source), false) == before);
}

// The restore replaces the tape: unsaved tape bytes go to disk first, and if they cannot, the
// restore is refused rather than throwing them away.
TEST_F(SnapshotTest, ModifiedTapeIsWrittenBackBeforeTheRestoreOrBlocksIt) {
    const fs::path snapshot = folder / "plain.vud";
    ASSERT_TRUE(saveSnapshot(*source, run(*source), snapshot.string(), false));

    const fs::path tapeFolder = folder / "tapes";
    fs::create_directories(tapeFolder);
    mountTape(*source, tapeFolder / "work.k7", {10, 20, 30});
    writeTapeByte(*source, 99);
    ASSERT_TRUE(source->tape.modified);

    fs::remove_all(tapeFolder); // the write-back can no longer succeed
    EXPECT_FALSE(restoreSnapshot(*source, run(*source), snapshot.string(), hardResetWithFiles));
    EXPECT_EQ(host.last.message, messageSnapshotError);
    EXPECT_TRUE(source->tape.loaded);
    EXPECT_TRUE(source->tape.modified);
    EXPECT_EQ(std::vector<uint8_t>(source->tape.bytes().begin(), source->tape.bytes().end()),
              (std::vector<uint8_t>{99, 20, 30}));

    fs::create_directories(tapeFolder);
    EXPECT_TRUE(restoreSnapshot(*source, run(*source), snapshot.string(), hardResetWithFiles));
    EXPECT_EQ(readFile(tapeFolder / "work.k7"), (std::vector<uint8_t>{99, 20, 30}));
    EXPECT_FALSE(source->tape.loaded); // the snapshot had no tape
}

TEST_F(SnapshotTest, ModifiedSdImageThatCannotBeWrittenBackBlocksTheRestore) {
    const fs::path snapshot = folder / "plain.vud";
    ASSERT_TRUE(saveSnapshot(*source, run(*source), snapshot.string(), false));
    const fs::path cardFolder = folder / "cards";
    fs::create_directories(cardFolder);
    writeFile(cardFolder / "card.sd", std::vector<uint8_t>(512, 0x11));
    source->sd.path = (cardFolder / "card.sd").string();
    ASSERT_TRUE(loadSdImage(source->sd, host));
    source->sd.image[sdHeaderSize] = 0x99; // a sector the disk ROM wrote
    source->sd.modified = true;

    fs::remove_all(cardFolder);
    source->cpu.pc = 0x7777;
    EXPECT_FALSE(restoreSnapshot(*source, run(*source), snapshot.string(), hardResetWithFiles));
    EXPECT_EQ(host.last.message, messageSnapshotError);
    EXPECT_TRUE(source->sd.modified);
    EXPECT_EQ(source->sd.image[sdHeaderSize], 0x99);
    EXPECT_EQ(source->cpu.pc, 0x7777);

    fs::create_directories(cardFolder);
    EXPECT_TRUE(restoreSnapshot(*source, run(*source), snapshot.string(), hardResetWithFiles));
    EXPECT_EQ(readFile(cardFolder / "card.sd")[0], 0x99);
}

TEST_F(SnapshotTest, FastSnapshotsAreNumberedAndF8RestoresTheLastOne) {
    EXPECT_FALSE(
        restoreLastSnapshot(*source, run(*source), hardResetWithFiles)); // nothing saved yet: nothing happens
    EXPECT_EQ(host.warningCount, 0);

    source->cpu.pc = 0x5001;
    const SnapshotBox first = snapshotFast(*source, run(*source), false);
    EXPECT_TRUE(first.show);
    EXPECT_EQ(first.caption, messageSnapshotSaved);
    EXPECT_EQ(first.text, programFolder() + "korvex01.vud");
    EXPECT_TRUE(first.done);
    source->cpu.pc = 0x5002;
    const SnapshotBox second = snapshotFast(*source, run(*source), true);
    EXPECT_FALSE(second.show); // full screen: no box
    EXPECT_TRUE(second.done);
    EXPECT_EQ(run(*source).lastSnapshotPath, programFolder() + "korvex02.vud");

    // Saving through the menu, and higher numbers on disk, do not change what F8 restores.
    source->cpu.pc = 0x5003;
    host.chosen = (folder / "chosen.vud").string();
    const SnapshotBox chosen = snapshotAs(*source, run(*source), false);
    EXPECT_EQ(chosen.caption, messageSnapshotSaved);
    EXPECT_EQ(chosen.text, host.chosen);
    EXPECT_EQ(host.lastKind, FileKind::snapshot);
    fs::copy_file(host.chosen, folder / "korvex05.vud");
    EXPECT_EQ(run(*source).lastSnapshotPath, programFolder() + "korvex02.vud");

    EXPECT_TRUE(restoreLastSnapshot(*source, run(*source), hardResetWithFiles));
    EXPECT_EQ(source->cpu.pc, 0x5002);

    // A gap is reused.
    fs::remove(folder / "korvex01.vud");
    EXPECT_EQ(snapshotFast(*source, run(*source), false).text, programFolder() + "korvex01.vud");
}

TEST_F(SnapshotTest, AllNumbersTakenWritesNothing) {
    for (int n = 1; n <= 99; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "korvex%02d.vud", n);
        writeFile(folder / name, {});
    }
    const SnapshotBox box = snapshotFast(*source, run(*source), false);
    EXPECT_TRUE(box.show);
    EXPECT_EQ(box.caption, messageSnapshotError);
    EXPECT_EQ(box.textMessage, messageSnapshotNumbersUsed);
    EXPECT_TRUE(run(*source).lastSnapshotPath.empty());
    EXPECT_EQ(fs::file_size(folder / "korvex01.vud"), 0u);
}

TEST_F(SnapshotTest, FailedSaveShowsThePathAndTheErrorAndIsNotRemembered) {
    run(*source).programFolder = programFolder() + "gone" + static_cast<char>(fs::path::preferred_separator);
    const SnapshotBox fast = snapshotFast(*source, run(*source), false);
    EXPECT_TRUE(fast.show);
    EXPECT_EQ(fast.caption, messageSnapshotError);
    EXPECT_FALSE(fast.done);
    EXPECT_EQ(fast.text, run(*source).programFolder + "korvex01.vud");
    EXPECT_EQ(fast.reason, fileReason::cannotWrite);
    EXPECT_EQ(fast.systemError, ENOENT);
    EXPECT_TRUE(run(*source).lastSnapshotPath.empty());

    host.chosen = (folder / "gone" / "x.vud").string();
    const SnapshotBox chosen = snapshotAs(*source, run(*source), false);
    EXPECT_EQ(chosen.caption, messageSnapshotError);
    EXPECT_FALSE(chosen.done);
    EXPECT_EQ(chosen.text, host.chosen);
    EXPECT_EQ(chosen.reason, fileReason::cannotWrite);
    EXPECT_FALSE(saveSnapshot(*source, run(*source), host.chosen, false));
}

TEST_F(SnapshotTest, MenuRestoreConfirmsOnlyWhatWasLoaded) {
    source->cpu.pc = 0x6000;
    const fs::path path = folder / "menu.vud";
    ASSERT_TRUE(saveSnapshot(*source, run(*source), path.string(), false));

    host.chosen.clear(); // cancelled
    EXPECT_FALSE(restoreSnapshotAs(*source, run(*source), false, hardResetWithFiles).show);

    host.chosen = (folder / "missing.vud").string();
    const SnapshotBox refusedBox = restoreSnapshotAs(*source, run(*source), false, hardResetWithFiles);
    EXPECT_FALSE(refusedBox.show); // the warning said why
    EXPECT_FALSE(refusedBox.done);

    auto target = newMachine();
    host.chosen = path.string();
    const SnapshotBox box = restoreSnapshotAs(*target, run(*target), false, hardResetWithFiles);
    EXPECT_TRUE(box.show);
    EXPECT_EQ(box.caption, messageSnapshotLoaded);
    EXPECT_TRUE(box.done);
    EXPECT_EQ(box.text, path.string());
    EXPECT_EQ(target->cpu.pc, 0x6000);
}

TEST_F(SnapshotTest, ScopedPauseRestoresThePreviousState) {
    setPause(*source, run(*source), false);
    {
        ScopedPause pause(*source, run(*source));
        EXPECT_TRUE(run(*source).paused);
    }
    EXPECT_FALSE(run(*source).paused);
    setPause(*source, run(*source), true);
    { ScopedPause pause(*source, run(*source)); }
    EXPECT_TRUE(run(*source).paused);
}

// A crafted snapshot names a file of its choosing with "modified" set: the file is never
// replaced unless the user mounted it in this run; the bytes stay in the machine.
TEST_F(SnapshotTest, RestoredTapeIsNotWrittenToTheFileTheSnapshotNames) {
    const fs::path victim = folder / "precious.txt";
    writeFile(victim, {'k', 'e', 'e', 'p'});
    std::vector<uint8_t> file = serializeSnapshot(*source, run(*source), false);
    putIntAt(file, at::tapeLoaded, 1);
    putIntAt(file, at::tapeModified, 1);
    putIntAt(file, at::tapeLength, 3);
    const std::string name = victim.string();
    std::copy(name.begin(), name.end(), file.begin() + at::tapePath);
    file.insert(file.end(), {0xBA, 0xD0, 0x00});
    const fs::path crafted = folder / "crafted.vud";
    writeFile(crafted, file);

    ASSERT_TRUE(restoreSnapshot(*source, run(*source), crafted.string(), hardResetWithFiles));
    EXPECT_EQ(host.last.message, messageSnapshotTapeChanged);
    EXPECT_EQ(host.last.detail, name);
    EXPECT_TRUE(source->tape.loaded);
    const Machine::WriteBack exit = source->writeBackImages();
    EXPECT_FALSE(exit.tape);
    EXPECT_EQ(exit.tape.reason, fileReason::fromSnapshot);
    // Eject, reload and another restore keep the tape rather than write it there.
    EXPECT_FALSE(unloadTape(source->tape, host));
    hardResetWithFiles(*source, run(*source));
    EXPECT_EQ(std::vector<uint8_t>(source->tape.bytes().begin(), source->tape.bytes().end()),
              (std::vector<uint8_t>{0xBA, 0xD0, 0x00}));
    EXPECT_FALSE(restoreSnapshot(*source, run(*source), crafted.string(), hardResetWithFiles));
    EXPECT_EQ(readFile(victim), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    // Not remembered for the next start either.
    EXPECT_TRUE(gatherSettings(*source, run(*source)).tapePath.empty());

    // The same file mounted writable by the user in this run may be written.
    auto user = newMachine();
    ASSERT_TRUE(korvex::mountTape(user->tape, name, host));
    user->tape.writeProtected = false;
    ASSERT_TRUE(restoreSnapshot(*user, run(*user), crafted.string(), hardResetWithFiles));
    EXPECT_TRUE(user->writeBackImages().tape);
    EXPECT_EQ(readFile(victim), (std::vector<uint8_t>{0xBA, 0xD0, 0x00}));
}

// Mounting a file read-only gives no permission to write it: a snapshot naming it (whatever its
// own write-protect flag says) leaves it as it was, in the deck or ejected before the restore.
// Mounted writable, or chosen in a Save box, it may be written.
TEST_F(SnapshotTest, RestoredTapeIsWrittenOnlyToAFileMountedWritable) {
    const fs::path victim = folder / "victim.k7";
    const std::vector<uint8_t> kept(40, 0xD3);
    const std::vector<uint8_t> crafted = {0xBA, 0xD0, 0x00};
    struct Case {
        const char* what;
        bool writable;
        bool ejected;
        bool snapshotProtected;
        bool written;
    };
    const Case cases[] = {
        {"mounted read-only", false, false, false, false},
        {"mounted read-only, the snapshot flagged protected", false, false, true, false},
        {"mounted read-only and ejected", false, true, false, false},
        {"mounted writable", true, false, true, true},
        {"mounted writable and ejected", true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(victim, kept);
        std::vector<uint8_t> file = serializeSnapshot(*source, run(*source), false);
        putIntAt(file, at::tapeLoaded, 1);
        putIntAt(file, at::tapeModified, 1);
        putIntAt(file, at::writeProtected, c.snapshotProtected ? 1 : 0);
        putIntAt(file, at::tapeLength, static_cast<int32_t>(crafted.size()));
        const std::string name = victim.string();
        std::copy(name.begin(), name.end(), file.begin() + at::tapePath);
        file.insert(file.end(), crafted.begin(), crafted.end());
        writeFile(folder / "crafted.vud", file);

        auto user = newMachine();
        ASSERT_TRUE(korvex::mountTape(user->tape, name, host));
        user->tape.writeProtected = !c.writable;
        if (c.ejected) {
            ASSERT_TRUE(unloadTape(user->tape, host));
        }
        ASSERT_TRUE(
            restoreSnapshot(*user, run(*user), (folder / "crafted.vud").string(), hardResetWithFiles));
        const Machine::WriteBack exit = user->writeBackImages();
        EXPECT_EQ(bool(exit.tape), c.written);
        EXPECT_EQ(readFile(victim), c.written ? crafted : kept);
        if (!c.written) {
            EXPECT_EQ(exit.tape.reason, fileReason::fromSnapshot);
        }
    }

    // A file chosen in a Save box is the user's word.
    writeFile(victim, kept);
    auto saved = newMachine();
    allowTapeFile(saved->tape, victim.string());
    ASSERT_TRUE(restoreSnapshot(*saved, run(*saved), (folder / "crafted.vud").string(), hardResetWithFiles));
    EXPECT_TRUE(saved->writeBackImages().tape);
    EXPECT_EQ(readFile(victim), crafted);
}

// A path longer than the snapshot's field cannot be stored; a snapshot whose tape has no name
// restores an empty deck that works as usual.
TEST_F(SnapshotTest, LongTapePathsAreRefusedAndNamelessTapesRestoreUnmounted) {
    const fs::path deep = folder / std::string(120, 'd') / std::string(120, 'e');
    fs::create_directories(deep);
    const fs::path tape = deep / (std::string(30, 't') + ".k7");
    ASSERT_GE(tape.string().size(), 260u);
    mountTape(*source, tape, {1, 2, 3});
    const SnapshotResult refusedSave =
        saveSnapshot(*source, run(*source), (folder / "long.vud").string(), false);
    EXPECT_FALSE(refusedSave);
    EXPECT_EQ(refusedSave.reason, messageSnapshotTapePathTooLong);
    EXPECT_FALSE(fs::exists(folder / "long.vud"));

    std::vector<uint8_t> file = serializeSnapshot(*source, run(*source), false); // the path field stays empty
    putIntAt(file, at::tapeModified, 1);
    const fs::path nameless = folder / "nameless.vud";
    writeFile(nameless, file);
    auto target = newMachine();
    ASSERT_TRUE(restoreSnapshot(*target, run(*target), nameless.string(), hardResetWithFiles));
    EXPECT_EQ(host.last.message, messageSnapshotTapeWithoutName);
    EXPECT_EQ(host.last.detail, "3"); // the bytes dropped, in the message's words
    EXPECT_FALSE(target->tape.loaded);
    EXPECT_FALSE(target->tape.modified);
    EXPECT_TRUE(unloadTape(target->tape, host));
    hardResetWithFiles(*target, run(*target));
    EXPECT_TRUE(target->writeBackImages().tape);
    ASSERT_TRUE(korvex::mountTape(target->tape, tape.string(), host));
    EXPECT_EQ(target->tape.length, 3);
}

// A large file whose header does not announce its size is refused from the header alone.
TEST_F(SnapshotTest, OversizedFileIsRefusedFromItsHeader) {
    std::vector<uint8_t> file = serializeSnapshot(*source, run(*source), false);
    file.resize(file.size() + 5000, 0xEE);
    const fs::path large = folder / "large.vud";
    writeFile(large, file);
    const SnapshotResult result = restoreSnapshot(*source, run(*source), large.string(), hardResetWithFiles);
    EXPECT_FALSE(result);
    EXPECT_NE(result.error.find("does not match the 5000 tape bytes"), std::string::npos);
}

// A tape the deck could not read back from its file is not restored either.
TEST_F(SnapshotTest, TapeOverItsFilesLimitIsRefused) {
    std::vector<uint8_t> file = serializeSnapshot(*source, run(*source), false);
    const std::string name = (folder / "long.k7").string();
    std::copy(name.begin(), name.end(), file.begin() + at::tapePath);
    putIntAt(file, at::tapeLoaded, 1);
    putIntAt(file, at::tapeLength, maxK7Bytes + 1);
    file.resize(file.size() + maxK7Bytes + 1, 0xD3);
    writeFile(folder / "long.vud", file);
    const SnapshotResult result =
        restoreSnapshot(*source, run(*source), (folder / "long.vud").string(), hardResetWithFiles);
    EXPECT_FALSE(result);
    EXPECT_NE(result.error.find("the tape is too large (8388609 bytes, at most 8388608)"), std::string::npos)
        << result.error;
}

} // namespace
} // namespace korvex
