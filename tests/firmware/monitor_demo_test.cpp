// The start-up and demonstration screens against their golden pictures.
#include <gtest/gtest.h>

#include "firmware/monitor_fixture.h"
#include "video/golden.h"

namespace korvex::test {
namespace {

TEST(MonitorBoot, ScreenMatchesItsGoldenPicture) {
    TestFolder folder;
    MonitorMachine vg(folder.path);
    ASSERT_TRUE(vg.prompt(100));
    vg.frames(1);
    std::string message;
    EXPECT_TRUE(matchesGolden(vg->renderer.screen, vg->renderer.config.pixelRepeat, "monitor_boot", message))
        << message;
}

TEST(MonitorDemo, ScreenMatchesItsGoldenPictureAndAKeyLeavesIt) {
    TestFolder folder;
    MonitorMachine vg(folder.path);
    ASSERT_TRUE(vg.prompt(100));
    ASSERT_TRUE(vg.type("demo\r"));
    for (int i = 0; i < 100 && !vg.shows("Press a key"); ++i) vg.frames(1);
    ASSERT_TRUE(vg.shows("Press a key to return to the monitor.")) << vg.screen();
    // Both phases of the flashing text: shown, then hidden.
    for (const auto& [phase, golden] :
         {std::pair{false, "monitor_demo"}, std::pair{true, "monitor_demo_flash"}}) {
        while (vg->renderer.flashPhase != phase) vg.frames(1);
        vg.frames(1);
        std::string message;
        EXPECT_TRUE(matchesGolden(vg->renderer.screen, vg->renderer.config.pixelRepeat, golden, message))
            << message;
    }

    setKey(*vg, findKey("ESPACE"), true);
    vg.frames(3);
    setKey(*vg, findKey("ESPACE"), false);
    ASSERT_TRUE(vg.prompt(50));
    EXPECT_EQ(vg.lines()[1], ">");
    EXPECT_FALSE(vg.shows("DEMO"));
}

} // namespace
} // namespace korvex::test
