#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "machine/keyboard.h"
#include "machine/machine.h"

namespace korvex {
namespace {

// Every input cell a key or joystick can touch.
constexpr uint8_t inputPorts[] = {0x07, 0x08, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87};

class KeyboardTest : public ::testing::Test {
  protected:
    QuietHost host;
    std::unique_ptr<Machine> machine = std::make_unique<Machine>(host);

    uint8_t port(uint8_t p) { return machine->portIn(p); }
    // Ports that differ from "nothing pressed", as port -> value.
    std::map<int, int> activeInputs() {
        std::map<int, int> active;
        for (uint8_t p : inputPorts)
            if (port(p) != 0xFF) active[p] = port(p);
        return active;
    }
};

TEST(KeyTableTest, HoldsTheSeventyFiveKeysWithTheirStatedProperties) {
    ASSERT_EQ(KeyTable.size(), 75u);
    std::set<std::string> names;
    std::set<int> matrixCodes;
    std::set<int> pcCodes;
    for (int n = 0; n < keyCount; ++n) {
        const KeyTableEntry& key = KeyTable[n];
        SCOPED_TRACE(n);
        EXPECT_TRUE(names.insert(key.name).second) << "duplicate name " << key.name;
        EXPECT_LE(key.defaultPcKey, pcKeyCodeMask);
        if (key.defaultPcKey != 0) {
            EXPECT_TRUE(pcCodes.insert(key.defaultPcKey).second);
        }
        if (n == deltaKey) {
            EXPECT_EQ(key.matrixCode, 0xFF);
        } else if (n < firstJoystickKey) {
            EXPECT_LE(key.matrixCode >> 4, 7);
            EXPECT_LE(key.matrixCode & 0x0F, 7);
            // Only the two shift keys share a matrix position.
            if (n != 60) {
                EXPECT_TRUE(matrixCodes.insert(key.matrixCode).second);
            }
        } else {
            EXPECT_EQ(key.matrixCode, 0x80 + (n - firstJoystickKey));
        }
    }
    EXPECT_EQ(matrixCodes.size(), 61u); // 62 matrix keys, two of them on one position
    EXPECT_EQ(KeyTable[58].matrixCode, KeyTable[60].matrixCode);
    EXPECT_EQ(KeyTable[68].defaultPcKey, 0);
    EXPECT_EQ(KeyTable[74].defaultPcKey, 0);
    EXPECT_EQ(pcCodes.size(), 73u);

    // A few rows checked against the published table.
    EXPECT_STREQ(KeyTable[0].name, "CTRL");
    EXPECT_EQ(KeyTable[2].matrixCode, 0x36);
    EXPECT_EQ(KeyTable[18].defaultPcKey, 0x14F);
    EXPECT_STREQ(KeyTable[32].name, "\xD7");
    EXPECT_STREQ(KeyTable[33].name, "\xF7");
    EXPECT_EQ(KeyTable[44].matrixCode, 0x77);
    EXPECT_STREQ(KeyTable[54].name, "MINUSCULE");
    EXPECT_EQ(KeyTable[67].defaultPcKey, 0x11C);
    EXPECT_STREQ(KeyTable[74].name, "BOUTON2(1)");
}

TEST(KeyTableTest, FindsKeysByName) {
    EXPECT_EQ(findKey("RET"), 55);
    EXPECT_EQ(findKey("ret"), 55);
    EXPECT_EQ(findKey("a"), 22);
    EXPECT_EQ(findKey("MAJ GAUCHE"), 58);
    EXPECT_EQ(findKey("\xD7"), 32);     // Windows-1252
    EXPECT_EQ(findKey("\xC3\x97"), 32); // UTF-8
    EXPECT_EQ(findKey("\xC3\xB7"), 33);
    EXPECT_EQ(findKey("NORD(1)"), 69);
    EXPECT_EQ(findKey(""), -1);
    EXPECT_EQ(findKey("RETURN"), -1);
    EXPECT_EQ(findKey("RE"), -1);
}

TEST_F(KeyboardTest, EachDefaultPcKeyDrivesExactlyItsBitActiveLow) {
    for (int n = 0; n < keyCount; ++n) {
        const KeyTableEntry& key = KeyTable[n];
        if (n == deltaKey || key.defaultPcKey == 0) continue;
        SCOPED_TRACE(key.name);
        int expectedPort;
        int bit;
        if (n < firstJoystickKey) {
            expectedPort = 0x80 + (key.matrixCode >> 4);
            bit = key.matrixCode & 7;
        } else {
            expectedPort = n < 69 ? 0x07 : 0x08;
            bit = (n - firstJoystickKey) % 6;
        }
        pcKeyEvent(*machine, key.defaultPcKey, true);
        EXPECT_EQ(activeInputs(), (std::map<int, int>{{expectedPort, 0xFF & ~(1 << bit)}}));
        // What the program reads with IN is the same cell.
        EXPECT_EQ(machine->portIn(static_cast<uint16_t>(0x3C00 | expectedPort)), 0xFF & ~(1 << bit));
        pcKeyEvent(*machine, key.defaultPcKey, false);
        EXPECT_TRUE(activeInputs().empty());
    }
}

TEST_F(KeyboardTest, KeysOfOneRowCombineAndReleaseSeparately) {
    pcKeyEvent(*machine, 0x010, true); // A: row 1 bit 7
    pcKeyEvent(*machine, 0x01E, true); // Q: row 1 bit 1
    EXPECT_EQ(port(0x81), 0x7D);
    pcKeyEvent(*machine, 0x010, false);
    EXPECT_EQ(port(0x81), 0xFD);
}

TEST_F(KeyboardTest, ReleasingOneOfTwoHeldShiftKeysReleasesTheShiftBit) {
    pcKeyEvent(*machine, 0x02A, true); // left Shift
    pcKeyEvent(*machine, 0x036, true); // right Shift
    EXPECT_EQ(port(0x80), 0xFB);
    pcKeyEvent(*machine, 0x036, false);
    EXPECT_EQ(port(0x80), 0xFF); // although the left one is still held
}

TEST_F(KeyboardTest, CodesNoKeyHoldsChangeNothing) {
    pcKeyEvent(*machine, 0x02A, true);
    const auto before = activeInputs();
    pcKeyEvent(*machine, 0, true); // unassigned entries hold 0 but must not match
    pcKeyEvent(*machine, 0, false);
    pcKeyEvent(*machine, 0x200, false); // masks to 0
    pcKeyEvent(*machine, 0x03B, false); // F1: no key uses it
    pcKeyEvent(*machine, 0x03B, true);
    EXPECT_EQ(activeInputs(), before);
}

TEST_F(KeyboardTest, OnlyTheLowNineBitsOfACodeCount) {
    pcKeyEvent(*machine, 0x7E00 | 0x010, true); // A with stray high bits
    EXPECT_EQ(port(0x81), 0x7F);
}

TEST_F(KeyboardTest, ACodeListedTwiceActsOnlyForTheLowerKey) {
    machine->keyMap.codes[59] = 0x010; // ESPACE also on PC A
    pcKeyEvent(*machine, 0x010, true);
    EXPECT_EQ(activeInputs(), (std::map<int, int>{{0x81, 0x7F}})); // A only, not ESPACE (row 1 bit 2)
}

TEST_F(KeyboardTest, KeyNumbersOutsideTheTableDoNothing) {
    for (int n : {-1, 75, 1000}) setKey(*machine, n, true);
    EXPECT_TRUE(activeInputs().empty());
}

TEST_F(KeyboardTest, KeyEventsChangeOnlyTheirBitOfAValueTheProgramWrote) {
    machine->portOut(0x80, 0x0F);
    EXPECT_EQ(machine->portIn(0x80), 0x0F);
    setKey(*machine, 21, true); // LIST: row 0 bit 0
    EXPECT_EQ(machine->portIn(0x80), 0x0E);
    setKey(*machine, 62, false); // DROITE released: row 0 bit 4
    EXPECT_EQ(machine->portIn(0x80), 0x1E);
}

TEST_F(KeyboardTest, ResetsReleaseEverythingAndKeepTheMap) {
    machine->keyMap.codes[22] = 0x030;
    for (int n = 0; n < keyCount; ++n) setKey(*machine, n, true);
    joystickMove(machine->joysticks, 1, 0, 0);
    machine->programReset();
    EXPECT_TRUE(activeInputs().empty());
    EXPECT_EQ(machine->keyMap.codes[22], 0x030);
}

struct JoystickCase {
    int32_t x, y;
    uint8_t directionBits; // bits 0-3 of the byte: N E S W, active low
};

class JoystickMoveTest : public KeyboardTest, public ::testing::WithParamInterface<JoystickCase> {};

TEST_P(JoystickMoveTest, DirectionsFollowThePositionWithADeadZone) {
    const JoystickCase c = GetParam();
    for (int joystick = 0; joystick < 2; ++joystick) {
        joystickMove(machine->joysticks, joystick, c.x, c.y);
        EXPECT_EQ(port(joystickPort[joystick]), 0xF0 | c.directionBits) << "joystick " << joystick;
        EXPECT_EQ(port(joystickPort[1 - joystick]), joystick == 0 ? 0xFF : (0xF0 | c.directionBits));
    }
}

INSTANTIATE_TEST_SUITE_P(Positions, JoystickMoveTest,
                         ::testing::Values(JoystickCase{32767, 32767, 0x0F}, // centre
                                           JoystickCase{0, 65535, 0x03},     // left and down
                                           JoystickCase{65535, 0, 0x0C},     // right and up
                                           JoystickCase{27767, 32767, 0x07}, // west edge: inside
                                           JoystickCase{27768, 32767, 0x0F},
                                           JoystickCase{37767, 37767, 0x0F}, // east/south edge: outside
                                           JoystickCase{37768, 37768, 0x09},
                                           JoystickCase{32767, 27767, 0x0E}),
                         [](const ::testing::TestParamInfo<JoystickCase>& info) {
                             std::string name = "x";
                             name += std::to_string(info.param.x);
                             name += "_y";
                             name += std::to_string(info.param.y);
                             return name;
                         });

TEST_F(KeyboardTest, JoystickButtonAndKeysShareBitsAndLeaveTheRestAlone) {
    joystickButton(machine->joysticks, 0, true);
    EXPECT_EQ(port(0x07), 0xEF);
    pcKeyEvent(*machine, 0x11C, false); // keypad Enter released: same bit
    EXPECT_EQ(port(0x07), 0xFF);

    // A move overwrites directions a key set; a key then changes a single bit.
    pcKeyEvent(*machine, 0x04C, true); // NORD(0)
    setKey(*machine, 68, true);        // BOUTON2(0)
    joystickButton(machine->joysticks, 0, true);
    joystickMove(machine->joysticks, 0, 32767, 32767);
    EXPECT_EQ(port(0x07), 0xCF);       // buttons kept, bits 6 and 7 untouched
    pcKeyEvent(*machine, 0x050, true); // SUD(0)
    EXPECT_EQ(port(0x07), 0xCB);

    joystickButton(machine->joysticks, 2, true); // no third joystick
    joystickMove(machine->joysticks, -1, 0, 0);
    EXPECT_EQ(port(0x08), 0xFF);
    EXPECT_EQ(port(0x07), 0xCB);
}

TEST_F(KeyboardTest, JoystickBytesReadCrossedOnPortsZeroAndOne) {
    joystickMove(machine->joysticks, 0, 0, 32767); // joystick #0 west
    joystickButton(machine->joysticks, 1, true);   // joystick #1 button
    EXPECT_EQ(machine->portIn(0x01), 0xF7);
    EXPECT_EQ(machine->portIn(0x00), 0xEF);
}

} // namespace
} // namespace korvex
