// The start-up and demonstration screens against their golden pictures.
#include <gtest/gtest.h>

#include <set>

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
        while (vg->renderer.characterPhase != phase) vg.frames(1);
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

// Every way out of the demonstration ends on a clean screen: keys without a character leave it
// too, and DELTA or Escape clear it, as text written over its double-size cells is garbled.
TEST(MonitorDemo, EveryWayOutEndsOnACleanScreen) {
    struct Way {
        const char* key; // nullptr: Escape
        const char* firstLine;
    };
    const Way ways[] = {
        {"HAUT", ">"}, {"MAJ GAUCHE", ">"}, {"CTRL", ">"}, {"DELTA", "Break"}, {nullptr, ">"}};
    TestFolder folder;
    MonitorMachine vg(folder.path);
    ASSERT_TRUE(vg.prompt(100));
    vg.frames(1);
    // Colours of the cells at the start of a bulk row; the banner there is in the text colours.
    const auto colours = [&](int row, int columns) {
        std::set<uint32_t> seen;
        const ScreenBuffer& screen = vg->renderer.screen;
        for (int y = (row + 1) * screen.cellHeight; y < (row + 2) * screen.cellHeight; ++y)
            for (int x = screen.cellWidth; x < (columns + 1) * screen.cellWidth; ++x)
                seen.insert(screen.pixels[static_cast<size_t>(y * screen.width + x)]);
        return seen;
    };
    const std::set<uint32_t> text = colours(1, 5);
    for (const Way& way : ways) {
        const std::string name = way.key ? way.key : "Escape";
        ASSERT_TRUE(vg.type("demo\r")) << name;
        for (int i = 0; i < 100 && !vg.shows("Press a key"); ++i) vg.frames(1);
        ASSERT_TRUE(vg.shows("Press a key")) << name;
        vg.frames(5);
        if (way.key) {
            setKey(*vg, findKey(way.key), true);
            vg.frames(3);
            setKey(*vg, findKey(way.key), false);
        } else {
            vg->programReset();
        }
        ASSERT_TRUE(vg.prompt(50)) << name << "\n" << vg.screen();
        EXPECT_FALSE(vg.shows("Press a key")) << name << "\n" << vg.screen();
        EXPECT_FALSE(vg.shows("DEMO")) << name;
        EXPECT_EQ(vg.lines()[1], way.firstLine) << name << "\n" << vg.screen();
        vg.frames(1);
        for (uint32_t colour : colours(1, 2)) // left of the cursor
            EXPECT_TRUE(text.count(colour))
                << name << " draws its first line in colour " << std::hex << colour;
    }
    // A typed key leaves the demonstration without typing the key after it.
    ASSERT_TRUE(vg.type("demo\rxhelp\r"));
    ASSERT_TRUE(vg.prompt(200)) << vg.screen();
    EXPECT_TRUE(vg.shows("HELP              this list")) << vg.screen();
}

} // namespace
} // namespace korvex::test
