#include "driver/driver.h"
#include "machine/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "machine/machine.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

// The header a default machine writes (window at its default size).
const std::vector<uint8_t> defaultHeader = {0x05, 0x00, 0x01, 0x00, 0x0F, 0xA0, 0x03, 0x00, 0xC8, 0x00, 0xC8,
                                            0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00,
                                            0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

class OptionsFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("korvex-options-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
        machine = std::make_unique<Machine>(host);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string programFolder() const {
        return folder.string() + static_cast<char>(fs::path::preferred_separator);
    }
    fs::path iniPath() const { return folder / optionsFileName; }

    void writeIni(const std::vector<uint8_t>& bytes) const {
        std::ofstream out(iniPath(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<uint8_t> readIni() const {
        std::ifstream in(iniPath(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Leaves every persisted field away from its default, so a test sees what initSettings resets.
    void scramble() {
        session.options = Options{Language::english, RomChoice::basic10, 2, 8000, 150, 120, 7, true};
        session.debugger = DebuggerFields{0x1234, 0x5678, 0x9ABC, 0x12};
        machine->tape.writeProtected = false;
        machine->tape.audibleOutput = false;
        machine->tape.actualSpeed = true;
        machine->tape.path = "old.k7";
        machine->sd.path = "old.sd";
        session.typingFilePath = "old.txt";
    }

    void expectDefaults() const {
        const Options& o = session.options;
        EXPECT_EQ(o.language, Language::french);
        EXPECT_EQ(o.romChoice, RomChoice::basic11);
        EXPECT_EQ(o.ramSize, 0);
        EXPECT_EQ(o.frequencyKHz, 4000);
        EXPECT_EQ(o.zoomWidth, 200);
        EXPECT_EQ(o.zoomHeight, 200);
        EXPECT_EQ(o.volume, 4);
        EXPECT_EQ(o.sdInterface, 0);
        EXPECT_TRUE(machine->tape.writeProtected);
        EXPECT_TRUE(machine->tape.audibleOutput);
        EXPECT_FALSE(machine->tape.actualSpeed);
        EXPECT_EQ(machine->tape.path, "");
        EXPECT_EQ(machine->sd.path, "");
        EXPECT_EQ(session.typingFilePath, "");
        EXPECT_EQ(session.debugger.shownBreakpoint, 0);
        EXPECT_EQ(session.debugger.dumpAddress, 0);
        EXPECT_EQ(session.debugger.loadAddress, 0x4000);
        EXPECT_EQ(session.debugger.fillByte, 0xFF);
        EXPECT_EQ(machine->memory.ramTop, 0x7FFF);
    }

    fs::path folder;
    QuietHost host;
    std::unique_ptr<Machine> machine;
    Session session;
};

TEST_F(OptionsFileTest, DefaultsAreWrittenAsTheDocumentedHeaderAndThreeEmptyPaths) {
    initSettings(*machine, session, programFolder());
    ASSERT_TRUE(saveSettings(*machine, session, 200, 200));
    std::vector<uint8_t> expected = defaultHeader;
    expected.insert(expected.end(), {0, 0, 0});
    EXPECT_EQ(readIni(), expected);
}

// No usable file is a first run: every persisted field at its default, the About box due.
TEST_F(OptionsFileTest, MissingShortOrForeignFileLeavesEveryDefault) {
    struct Case {
        const char* name;
        bool present;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> shortFile(defaultHeader.begin(), defaultHeader.end() - 1);
    shortFile[1] = 1;
    std::vector<uint8_t> version4 = defaultHeader;
    version4[0] = 4;
    version4[1] = 1; // English, valid but ignored with the rest
    version4[5] = 0x40;
    version4.insert(version4.end(), {'a', 0, 'b', 0, 'c', 0});
    const Case cases[] = {
        {"missing", false, {}},        {"empty", true, {}}, {"31 bytes", true, shortFile},
        {"version 4", true, version4}, {"FIFO", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(iniPath());
        if (c.present) writeIni(c.bytes);
        if (std::string(c.name) == "FIFO") { // a blocking open would wait for a writer forever
            ASSERT_EQ(mkfifo(iniPath().c_str(), 0600), 0);
        }
        scramble();
        EXPECT_TRUE(initSettings(*machine, session, programFolder()).firstRun);
        expectDefaults();
    }
}

// A value outside its range keeps the default of that field; the other fields are still taken.
// A field of the settings as the file stores it.
template <auto member> int32_t fieldOf(const Options& options) {
    return static_cast<int32_t>(options.*member);
}

TEST_F(OptionsFileTest, OutOfRangeFieldsKeepTheirDefaultOnly) {
    struct Case {
        const char* name;
        size_t offset;
        std::vector<uint8_t> bytes;
        int32_t (*field)(const Options&);
        int32_t expected;
    };
    const Case cases[] = {
        {"frequency 400 taken", 4, {0x01, 0x90}, fieldOf<&Options::frequencyKHz>, 400},
        {"frequency 399", 4, {0x01, 0x8F}, fieldOf<&Options::frequencyKHz>, 4000},
        {"frequency 40000 taken", 4, {0x9C, 0x40}, fieldOf<&Options::frequencyKHz>, 40000},
        {"frequency 40001", 4, {0x9C, 0x41}, fieldOf<&Options::frequencyKHz>, 4000},
        {"zoom width 0", 7, {0x00, 0x00}, fieldOf<&Options::zoomWidth>, 200},
        {"zoom width 1000", 7, {0x03, 0xE8}, fieldOf<&Options::zoomWidth>, 200},
        {"zoom width 999 taken", 7, {0x03, 0xE7}, fieldOf<&Options::zoomWidth>, 999},
        {"zoom height 0", 9, {0x00, 0x00}, fieldOf<&Options::zoomHeight>, 200},
        {"zoom height 1 taken", 9, {0x00, 0x01}, fieldOf<&Options::zoomHeight>, 1},
        {"volume 9", 11, {9}, fieldOf<&Options::volume>, 4},
        {"volume 8 taken", 11, {8}, fieldOf<&Options::volume>, 8},
        {"language 2", 1, {2}, fieldOf<&Options::language>, 0},
        {"language 1 taken", 1, {1}, fieldOf<&Options::language>, 1},
        {"ROM 3", 2, {3}, fieldOf<&Options::romChoice>, 1},
        {"ROM 0 taken", 2, {0}, fieldOf<&Options::romChoice>, 0},
        {"RAM 3", 3, {3}, fieldOf<&Options::ramSize>, 0},
        {"RAM 255", 3, {255}, fieldOf<&Options::ramSize>, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = defaultHeader;
        file[12] = 0xAA; // reserved bytes are ignored
        file[16] = 0x12; // a field elsewhere, always taken
        std::copy(c.bytes.begin(), c.bytes.end(), file.begin() + static_cast<ptrdiff_t>(c.offset));
        writeIni(file);
        scramble();
        EXPECT_FALSE(initSettings(*machine, session, programFolder()).firstRun);
        EXPECT_EQ(c.field(session.options), c.expected);
        EXPECT_EQ(session.debugger.shownBreakpoint, 0x1200);
    }
}

TEST_F(OptionsFileTest, HeaderFieldsAndFlagsAreTakenAndDeriveTheMachine) {
    std::vector<uint8_t> file = {0x05, 0x01, 0x02, 0x02, 0x1F, 0x40, 0x0E, 0x01, 0x2C, 0x00, 0x64,
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0xAB, 0xCD, 0x12, 0x34, 0x56, 0x78,
                                 0x9A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    file.insert(file.end(), {'t', '.', 'k', '7', 0, 's', '.', 's', 'd', 0, 'x', 0});
    writeIni(file);
    scramble();
    initSettings(*machine, session, programFolder());
    const Options& o = session.options;
    EXPECT_EQ(o.language, Language::english);
    EXPECT_EQ(o.romChoice, RomChoice::userRom);
    EXPECT_EQ(o.ramSize, 2);
    EXPECT_EQ(o.frequencyKHz, 8000);
    EXPECT_EQ(o.zoomWidth, 300);
    EXPECT_EQ(o.zoomHeight, 100);
    EXPECT_EQ(o.volume, 0);
    EXPECT_EQ(o.sdInterface, 1);
    EXPECT_FALSE(machine->tape.writeProtected); // flags 0x0E: audible, actual speed, SD
    EXPECT_TRUE(machine->tape.audibleOutput);
    EXPECT_TRUE(machine->tape.actualSpeed);
    EXPECT_EQ(session.debugger.shownBreakpoint, 0xABCD);
    EXPECT_EQ(session.debugger.dumpAddress, 0x1234);
    EXPECT_EQ(session.debugger.loadAddress, 0x5678);
    EXPECT_EQ(session.debugger.fillByte, 0x9A);
    EXPECT_EQ(machine->tape.path, "t.k7");
    EXPECT_EQ(machine->sd.path, "s.sd");
    EXPECT_EQ(session.typingFilePath, "x");
    EXPECT_EQ(machine->memory.ramTop, 0xFFFF);
    EXPECT_EQ(machine->clock.bandPeriod, 8000 * 20 / 31);
    EXPECT_EQ(machine->memory.writeFloor, 0x4000);
    EXPECT_EQ(session.programFolder, programFolder());
}

TEST_F(OptionsFileTest, RamSizeSetsRamTop) {
    const int32_t tops[] = {0x7FFF, 0xBFFF, 0xFFFF};
    for (uint8_t size = 0; size < 3; ++size) {
        std::vector<uint8_t> file = defaultHeader;
        file[3] = size;
        writeIni(file);
        initSettings(*machine, session, programFolder());
        EXPECT_EQ(machine->memory.ramTop, tops[size]);
    }
}

TEST_F(OptionsFileTest, PathsEndAtTheirNulTheEndOfFileOrTheirField) {
    struct Case {
        const char* name;
        std::vector<uint8_t> tail;
        std::string tape, sd, typing;
    };
    std::vector<uint8_t> full(260, 'a'); // no NUL: the field ends after 260 bytes, 259 kept
    full.insert(full.end(), {'b', 0, 'c'});
    const Case cases[] = {
        {"cut after the header", {}, "", "", ""},
        {"cut inside the first path", {'a', 'b'}, "ab", "", ""},
        {"cut after the first path", {'a', 0}, "a", "", ""},
        {"empty first path", {0, 'b', 0, 'c', 0}, "", "b", "c"},
        {"260 bytes without NUL", full, std::string(259, 'a'), "b", "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = defaultHeader;
        file.insert(file.end(), c.tail.begin(), c.tail.end());
        writeIni(file);
        scramble();
        EXPECT_FALSE(initSettings(*machine, session, programFolder()).firstRun);
        EXPECT_EQ(machine->tape.path, c.tape);
        EXPECT_EQ(machine->sd.path, c.sd);
        EXPECT_EQ(session.typingFilePath, c.typing);
    }
}

// The remembered tape is mounted by the first hard reset if its file still exists.
TEST_F(OptionsFileTest, RememberedTapeIsMountedAtTheFirstResetOnlyIfItStillExists) {
    std::vector<uint8_t> file = defaultHeader;
    file[6] = 0x02; // writing allowed, audible output
    const std::string tape = (folder / "prog.k7").string();
    file.insert(file.end(), tape.begin(), tape.end());
    file.insert(file.end(), {0, 0, 0});
    writeIni(file);

    std::ofstream(folder / "prog.k7", std::ios::binary) << "VG5000";
    initSettings(*machine, session, programFolder());
    hardResetWithFiles(*machine, session);
    EXPECT_TRUE(machine->tape.loaded);
    EXPECT_EQ(machine->tape.length, 6);
    EXPECT_FALSE(machine->tape.writeProtected);

    fs::remove(folder / "prog.k7");
    auto next = std::make_unique<Machine>(host);
    Session nextSession;
    initSettings(*next, nextSession, programFolder());
    hardResetWithFiles(*next, nextSession);
    EXPECT_FALSE(next->tape.loaded);
    EXPECT_EQ(host.warningCount, 0);
}

// Anyone may have edited korvex.ini since the user's last run: the tape and SD image it names are
// written back only over a file that holds such an image already, or an empty one, never over a
// text such as a password list.
TEST_F(OptionsFileTest, RememberedImagesAreWrittenBackOnlyOverImages) {
    const std::string text = "root:x:0:0:root:/root:/bin/bash\n";
    std::vector<uint8_t> textBytes(text.begin(), text.end());
    std::vector<uint8_t> textSectors;
    while (textSectors.size() < 1024) textSectors.insert(textSectors.end(), text.begin(), text.end());
    textSectors.resize(1024); // whole sectors, but a text
    std::vector<uint8_t> tape(10, 0xD3);
    tape.insert(tape.end(), {0x20, 'D', 'E', 'M', 'O', 0, 0});
    struct Case {
        const char* what;
        std::vector<uint8_t> tape, sd;
        bool written;
    };
    const Case cases[] = {
        {"texts", textBytes, textSectors, false},
        {"images", tape, std::vector<uint8_t>(1024, 0), true},
        {"empty files", {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path tapeFile = folder / "passwd", sdFile = folder / "shadow";
        std::ofstream(tapeFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.tape.data()), static_cast<std::streamsize>(c.tape.size()));
        std::ofstream(sdFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.sd.data()), static_cast<std::streamsize>(c.sd.size()));
        std::vector<uint8_t> file = defaultHeader;
        file[6] = 0x02; // writing allowed
        for (const fs::path& path : {tapeFile, sdFile}) {
            const std::string name = path.string();
            file.insert(file.end(), name.begin(), name.end());
            file.push_back(0);
        }
        file.push_back(0);
        writeIni(file);

        auto run = std::make_unique<Machine>(host);
        Session runSession;
        initSettings(*run, runSession, programFolder());
        hardResetWithFiles(*run, runSession);
        ASSERT_TRUE(run->tape.loaded);
        ASSERT_FALSE(run->tape.writeProtected);
        ASSERT_EQ(run->sd.path, sdFile.string());
        run->cpu.setA(0x42);
        tapeWriteTrap(run->tape, run->cpu, host);
        ASSERT_TRUE(run->tape.modified);
        if (run->sd.capacity > sdHeaderSize) run->sd.image[sdHeaderSize] = 0x55;
        run->sd.modified = true;

        const Machine::WriteBack exit = run->writeBackImages();
        EXPECT_EQ(bool(exit.tape), c.written);
        EXPECT_EQ(bool(exit.sd), c.written);
        std::ifstream tapeIn(tapeFile, std::ios::binary), sdIn(sdFile, std::ios::binary);
        const std::vector<uint8_t> tapeAfter{std::istreambuf_iterator<char>(tapeIn), {}};
        const std::vector<uint8_t> sdAfter{std::istreambuf_iterator<char>(sdIn), {}};
        if (!c.written) {
            EXPECT_EQ(exit.tape.reason, fileReason::notTapeImage);
            EXPECT_EQ(exit.sd.reason, fileReason::notSdImage);
            EXPECT_EQ(tapeAfter, c.tape);
            EXPECT_EQ(sdAfter, c.sd);
        } else {
            ASSERT_FALSE(tapeAfter.empty());
            EXPECT_EQ(tapeAfter[0], 0x42);
            if (!c.sd.empty()) {
                EXPECT_EQ(sdAfter[0], 0x55);
            }
        }
    }

    // Named by the user in this run, the same text is theirs to write over.
    std::ofstream(folder / "mine.txt") << text;
    auto user = std::make_unique<Machine>(host);
    Session userSession;
    initSettings(*user, userSession, programFolder());
    ASSERT_TRUE(mountTape(user->tape, (folder / "mine.txt").string(), host));
    user->tape.writeProtected = false;
    user->cpu.setA(0x42);
    tapeWriteTrap(user->tape, user->cpu, host);
    EXPECT_TRUE(user->writeBackImages().tape);
}

TEST_F(OptionsFileTest, SavedSettingsComeBackAtTheNextStart) {
    initSettings(*machine, session, programFolder());
    scramble();
    session.options.volume = 8;
    machine->tape.path = std::string(259, 'p'); // the longest path a field holds
    ASSERT_TRUE(saveSettings(*machine, session, 321, 123));
    const PersistedSettings saved = gatherSettings(*machine, session);

    auto next = std::make_unique<Machine>(host);
    Session nextSession;
    EXPECT_FALSE(initSettings(*next, nextSession, programFolder()).firstRun);
    const PersistedSettings loaded = gatherSettings(*next, nextSession);
    EXPECT_EQ(loaded.options.zoomWidth, 321);
    EXPECT_EQ(loaded.options.zoomHeight, 123);
    EXPECT_EQ(serializeOptions(loaded), serializeOptions(saved));
    EXPECT_EQ(next->tape.path, machine->tape.path);
}

TEST_F(OptionsFileTest, VolumeNineIsWrittenAndRejectedAtTheNextStart) {
    initSettings(*machine, session, programFolder());
    session.options.volume = 9;
    ASSERT_TRUE(saveSettings(*machine, session, 200, 200));
    EXPECT_EQ(readIni()[11], 9);
    initSettings(*machine, session, programFolder());
    EXPECT_EQ(session.options.volume, 4);
}

// A path longer than its field would come back as another name and shift the paths after it.
TEST_F(OptionsFileTest, PathTooLongForItsFieldIsStoredEmpty) {
    initSettings(*machine, session, programFolder());
    machine->tape.path = std::string(260, 'x');
    machine->sd.path = "card.sd";
    ASSERT_TRUE(saveSettings(*machine, session, 200, 200));
    initSettings(*machine, session, programFolder());
    EXPECT_EQ(machine->tape.path, "");
    EXPECT_EQ(machine->sd.path, "card.sd");
}

TEST_F(OptionsFileTest, UnwritableFolderFailsAndLeavesNothingBehind) {
    initSettings(*machine, session,
                 programFolder() + "missing" + static_cast<char>(fs::path::preferred_separator));
    EXPECT_FALSE(saveSettings(*machine, session, 200, 200));
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST_F(OptionsFileTest, RewriteReplacesTheWholeFile) {
    std::vector<uint8_t> big(2000, 0x55);
    writeIni(big);
    initSettings(*machine, session, programFolder());
    ASSERT_TRUE(saveSettings(*machine, session, 200, 200));
    EXPECT_EQ(readIni().size(), optionsHeaderSize + 3);
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), optionsFileName) << "temporary file left behind";
}

} // namespace
} // namespace korvex
