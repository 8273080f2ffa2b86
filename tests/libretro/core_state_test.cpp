// Save states carry what the slices carry from one call to the next; a state with a carry-over no
// run leaves is refused and changes nothing (a huge one would hold the machine for hours).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libretro/core_state.h"

namespace korvex::libretro {
namespace {

std::vector<uint8_t> stateOf(FrameDriver& frames) {
    std::vector<uint8_t> state(stateSize(0));
    EXPECT_TRUE(saveState(frames, CoreExtras{}, state));
    return state;
}

// Where a field lies in the state: the bytes that differ between two states that differ in it.
size_t offsetOf(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t at = 0;
    while (at < a.size() && a[at] == b[at]) ++at;
    return at;
}

TEST(LibretroStateCarryOvers, OutOfRangeOnesAreRefusedAndChangeNothing) {
    FrameDriver frames;
    frames.driver.loadFirmware({});
    frames.driver.hardReset();
    for (int n = 0; n < 5; ++n) runFrame(frames);
    frames.driver.pump.overshoot = 3;
    frames.driver.silentCycles = 7;
    const std::vector<uint8_t> good = stateOf(frames);
    frames.driver.pump.overshoot = 4;
    const size_t overshootAt = offsetOf(good, stateOf(frames));
    frames.driver.pump.overshoot = 3;
    frames.driver.silentCycles = 8;
    const size_t silentAt = offsetOf(good, stateOf(frames));
    frames.driver.silentCycles = 7;
    ASSERT_LT(overshootAt, good.size());
    ASSERT_LT(silentAt, good.size());

    struct Case {
        const char* what;
        size_t at;
        int64_t value;
        size_t bytes;
    };
    const Case cases[] = {
        {"negative overshoot", overshootAt, -1, 4},
        {"overshoot no instruction leaves", overshootAt, 1 << 30, 4},
        {"negative typing silence", silentAt, -1, 8},
        {"a slice of typing silence", silentAt, 200, 8},
        {"hours of typing silence", silentAt, int64_t{1} << 60, 8},
    };
    const StateSources sources;
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        std::memcpy(bad.data() + c.at, &c.value, c.bytes); // little-endian, as the state is
        CoreExtras extras;
        std::string error;
        EXPECT_FALSE(loadState(frames, extras, sources, bad, error)) << c.what;
        EXPECT_EQ(error, "invalid run carry-over") << c.what;
        EXPECT_TRUE(stateOf(frames) == good) << c.what << ": a refused state changed the machine";
    }
    CoreExtras extras;
    std::string error;
    EXPECT_TRUE(loadState(frames, extras, sources, good, error)) << error;
}

} // namespace
} // namespace korvex::libretro
