// The libretro core through its entry points, loaded as a front end loads it (frontend.h): the
// picture against the headless program's, save states for run-ahead and rewind, input, content of
// every kind, tape swapping, options and the memory map.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "formats/byte_order.h"
#include "frontend.h"
#include "support/temp_dir.h"

namespace korvex::testing {
namespace {

// Runs korvex-cli in `folder` with no firmware of the user's: our monitor, as the core runs it
// with an empty system folder.
int runCliIn(const std::string& folder, const std::string& arguments) {
    const std::string command = "cd '" + folder + "' && HOME='" + folder + "' XDG_DATA_HOME='" + folder +
                                "/data' " KORVEX_BINARY_DIR "/src/cli/korvex-cli " + arguments +
                                " >/dev/null 2>&1";
    return std::system(command.c_str());
}

// The pixels of a 32-bit bitmap as the headless program writes it (bottom row first).
std::vector<uint32_t> bitmapPixels(const std::string& path, unsigned& width) {
    const std::vector<uint8_t> bytes = readBytes(path);
    if (bytes.size() < 54) return {};
    width = readLittle32(bytes.data() + 18);
    const unsigned height = readLittle32(bytes.data() + 22);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * width + x] =
                readLittle32(bytes.data() + 54 + (static_cast<size_t>(height - 1 - y) * width + x) * 4);
    return pixels;
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Content made once for all the tests by our monitor through the headless program.
class Fixtures {
  public:
    static Fixtures& get() {
        static Fixtures fixtures;
        return fixtures;
    }
    std::string file(const std::string& name) const { return dir.file(name); }
    bool ok = false;

  private:
    Fixtures() {
        const std::string folder = dir.path().string();
        ok = runCliIn(folder, "--tape-rw tape1.k7 --frames 30 --type 'm 5000 de ad be ef\\r' "
                              "--type 's demo 5000 4\\r' --until 'Saved demo' --timeout 1000") == 0 &&
             runCliIn(folder, "--tape-rw tape2.k7 --frames 30 --type 'm 6000 ca fe\\r' "
                              "--type 's two 6000 2\\r' --until 'Saved two' --timeout 1000") == 0 &&
             runCliIn(folder, "--convert tape1.k7 tape1.wav") == 0 &&
             runCliIn(folder, "--frames 30 --type 'm 5000 12 34\\r' --frames 5 --save-snapshot state.vud") ==
                 0 &&
             // A tone: LD A,08h; OUT (AFh),A; LD B,40h; DJNZ $; LD A,0; OUT (AFh),A; LD B,50h; DJNZ $; JR
             // back.
             runCliIn(folder, "--frames 30 --poke 5000 3e 08 d3 af 06 40 10 fe 3e 00 d3 af 06 50 10 fe 18 ee "
                              "--type 'g 5000\\r' --frames 5 --save-snapshot tone.vud") == 0;
        writeText(dir.file("listing.bas"), "m 5000 77 88\r");
        writeText(dir.file("games.m3u"), "# two tapes\r\ntape1.k7\r\n\r\ntape2.k7\r\n");
        writeBytes(dir.file("card.sd"), std::vector<uint8_t>(65536, 0));
    }
    TempDir dir;
};

class Core {
  public:
    explicit Core(unsigned optionsVersion = 2) : frontend(KORVEX_LIBRETRO_CORE) {
        frontend.systemFolder = system.path().string();
        frontend.saveFolder = save.path().string();
        frontend.optionsVersion = optionsVersion;
        if (frontend.error.empty()) frontend.start();
    }
    TempDir system, save;
    Frontend frontend;
};

#define START_CORE(name, ...)                                                                                \
    Core name##Holder{__VA_ARGS__};                                                                          \
    Frontend& name = name##Holder.frontend;                                                                  \
    ASSERT_EQ(name.error, "")

// Keys pressed and released through the keyboard callback, three frames each way.
void typeKey(Frontend& f, unsigned code, uint32_t character) {
    f.key(true, code, character);
    f.run(3);
    f.key(false, code, 0);
    f.run(3);
}

void typeByCharacter(Frontend& f, const std::string& text) {
    for (const char c : text) {
        const unsigned code = c == '\r' ? static_cast<unsigned>(RETROK_RETURN) : static_cast<unsigned>(c);
        typeKey(f, code, c == '\r' ? '\r' : static_cast<uint32_t>(c));
    }
}

// Runs until the RAM at `address` holds `bytes`, at most `frames` frames.
bool runUntilRam(Frontend& f, uint16_t address, const std::vector<uint8_t>& bytes, int frames) {
    for (int n = 0; n < frames; ++n) {
        bool same = true;
        for (size_t i = 0; i < bytes.size(); ++i)
            same = same && f.peek(static_cast<uint16_t>(address + i)) == bytes[i];
        if (same) return true;
        f.run();
    }
    return false;
}

TEST(LibretroCore, BootPictureEqualsTheHeadlessProgramsScreenshot) {
    TempDir work;
    ASSERT_EQ(runCliIn(work.path().string(), "--frames 300 --screenshot boot.bmp"), 0);
    unsigned width = 0;
    const std::vector<uint32_t> expected = bitmapPixels(work.file("boot.bmp"), width);
    START_CORE(f);
    ASSERT_TRUE(f.load(""));
    f.run(300);
    ASSERT_EQ(f.width, 336u);
    ASSERT_EQ(f.height, 270u);
    EXPECT_EQ(width, 336u);
    // Only the colour bits: the headless program's bitmap holds 0 in the top byte, as the core does.
    EXPECT_TRUE(f.frame == expected);
    EXPECT_TRUE(f.logged(RETRO_LOG_INFO, "our own firmware stands in"));
    EXPECT_TRUE(f.logged(RETRO_LOG_INFO, "firmware looked for in " + f.systemFolder + "/korvex"));
}

TEST(LibretroCore, DeclaresItsPictureSoundAndOptionsInBothOptionInterfaces) {
    for (const unsigned version : {2u, 0u}) {
        SCOPED_TRACE(version);
        START_CORE(f, version);
        retro_system_info info{};
        f.api.getSystemInfo(&info);
        EXPECT_STREQ(info.valid_extensions, "k7|wav|vud|sd|bas|txt|m3u");
        EXPECT_TRUE(info.need_fullpath);
        ASSERT_TRUE(f.load(""));
        retro_system_av_info av{};
        f.api.getAvInfo(&av);
        EXPECT_EQ(av.geometry.base_width, 336u);
        EXPECT_EQ(av.geometry.base_height, 270u);
        EXPECT_EQ(av.geometry.max_width, 504u);
        EXPECT_FLOAT_EQ(av.geometry.aspect_ratio, 4.0f / 3.0f);
        EXPECT_DOUBLE_EQ(av.timing.fps, 50.0);
        EXPECT_DOUBLE_EQ(av.timing.sample_rate, 20000.0);
        EXPECT_EQ(f.optionKeys.size(), 7u);
        EXPECT_EQ(f.options["korvex_ram"], "16");
        EXPECT_TRUE(f.diskSet);
        ASSERT_NE(f.keyboard, nullptr);
        // A frame's worth of samples: 400 at 20000 per second, give or take the frame's end.
        f.run(5);
        EXPECT_NEAR(static_cast<double>(f.samples.size() / 2), 400.0, 2.0);
    }
}

// Run-ahead's requirement: a state restored and run again gives the same frames and samples.
struct StateCase {
    const char* content; // fixture name, "" for none
    int framesBefore;
};

class LibretroStates : public ::testing::TestWithParam<StateCase> {};

TEST_P(LibretroStates, RestoredStateRunsTheSameFramesAndSamples) {
    ASSERT_TRUE(Fixtures::get().ok);
    const StateCase c = GetParam();
    START_CORE(f);
    ASSERT_TRUE(f.load(*c.content ? Fixtures::get().file(c.content) : ""));
    const size_t size = f.api.serializeSize();
    f.run(c.framesBefore);
    const std::vector<uint8_t> state = f.serialize();
    ASSERT_EQ(state.size(), size);
    std::vector<std::vector<uint32_t>> frames;
    std::vector<std::vector<int16_t>> sounds;
    for (int n = 0; n < 40; ++n) {
        f.run();
        frames.push_back(f.frame);
        sounds.push_back(f.samples);
    }
    ASSERT_TRUE(f.api.unserialize(state.data(), state.size()));
    for (int n = 0; n < 40; ++n) {
        f.run();
        ASSERT_TRUE(f.frame == frames[static_cast<size_t>(n)]) << "frame " << n;
        ASSERT_TRUE(f.samples == sounds[static_cast<size_t>(n)]) << "samples of frame " << n;
    }
    EXPECT_EQ(f.api.serializeSize(), size);
    // The state after the replay is the same state too.
    f.api.unserialize(state.data(), state.size());
    f.run(40);
    const std::vector<uint8_t> again = f.serialize();
    f.api.unserialize(state.data(), state.size());
    f.run(40);
    EXPECT_TRUE(f.serialize() == again);
}

INSTANTIATE_TEST_SUITE_P(Content, LibretroStates,
                         ::testing::Values(StateCase{"", 10}, StateCase{"", 200}, StateCase{"tape1.k7", 20},
                                           StateCase{"tape1.k7", 75}, StateCase{"listing.bas", 70},
                                           StateCase{"tape1.wav", 120}, StateCase{"state.vud", 5},
                                           StateCase{"tone.vud", 7}));

TEST(LibretroCore, ADamagedStateIsRefusedAndChangesNothing) {
    ASSERT_TRUE(Fixtures::get().ok);
    START_CORE(f);
    ASSERT_TRUE(f.load(Fixtures::get().file("tape1.k7")));
    f.run(30);
    const std::vector<uint8_t> good = f.serialize();
    std::vector<std::vector<uint8_t>> bad = {
        {},
        std::vector<uint8_t>(good.begin(), good.begin() + 100),
        std::vector<uint8_t>(good.begin(), good.end() - static_cast<ptrdiff_t>(good.size() / 2)),
        std::vector<uint8_t>(good.size(), 0xA5),
    };
    std::vector<uint8_t> version = good;
    version[4] ^= 1;
    bad.push_back(version);
    std::vector<uint8_t> bandIndex = good; // a time base out of range, in the run state past the snapshot
    writeLittle32(bandIndex.data() + 12 + readLittle32(good.data() + 8) + 4 * 9, 99);
    bad.push_back(bandIndex);
    for (const auto& state : bad) {
        EXPECT_FALSE(f.api.unserialize(state.data(), state.size()));
        EXPECT_TRUE(f.logged(RETRO_LOG_ERROR, "save state refused"));
        EXPECT_TRUE(f.serialize() == good) << "a refused state changed the machine";
    }
}

TEST(LibretroCore, KeyboardTypesByCharacterAndByPosition) {
    {
        START_CORE(f);
        ASSERT_TRUE(f.load(""));
        f.run(60);
        typeByCharacter(f, "m 5000 41\r");
        EXPECT_TRUE(runUntilRam(f, 0x5000, {0x41}, 20));
    }
    {
        START_CORE(f);
        f.options["korvex_keyboard"] = "position";
        ASSERT_TRUE(f.load(""));
        f.run(60);
        // On a French keyboard M is where a US keyboard has ';'; the digits are in their places.
        for (const unsigned code : {RETROK_SEMICOLON, RETROK_SPACE, RETROK_5, RETROK_0, RETROK_0, RETROK_0,
                                    RETROK_SPACE, RETROK_4, RETROK_2, RETROK_RETURN})
            typeKey(f, code, 0);
        EXPECT_TRUE(runUntilRam(f, 0x5000, {0x42}, 20));
    }
}

// A program that copies the joystick ports into RAM: IN A,(07h); LD (5100h),A; IN A,(08h);
// LD (5101h),A; JR back.
void runJoystickProbe(Frontend& f) {
    const uint8_t program[] = {0xDB, 0x07, 0x32, 0x00, 0x51, 0xDB, 0x08, 0x32, 0x01, 0x51, 0x18, 0xF4};
    f.run(60);
    std::copy(std::begin(program), std::end(program), f.ram() + 0x1000);
    typeByCharacter(f, "g 5000\r");
    f.run(2);
}

class LibretroPads : public ::testing::TestWithParam<bool> {};

// With the pads read button by button, and in one mask per pad where the front end offers it.
TEST_P(LibretroPads, AreTheTwoJoysticksAndOtherButtonsDoNothing) {
    START_CORE(f);
    f.padMasks = GetParam();
    ASSERT_TRUE(f.load(""));
    runJoystickProbe(f);
    ASSERT_EQ(f.peek(0x5100), 0xFF);
    ASSERT_EQ(f.peek(0x5101), 0xFF);
    // Up, right, down, left, button 1, button 2: bits 0 to 5, active low.
    const unsigned buttons[] = {RETRO_DEVICE_ID_JOYPAD_UP,   RETRO_DEVICE_ID_JOYPAD_RIGHT,
                                RETRO_DEVICE_ID_JOYPAD_DOWN, RETRO_DEVICE_ID_JOYPAD_LEFT,
                                RETRO_DEVICE_ID_JOYPAD_B,    RETRO_DEVICE_ID_JOYPAD_A};
    for (unsigned port = 0; port < 2; ++port) {
        for (unsigned bit = 0; bit < 6; ++bit) {
            f.pads[port][buttons[bit]] = true;
            f.run(2);
            EXPECT_EQ(f.peek(static_cast<uint16_t>(0x5100 + port)), static_cast<uint8_t>(~(1u << bit)))
                << "port " << port << " bit " << bit;
            EXPECT_EQ(f.peek(static_cast<uint16_t>(0x5101 - port)), 0xFF);
            f.pads[port][buttons[bit]] = false;
            f.run(2);
        }
    }
    // Every other button at once, on both pads: the joysticks stay still and the program runs on.
    for (auto& pad : f.pads)
        for (const unsigned id :
             {RETRO_DEVICE_ID_JOYPAD_START, RETRO_DEVICE_ID_JOYPAD_SELECT, RETRO_DEVICE_ID_JOYPAD_X,
              RETRO_DEVICE_ID_JOYPAD_Y, RETRO_DEVICE_ID_JOYPAD_L, RETRO_DEVICE_ID_JOYPAD_R,
              RETRO_DEVICE_ID_JOYPAD_L2, RETRO_DEVICE_ID_JOYPAD_R2})
            pad[id] = true;
    f.run(10);
    EXPECT_EQ(f.peek(0x5100), 0xFF);
    EXPECT_EQ(f.peek(0x5101), 0xFF);
    f.pads[1][RETRO_DEVICE_ID_JOYPAD_UP] = true;
    f.run(2);
    EXPECT_EQ(f.peek(0x5101), 0xFE);
    // A state taken with the stick pushed, restored with it let go: the stick follows the pad.
    const std::vector<uint8_t> pushed = f.serialize();
    f.pads = {};
    f.run(2);
    ASSERT_TRUE(f.api.unserialize(pushed.data(), pushed.size()));
    f.run(2);
    EXPECT_EQ(f.peek(0x5101), 0xFF);
}

INSTANTIATE_TEST_SUITE_P(ButtonsOrMasks, LibretroPads, ::testing::Bool());

struct ContentCase {
    const char* file;
    uint16_t address;
    std::vector<uint8_t> bytes; // in RAM once the content did its work
    int frames;
};

class LibretroContent : public ::testing::TestWithParam<ContentCase> {};

TEST_P(LibretroContent, EachKindLoads) {
    ASSERT_TRUE(Fixtures::get().ok);
    const ContentCase c = GetParam();
    START_CORE(f);
    ASSERT_TRUE(f.load(Fixtures::get().file(c.file)));
    EXPECT_TRUE(runUntilRam(f, c.address, c.bytes, c.frames));
}

INSTANTIATE_TEST_SUITE_P(Kinds, LibretroContent,
                         ::testing::Values(ContentCase{"tape1.k7", 0x5000, {0xDE, 0xAD, 0xBE, 0xEF}, 400},
                                           ContentCase{"tape1.wav", 0x5000, {0xDE, 0xAD, 0xBE, 0xEF}, 3000},
                                           ContentCase{"state.vud", 0x5000, {0x12, 0x34}, 1},
                                           ContentCase{"listing.bas", 0x5000, {0x77, 0x88}, 600},
                                           ContentCase{"games.m3u", 0x5000, {0xDE, 0xAD, 0xBE, 0xEF}, 400}));

TEST(LibretroCore, AResetRestoresASnapshotAgainAndLoadsATapeAgain) {
    ASSERT_TRUE(Fixtures::get().ok);
    for (const char* content : {"state.vud", "tape1.k7"}) {
        SCOPED_TRACE(content);
        START_CORE(f);
        ASSERT_TRUE(f.load(Fixtures::get().file(content)));
        ASSERT_TRUE(runUntilRam(f, 0x5000,
                                {std::string(content) == "state.vud" ? uint8_t{0x12} : uint8_t{0xDE}}, 400));
        f.ram()[0x1000] = 0;
        f.api.reset();
        EXPECT_TRUE(runUntilRam(f, 0x5000,
                                {std::string(content) == "state.vud" ? uint8_t{0x12} : uint8_t{0xDE}}, 400));
    }
}

TEST(LibretroCore, AnSdImageGoesInTheSlot) {
    ASSERT_TRUE(Fixtures::get().ok);
    START_CORE(f);
    ASSERT_TRUE(f.load(Fixtures::get().file("card.sd")));
    f.run(10);
    EXPECT_TRUE(f.logged(RETRO_LOG_INFO, "in the slot"));
}

TEST(LibretroCore, TheAutomaticLoadCanBeTurnedOff) {
    ASSERT_TRUE(Fixtures::get().ok);
    START_CORE(f);
    f.options["korvex_autoload"] = "disabled";
    ASSERT_TRUE(f.load(Fixtures::get().file("tape1.k7")));
    EXPECT_FALSE(runUntilRam(f, 0x5000, {0xDE, 0xAD}, 300));
}

TEST(LibretroCore, APlaylistsTapesAreSwappedThroughDiskControl) {
    ASSERT_TRUE(Fixtures::get().ok);
    START_CORE(f);
    ASSERT_TRUE(f.load(Fixtures::get().file("games.m3u")));
    const size_t size = f.api.serializeSize();
    ASSERT_TRUE(runUntilRam(f, 0x5000, {0xDE, 0xAD, 0xBE, 0xEF}, 400));
    EXPECT_EQ(f.disk.get_num_images(), 2u);
    char label[64] = {};
    EXPECT_TRUE(f.disk.get_image_label(1, label, sizeof label));
    EXPECT_STREQ(label, "tape2.k7");
    EXPECT_FALSE(f.disk.set_image_index(1)); // the deck takes a tape only while open
    ASSERT_TRUE(f.disk.set_eject_state(true));
    EXPECT_TRUE(f.disk.get_eject_state());
    ASSERT_TRUE(f.disk.set_image_index(1));
    ASSERT_TRUE(f.disk.set_eject_state(false));
    EXPECT_EQ(f.disk.get_image_index(), 1u);
    const std::vector<uint8_t> state = f.serialize();
    typeByCharacter(f, "l\r");
    EXPECT_TRUE(runUntilRam(f, 0x6000, {0xCA, 0xFE}, 400));
    EXPECT_EQ(f.api.serializeSize(), size);
    // A state taken with the second tape in the deck brings it back.
    ASSERT_TRUE(f.disk.set_eject_state(true));
    ASSERT_TRUE(f.disk.set_image_index(0));
    ASSERT_TRUE(f.disk.set_eject_state(false));
    ASSERT_TRUE(f.api.unserialize(state.data(), state.size()));
    EXPECT_EQ(f.disk.get_image_index(), 1u);
}

struct BadContent {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason; // part of the logged line
};

class LibretroBadContent : public ::testing::TestWithParam<BadContent> {};

TEST_P(LibretroBadContent, IsRefusedWithALoggedReason) {
    ASSERT_TRUE(Fixtures::get().ok);
    const BadContent c = GetParam();
    TempDir dir;
    const std::string path = dir.file(c.name);
    if (std::string(c.name) == "folder.k7")
        std::filesystem::create_directory(path);
    else if (std::string(c.name) != "missing.k7")
        writeBytes(path, c.bytes);
    START_CORE(f);
    EXPECT_FALSE(f.load(path));
    EXPECT_TRUE(f.logged(RETRO_LOG_ERROR, c.reason)) << (f.log.empty() ? "" : f.log.back().text);
    f.unload();
    // Nothing of it is left: the next content loads and runs.
    ASSERT_TRUE(f.load(Fixtures::get().file("tape1.k7")));
    EXPECT_TRUE(runUntilRam(f, 0x5000, {0xDE, 0xAD, 0xBE, 0xEF}, 400));
}

std::vector<uint8_t> textBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

INSTANTIATE_TEST_SUITE_P(
    Files, LibretroBadContent,
    ::testing::Values(BadContent{"short.vud", std::vector<uint8_t>(1000, 1), "snapshot refused"},
                      BadContent{"garbage.vud", std::vector<uint8_t>(66349 + 10, 0xFF), "snapshot refused"},
                      BadContent{"empty.bas", {}, "listing refused"},
                      BadContent{"game.xyz", {1, 2, 3}, "not a kind this core loads"},
                      BadContent{"missing.k7", {}, "content refused"},
                      BadContent{"folder.k7", {}, "content refused"},
                      BadContent{"empty.m3u", textBytes("# nothing\n"), "names no tape"},
                      BadContent{"other.m3u", textBytes("tape1.k7\nstate.vud\n"), "names no tape"},
                      BadContent{"binary.m3u", {'a', 0, 'b', '.', 'k', '7'}, "is not text"}));

TEST(LibretroCore, TheGeometryFollowsThe80ColumnMode) {
    ASSERT_TRUE(Fixtures::get().ok);
    // The snapshot with the EF9345's TGS register (after R0-R7) set to the 80-column mode.
    std::vector<uint8_t> wide = readBytes(Fixtures::get().file("state.vud"));
    ASSERT_GT(wide.size(), 65591u + 8);
    wide[65591 + 8] = 0xC0;
    TempDir dir;
    writeBytes(dir.file("wide.vud"), wide);
    START_CORE(f);
    ASSERT_TRUE(f.load(Fixtures::get().file("state.vud")));
    f.run(2);
    EXPECT_EQ(f.width, 336u);
    const std::vector<uint8_t> narrow = f.serialize();
    f.unload();
    ASSERT_TRUE(f.load(dir.file("wide.vud")));
    f.run(2);
    EXPECT_EQ(f.width, 504u);
    EXPECT_EQ(f.height, 270u);
    EXPECT_GE(f.geometryChanges, 1u);
    retro_system_av_info av{};
    f.api.getAvInfo(&av);
    EXPECT_EQ(av.geometry.base_width, 504u);
    const unsigned changes = f.geometryChanges;
    ASSERT_TRUE(f.api.unserialize(narrow.data(), narrow.size()));
    f.run(2);
    EXPECT_EQ(f.width, 336u);
    EXPECT_GT(f.geometryChanges, changes);
}

TEST(LibretroCore, MemoryMapShowsRamAndVideoRamAndFollowsTheRamOption) {
    START_CORE(f);
    ASSERT_TRUE(f.load(""));
    auto find = [&](uint64_t flag) -> const retro_memory_descriptor* {
        for (const auto& d : f.memoryMap)
            if (d.flags & flag) return &d;
        return nullptr;
    };
    const retro_memory_descriptor* ram = find(RETRO_MEMDESC_SYSTEM_RAM);
    const retro_memory_descriptor* video = find(RETRO_MEMDESC_VIDEO_RAM);
    ASSERT_NE(ram, nullptr);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(ram->start, 0x4000u);
    EXPECT_EQ(ram->len, 0x4000u);
    EXPECT_EQ(ram->ptr, f.ram());
    EXPECT_EQ(video->start, 0x10000u);
    EXPECT_EQ(video->len, 0x4000u);
    EXPECT_EQ(f.api.memorySize(RETRO_MEMORY_VIDEO_RAM), 0x4000u);
    f.changeOption("korvex_ram", "48");
    f.run();
    EXPECT_EQ(f.api.memorySize(RETRO_MEMORY_SYSTEM_RAM), 0xC000u);
    ram = find(RETRO_MEMDESC_SYSTEM_RAM);
    ASSERT_NE(ram, nullptr);
    EXPECT_EQ(ram->len, 0xC000u);
}

} // namespace
} // namespace korvex::testing
