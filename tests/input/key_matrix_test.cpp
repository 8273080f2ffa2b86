// The key matrix and the joysticks as records of their own.
#include <gtest/gtest.h>

#include "chips/joysticks.h"
#include "chips/key_matrix.h"

namespace korvex {
namespace {

TEST(KeyMatrixTest, KeysShareTheirRowAndLeaveTheOthersAlone) {
    KeyMatrix matrix;
    for (int row = 0; row < keyMatrixRows; ++row) EXPECT_EQ(keyMatrixRow(matrix, row), 0xFF) << row;
    keyMatrixSet(matrix, 2, 0, true);
    keyMatrixSet(matrix, 2, 7, true);
    keyMatrixSet(matrix, 2, 7, true); // a second press is the same press
    EXPECT_EQ(keyMatrixRow(matrix, 2), 0x7E);
    EXPECT_TRUE(keyMatrixDown(matrix, 2, 7));
    keyMatrixSet(matrix, 2, 7, false);
    EXPECT_EQ(keyMatrixRow(matrix, 2), 0xFE);
    EXPECT_FALSE(keyMatrixDown(matrix, 2, 7));
    keyMatrixSet(matrix, 7, 3, true);
    EXPECT_EQ(keyMatrixRow(matrix, 7), 0xF7);
    for (int row : {0, 1, 3, 4, 5, 6}) EXPECT_EQ(keyMatrixRow(matrix, row), 0xFF) << row;

    keyMatrixRelease(matrix);
    EXPECT_EQ(matrix.rows, KeyMatrix{}.rows);
}

TEST(KeyMatrixTest, PlacesOutsideTheMatrixChangeAndReadNothing) {
    KeyMatrix matrix;
    keyMatrixSet(matrix, 4, 4, true);
    const KeyMatrix before = matrix;
    const std::pair<int, int> outside[] = {{-1, 0}, {8, 0}, {1000, 1}, {0, -1}, {0, 8}, {3, 31}};
    for (const auto& [row, bit] : outside) {
        keyMatrixSet(matrix, row, bit, true);
        EXPECT_FALSE(keyMatrixDown(matrix, row, bit)) << row << "," << bit;
    }
    EXPECT_EQ(matrix.rows, before.rows);
    for (int row : {-1, 8, 255}) EXPECT_EQ(keyMatrixRow(matrix, row), 0xFF) << row;
}

TEST(JoysticksTest, EachHoldsItsOwnBitsAndAnOtherNumberNothing) {
    Joysticks joysticks;
    joysticksSet(joysticks, 0, joystickNorth | joystickButton1, true);
    joysticksSet(joysticks, 1, joystickWest, true);
    EXPECT_EQ(joysticksByte(joysticks, 0), 0xEE);
    EXPECT_EQ(joysticksByte(joysticks, 1), 0xF7);
    joysticksSet(joysticks, 0, joystickNorth, false);
    EXPECT_EQ(joysticksByte(joysticks, 0), 0xEF);

    const Joysticks before = joysticks;
    for (int joystick : {-1, 2, 1000}) {
        joysticksSet(joysticks, joystick, 0xFF, true);
        EXPECT_EQ(joysticksByte(joysticks, joystick), 0xFF) << joystick;
    }
    EXPECT_EQ(joysticks.bytes, before.bytes);

    joysticksRelease(joysticks);
    EXPECT_EQ(joysticks.bytes, Joysticks{}.bytes);
}

} // namespace
} // namespace korvex
