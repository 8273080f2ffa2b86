#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "driver/driver.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

using korvex::testing::readBytes;
using korvex::testing::TempDir;
using korvex::testing::writeBytes;

std::vector<uint8_t> fileOf(const KeyMap& keyMap) {
    const auto bytes = keyMapBytes(keyMap);
    return {bytes.begin(), bytes.end()};
}

KeyMap customMap() {
    KeyMap keyMap;
    keyMap.codes[0] = 0x11D;  // right Ctrl
    keyMap.codes[22] = 0x01E; // A and Q swapped
    keyMap.codes[35] = 0x010;
    keyMap.codes[74] = 0x1FF;
    return keyMap;
}

class KeyMapFileTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::string path = dir.file("korvex.key");
};

TEST_F(KeyMapFileTest, SavedMapIsThreeHundredLittleEndianBytesAndReadsBack) {
    ASSERT_TRUE(saveKeyMap(customMap(), path));
    const auto bytes = readBytes(path);
    ASSERT_EQ(bytes.size(), 300u);
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4)),
              (std::vector<uint8_t>{0x1D, 0x01, 0, 0}));
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + 88, bytes.begin() + 92)),
              (std::vector<uint8_t>{0x1E, 0, 0, 0}));

    KeyMap loaded;
    KeyMatrix matrix;
    Joysticks joysticks;
    matrix.rows.fill(0x00);
    joysticks.bytes.fill(0x00);
    EXPECT_EQ(loadKeyMap(loaded, matrix, joysticks, path), KeyMapLoad::loaded);
    EXPECT_EQ(loaded, customMap());
    EXPECT_EQ(matrix.rows[0], 0xFF); // loading releases every input
    EXPECT_EQ(matrix.rows[7], 0xFF);
    EXPECT_EQ(joysticks.bytes[0], 0xFF);
    EXPECT_EQ(joysticks.bytes[1], 0xFF);
}

TEST_F(KeyMapFileTest, LoadingStartsFromTheDefaultsEachTime) {
    KeyMap keyMap = customMap();
    KeyMatrix matrix;
    Joysticks joysticks;
    EXPECT_EQ(loadKeyMap(keyMap, matrix, joysticks, path), KeyMapLoad::missing);
    EXPECT_EQ(keyMap, KeyMap{});
}

TEST_F(KeyMapFileTest, LongerFileUsesTheFirstThreeHundredBytes) {
    auto bytes = fileOf(customMap());
    bytes.resize(400, 0xEE);
    writeBytes(path, bytes);
    KeyMap keyMap;
    EXPECT_EQ(readKeyMapFile(path, keyMap), KeyMapLoad::loaded);
    EXPECT_EQ(keyMap, customMap());
}

TEST_F(KeyMapFileTest, FileRepeatingACodeIsAccepted) {
    KeyMap twice;
    twice.codes[59] = twice.codes[22];
    writeBytes(path, fileOf(twice));
    KeyMap keyMap;
    EXPECT_EQ(readKeyMapFile(path, keyMap), KeyMapLoad::loaded);
    EXPECT_EQ(keyMap, twice);
}

struct BadFile {
    const char* what;
    std::vector<uint8_t> bytes;
    KeyMapLoad expected;
};

std::vector<BadFile> badFiles() {
    auto valid = fileOf(customMap());
    auto truncated = [&](size_t size) { return std::vector<uint8_t>(valid.begin(), valid.begin() + size); };
    auto withEntry = [&](int key, uint32_t value) {
        auto bytes = valid;
        for (int b = 0; b < 4; ++b) bytes[4 * key + b] = static_cast<uint8_t>(value >> (8 * b));
        return bytes;
    };
    return {
        {"empty", {}, KeyMapLoad::tooShort},
        {"100 bytes", truncated(100), KeyMapLoad::tooShort},
        {"299 bytes", truncated(299), KeyMapLoad::tooShort},
        {"negative code", withEntry(40, 0xFFFFFFFF), KeyMapLoad::badCode},
        {"code above nine bits", withEntry(74, 0x200), KeyMapLoad::badCode},
        {"large code in the first entry", withEntry(0, 0x7FFFFFFF), KeyMapLoad::badCode},
    };
}

TEST_F(KeyMapFileTest, BadFilesAreRefusedAndChangeNothing) {
    for (const BadFile& bad : badFiles()) {
        SCOPED_TRACE(bad.what);
        writeBytes(path, bad.bytes);
        KeyMap keyMap = customMap();
        EXPECT_EQ(readKeyMapFile(path, keyMap), bad.expected);
        EXPECT_EQ(keyMap, customMap());
        EXPECT_NE(std::string(keyMapLoadText(bad.expected)), "");

        // Through a load the defaults stay in force, as with no file.
        KeyMatrix matrix;
        Joysticks joysticks;
        EXPECT_EQ(loadKeyMap(keyMap, matrix, joysticks, path), bad.expected);
        EXPECT_EQ(keyMap, KeyMap{});
        EXPECT_EQ(readBytes(path), bad.bytes); // the file itself is left alone
    }
}

TEST_F(KeyMapFileTest, FolderInPlaceOfTheFileIsUnreadable) {
    std::filesystem::create_directory(path);
    KeyMap keyMap = customMap();
    EXPECT_EQ(readKeyMapFile(path, keyMap), KeyMapLoad::unreadable);
    EXPECT_EQ(keyMap, customMap());
}

TEST_F(KeyMapFileTest, SavingTheDefaultsRemovesAnOlderFile) {
    ASSERT_TRUE(saveKeyMap(customMap(), path));
    EXPECT_TRUE(saveKeyMap(KeyMap{}, path));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(saveKeyMap(KeyMap{}, path)); // nothing to remove: fine
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(KeyMapFileTest, FailedSaveReportsAndKeepsTheOldFile) {
    const std::string blocked = dir.file("missing-folder/korvex.key");
    const WriteResult result = saveKeyMap(customMap(), blocked);
    EXPECT_FALSE(result);
    EXPECT_FALSE(result.error.empty());

    writeBytes(path, fileOf(customMap()));
    KeyMap other;
    other.codes[1] = 0x04F;
    // A target that is a folder cannot be replaced; the folder stays as it was.
    std::filesystem::create_directory(dir.file("folder.key"));
    EXPECT_FALSE(saveKeyMap(other, dir.file("folder.key")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.key")));
    EXPECT_EQ(readBytes(path), fileOf(customMap()));
}

TEST_F(KeyMapFileTest, RestoringDefaultsDeletesTheFile) {
    writeBytes(path, fileOf(customMap()));
    KeyMap keyMap = customMap();
    EXPECT_TRUE(restoreDefaultKeyMap(keyMap, path));
    EXPECT_EQ(keyMap, KeyMap{});
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(restoreDefaultKeyMap(keyMap, path)); // missing file: fine
    EXPECT_EQ(keyMap, KeyMap{});
}

TEST_F(KeyMapFileTest, RestoringDefaultsSaysWhenTheFileStays) {
    // A folder in the file's place cannot be removed: the defaults apply now, but the caller
    // must hear that the next hard reset will not keep them.
    const std::string blocked = dir.file("blocked.key");
    std::filesystem::create_directories(blocked + "/inside");
    KeyMap keyMap = customMap();
    EXPECT_FALSE(restoreDefaultKeyMap(keyMap, blocked));
    EXPECT_EQ(keyMap, KeyMap{});
    EXPECT_TRUE(std::filesystem::exists(blocked));
    // An empty folder could be removed, but it is not a key map: it stays too.
    const std::string empty = dir.file("empty.key");
    std::filesystem::create_directory(empty);
    keyMap = customMap();
    const WriteResult result = restoreDefaultKeyMap(keyMap, empty);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.reason, fileReason::notRegular);
    EXPECT_TRUE(std::filesystem::is_directory(empty));
}

TEST_F(KeyMapFileTest, HardResetReadsTheMachinesKeyMapFile) {
    QuietHost host;
    auto machine = std::make_unique<Machine>(host);
    Session session;
    session.keyMapPath = path;
    writeBytes(path, fileOf(customMap()));
    machine->keyMatrix.rows[3] = 0x00;
    hardResetWithFiles(*machine, session);
    EXPECT_EQ(machine->keyMap, customMap());
    EXPECT_EQ(machine->keyMatrix.rows[3], 0xFF);

    // Edits not saved are lost at the next hard reset.
    machine->keyMap.codes[5] = 0x100;
    hardResetWithFiles(*machine, session);
    EXPECT_EQ(machine->keyMap, customMap());
}

} // namespace
} // namespace korvex
