// The keys and joysticks held go into a save state at the bytes of their ports, where the states
// have always kept them, and come back from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libretro/core_state.h"
#include "machine/keyboard.h"

namespace korvex::libretro {
namespace {

std::vector<size_t> differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::vector<size_t> at;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) at.push_back(i);
    return at;
}

TEST(LibretroStateInputs, HeldKeysAndJoysticksSitAtTheBytesOfTheirPorts) {
    FrameDriver frames;
    frames.driver.loadFirmware({});
    frames.driver.hardReset();
    runFrame(frames);
    Machine& machine = frames.machine;
    const CoreExtras extras;
    const auto save = [&] {
        std::vector<uint8_t> state(stateSize(0));
        EXPECT_TRUE(saveState(frames, extras, state));
        return state;
    };
    const std::vector<uint8_t> released = save();
    setKey(machine, findKey("A"), true); // row 1, bit 7
    const std::vector<uint8_t> keyed = save();
    setKey(machine, findKey("NORD(0)"), true); // joystick 0, bit 0
    const std::vector<uint8_t> both = save();

    const std::vector<size_t> keyAt = differences(released, keyed);
    ASSERT_EQ(keyAt.size(), 1u);
    EXPECT_EQ(keyed[keyAt[0]], 0x7F);
    const std::vector<size_t> stickAt = differences(keyed, both);
    ASSERT_EQ(stickAt.size(), 1u);
    EXPECT_EQ(both[stickAt[0]], 0xFE);
    EXPECT_EQ(keyAt[0] - stickAt[0], size_t{0x81 - 0x07}); // both in the state's bytes of the 256 ports

    releaseAllInputs(machine.keyMatrix, machine.joysticks);
    CoreExtras restored;
    std::string error;
    ASSERT_TRUE(loadState(frames, restored, {}, both, error)) << error;
    EXPECT_EQ(machine.keyMatrix.rows[1], 0x7F);
    EXPECT_EQ(machine.joysticks.bytes[0], 0xFE);
    EXPECT_TRUE(save() == both);
}

} // namespace
} // namespace korvex::libretro
