// Reading and writing SD-card sectors: the monitor drives the card's SPI protocol bit by bit.
#include <gtest/gtest.h>

#include "firmware/monitor_fixture.h"

namespace korvex::test {
namespace {

// These tests type the monitor's sector commands on an emulated machine and compare its memory,
// its answers and the card's image file. A test waits for the prompt, mounts an image if it needs
// one, then runs commands that each end at a new prompt. Sectors 0 to 5 come from the card itself,
// so sector n from 6 up is found at byte (n - 6) * 512 of the image. The folder is declared first
// because the image path and the machine are built from it, and it is destroyed last.
class MonitorSd : public ::testing::Test {
  protected:
    TestFolder folder;
    std::filesystem::path image = folder.path / "card.sd";
    MonitorMachine vg{folder.path};
};

TEST_F(MonitorSd, SectorWrittenReadsBackAndReachesTheImageFile) {
    std::vector<uint8_t> original(4096);
    // Mixing in the high part of the index makes neighbouring sectors differ: byte 0 is 0x00 but
    // byte 512 is 0x02, so a write to the wrong sector shows.
    for (size_t i = 0; i < original.size(); ++i) original[i] = static_cast<uint8_t>(i ^ (i >> 8));
    writeFile(image, original);
    ASSERT_TRUE(vg.prompt(100));
    vg.mountSd(image);

    std::vector<uint8_t> block(512);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(0xA5 ^ (i * 3));
    vg.poke(0x5000, block);
    // Sector 7 is the second sector of the image file (the card's first six are its own header).
    ASSERT_TRUE(vg.command("w 7 5000", 400)) << vg.screen();
    EXPECT_EQ(vg.answer(), "Wrote sector 0007") << vg.screen();
    ASSERT_TRUE(vg.command("r 7 6000", 400));
    EXPECT_EQ(vg.answer(), "Read sector 0007") << vg.screen();
    EXPECT_EQ(vg.peek(0x6000, 512), block);
    EXPECT_EQ(vg.peek(0x6200, 1), std::vector<uint8_t>{0}) << "exactly one sector";

    EXPECT_EQ(readFile(image), original) << "the file changes only when written back";
    ASSERT_TRUE(flushSdImage(vg->sd));
    std::vector<uint8_t> expected = original;
    // Sector 7 lands at (7 - 6) * 512 = 512; the bytes on both sides must stay as they were.
    std::copy(block.begin(), block.end(), expected.begin() + 512);
    EXPECT_EQ(readFile(image), expected);
}

TEST_F(MonitorSd, ReadsTheCardsOwnBootSector) {
    writeFile(image, std::vector<uint8_t>(1024, 0x11));
    ASSERT_TRUE(vg.prompt(100));
    vg.mountSd(image);
    ASSERT_TRUE(vg.command("r 0 5000", 400));
    const std::string boot = "SECTEUR BOOT";
    EXPECT_EQ(vg.peek(0x5000, boot.size()), std::vector<uint8_t>(boot.begin(), boot.end()));
    // 0x51FE is 0x5000 + 510, the last two bytes of the sector, where a boot sector carries its
    // signature.
    EXPECT_EQ(vg.peek(0x51FE, 2), (std::vector<uint8_t>{0x55, 0xAA}));
    ASSERT_TRUE(vg.command("r 6 5000", 400));
    EXPECT_EQ(vg.peek(0x5000, 512), std::vector<uint8_t>(512, 0x11));
}

// DELTA in the middle of a sector leaves the card sending; the next command flushes the rest of
// the transfer and starts the card again.
TEST_F(MonitorSd, ACardLeftMidTransferIsRecovered) {
    writeFile(image, std::vector<uint8_t>(1024, 0x3C));
    ASSERT_TRUE(vg.prompt(100));
    vg.mountSd(image);
    ASSERT_TRUE(vg.type("r 6 5000\r"));
    // The machine advances by the smallest slice because a longer one could step over the window
    // in which the transfer is under way.
    for (int i = 0; i < 4000000 && !(vg->sd.responseCountdown > 100 && vg->sd.responseCountdown < 400); ++i)
        vg->runSlice(1);
    ASSERT_GT(vg->sd.responseCountdown, 100);
    setKey(*vg, findKey("DELTA"), true);
    setKey(*vg, findKey("DELTA"), false);
    ASSERT_TRUE(vg.prompt(50));
    EXPECT_TRUE(vg.shows("Break"));
    // The target differs from the interrupted read's 0x5000, so bytes left by that read cannot
    // satisfy the check.
    ASSERT_TRUE(vg.command("r 7 6000", 400));
    EXPECT_EQ(vg.answer(), "Read sector 0007") << vg.screen();
    EXPECT_EQ(vg.peek(0x6000, 512), std::vector<uint8_t>(512, 0x3C));
}

TEST_F(MonitorSd, FailuresAreReportedAndLeaveMemoryAlone) {
    ASSERT_TRUE(vg.prompt(100));
    vg.poke(0x5000, {0x77});
    ASSERT_TRUE(vg.command("r 0 5000", 400)) << vg.screen();
    EXPECT_EQ(vg.answer(), "SD card error") << "no card";
    EXPECT_EQ(vg.peek(0x5000, 1), std::vector<uint8_t>{0x77});
    // There is still no card, yet the answer is the address error: the range is checked before the
    // card is tried.
    ASSERT_TRUE(vg.command("r 0 4900"));
    EXPECT_EQ(vg.answer(), "Address error") << "over the monitor's stack";
    // 0xFFF0 + 512 is 0x101F0, beyond 16 bits.
    ASSERT_TRUE(vg.command("w 0 fff0"));
    EXPECT_EQ(vg.answer(), "Address error") << "past 0xFFFF";
    ASSERT_TRUE(vg.command("r 0"));
    EXPECT_EQ(vg.answer(), "Syntax error");
}

} // namespace
} // namespace korvex::test
