// What the tape unit dialog shows, and its wind buttons, on a tape mounted from a file.
#include <gtest/gtest.h>

#include "chips/tape.h"
#include "frontend/messages.h"
#include "frontend/tape_unit_rules.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

using testing::TempDir;
using testing::writeBytes;

class TapeUnitRules : public ::testing::Test {
  protected:
    // A tape of `length` bytes holding one file header at offset 600.
    void mount(int32_t length) {
        std::vector<uint8_t> bytes(static_cast<size_t>(length), 0x55);
        const size_t at = 600;
        if (bytes.size() > at + 42) {
            std::fill_n(bytes.begin() + at, 10, 0xD3);
            bytes[at + 10] = 0x4D;
            const char name[] = "prog";
            std::copy(name, name + 4, bytes.begin() + at + 11);
            std::fill(bytes.begin() + at + 15, bytes.begin() + at + 18, 0);
            bytes[at + 32] = bytes[at + 41] = 0xD6;
        }
        writeBytes(path, bytes);
        ASSERT_TRUE(mountTape(tape, path, host));
    }
    TempDir folder;
    std::string path = folder.file("game.k7");
    QuietHost host;
    TapeState tape;
};

TEST_F(TapeUnitRules, WindButtonsOnAThousandByteTape) {
    mount(1000);
    tape.position = 800;
    seekTape(tape, tapeWindTarget(tape, TapeWind::forward), host);
    EXPECT_EQ(tape.position, 1000);
    EXPECT_EQ(tapeUnitView(tape, Language::english).counter, "0001");
    seekTape(tape, tapeWindTarget(tape, TapeWind::back), host);
    EXPECT_EQ(tape.position, 488);
    EXPECT_EQ(tapeUnitView(tape, Language::english).counter, "0000");
    seekTape(tape, tapeWindTarget(tape, TapeWind::back), host);
    EXPECT_EQ(tape.position, 0);
    seekTape(tape, tapeWindTarget(tape, TapeWind::toEnd), host);
    EXPECT_EQ(tape.position, 1000);
    seekTape(tape, tapeWindTarget(tape, TapeWind::toStart), host);
    EXPECT_EQ(tape.position, 0);
    // A read past the end leaves the position at length + 1; "<<" still lands on the tape.
    tape.position = 1001;
    EXPECT_EQ(tapeWindTarget(tape, TapeWind::back), 489);
}

TEST(TapeUnitWind, RecordingWindsBySeconds) {
    TapeState recording;
    recording.loaded = true;
    recording.medium = TapeMedium::signal;
    recording.sampleRate = 8000;
    recording.length = 40000;
    recording.position = 10000;
    EXPECT_EQ(tapeWindTarget(recording, TapeWind::forward), 18000);
    EXPECT_EQ(tapeWindTarget(recording, TapeWind::back), 2000);
    EXPECT_EQ(tapeWindTarget(recording, TapeWind::toEnd), 40000);
    EXPECT_EQ(tapeUnitView(recording, Language::english).counter, "0001");
    EXPECT_TRUE(listTapeDirectory(recording).empty());
}

TEST_F(TapeUnitRules, MountedTapeShowsItsNameDirectoryAndBoxes) {
    mount(2000);
    tape.writeProtected = false;
    tape.position = 1536;
    const TapeUnitView view = tapeUnitView(tape, Language::french);
    EXPECT_EQ(view.counter, "0003");
    EXPECT_EQ(view.fileName, "game.k7");
    EXPECT_EQ(listTapeDirectory(tape), std::vector<std::string>{"0001 : prog\t4d"}); // 600 / 500
    EXPECT_TRUE(view.writeEnabled);
    EXPECT_FALSE(view.actualSpeed);
}

TEST_F(TapeUnitRules, EjectedDeckShowsTheEmptyState) {
    mount(2000);
    tape.writeProtected = false;
    tape.actualSpeed = true;
    tape.position = 1536;
    ASSERT_TRUE(unloadTape(tape, host));
    for (const Language language : {Language::french, Language::english}) {
        const TapeUnitView view = tapeUnitView(tape, language);
        EXPECT_EQ(view.fileName, messageText(21, language));
        EXPECT_EQ(view.counter, "0000");
        EXPECT_TRUE(listTapeDirectory(tape).empty());
        EXPECT_FALSE(view.writeEnabled);
        EXPECT_FALSE(view.actualSpeed);
    }
    EXPECT_EQ(tapeUnitView(tape, Language::english).fileName, "Tape unit is empty");
}

} // namespace
} // namespace korvex
