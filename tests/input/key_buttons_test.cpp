// The decisions of the graphic keyboard and the key-mapping dialog, without a window: where the
// buttons are, the mouse latches, the shared shift bit, the conflict rule and the field texts.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "machine/key_buttons.h"
#include "machine/machine.h"

namespace korvex {
namespace {

constexpr uint8_t row0 = 0x80;
constexpr uint8_t ctrlBit = 1 << 6, shiftBit = 1 << 2;
constexpr int ctrlKey = 0, aKey = 22, zKey = 23, shiftLeft = 58, shiftRight = 60;

bool overlap(const KeyPlace& a, const KeyPlace& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool inside(const KeyPlace& place, int x, int y, int width, int height) {
    return place.x >= x && place.y >= y && place.x + place.width <= x + width &&
           place.y + place.height <= y + height;
}

void expectNoOverlap(std::span<const KeyPlace> places) {
    for (size_t i = 0; i < places.size(); ++i)
        for (size_t j = i + 1; j < places.size(); ++j)
            EXPECT_FALSE(overlap(places[i], places[j])) << places[i].key << " and " << places[j].key;
}

TEST(KeyPlacesTest, TheGraphicKeyboardHasEveryButtonKeyOnceInsideTheDialog) {
    const auto places = graphicKeyboardPlaces();
    ASSERT_EQ(places.size(), 63u);
    for (int n = 0; n < buttonKeyCount; ++n) {
        SCOPED_TRACE(n);
        const KeyPlace& place = places[static_cast<size_t>(n)];
        EXPECT_EQ(place.key, n);
        EXPECT_EQ(place.height, 13);
        const int width = n == 59 ? 104 : isWideKey(n) ? 46 : 17;
        EXPECT_EQ(place.width, width);
        EXPECT_TRUE(inside(place, 0, 0, graphicKeyboardSize.width, graphicKeyboardSize.height));
    }
    expectNoOverlap(places);
    // Spot checks of the rows: the first and last key of each.
    const std::vector<std::array<int, 3>> spots = {
        {0, 20, 16},  {11, 394, 16}, {12, 64, 40},  {21, 422, 40},  {22, 21, 64},  {34, 423, 64},
        {35, 35, 88}, {47, 423, 88}, {48, 50, 112}, {55, 280, 112}, {58, 50, 136}, {62, 423, 136}};
    for (const auto& [key, x, y] : spots) {
        EXPECT_EQ(places[static_cast<size_t>(key)].x, x) << key;
        EXPECT_EQ(places[static_cast<size_t>(key)].y, y) << key;
    }
}

TEST(KeyPlacesTest, TheMappingDialogHasTheKeysInTheirGroupAndTheJoysticksInTheirs) {
    const auto places = keyMapDialogPlaces();
    ASSERT_EQ(places.size(), 73u);
    std::set<int> keys;
    for (const KeyPlace& place : places) {
        SCOPED_TRACE(place.key);
        keys.insert(place.key);
        if (place.key < buttonKeyCount) {
            EXPECT_TRUE(inside(place, 5, 3, 287, 110)); // the keyboard group
            EXPECT_EQ(place.width, place.key == 59 ? 97 : isWideKey(place.key) ? 37 : 17);
        } else if (place.key < 69) {
            EXPECT_TRUE(inside(place, 295, 60, 85, 53)); // joystick #0
        } else {
            EXPECT_TRUE(inside(place, 295, 3, 85, 53)); // joystick #1
        }
    }
    EXPECT_EQ(keys.size(), 73u);
    EXPECT_FALSE(keys.count(68)); // the second buttons only korvex.key can assign
    EXPECT_FALSE(keys.count(74));
    expectNoOverlap(places);
    EXPECT_EQ(places[59].x, 50);
    EXPECT_EQ(places[44].x, 201);
    EXPECT_EQ(places[63].x, 318);
    EXPECT_EQ(places[63].y, 70);
    EXPECT_EQ(places[72].x, 358); // key 73, joystick #1 button 1
    EXPECT_EQ(places[72].y, 39);
}

TEST(KeyPlacesTest, JoystickButtonsShowTheArrowsAndDelta) {
    for (int stick = 0; stick < 2; ++stick) {
        const int first = firstJoystickKey + stick * joystickKeyCount;
        EXPECT_EQ(faceKey(first + 0), 56); // HAUT
        EXPECT_EQ(faceKey(first + 1), 62); // DROITE
        EXPECT_EQ(faceKey(first + 2), 57); // BAS
        EXPECT_EQ(faceKey(first + 3), 61); // GAUCHE
        EXPECT_EQ(faceKey(first + 4), deltaKey);
    }
    for (int n = 0; n < buttonKeyCount; ++n) EXPECT_EQ(faceKey(n), n);
    EXPECT_STREQ(keyLegend(59), ""); // the space bar
    EXPECT_STREQ(keyLegend(22), "A");
    EXPECT_STREQ(keyLegend(63), "");
}

// The faces show what SHIFT and CTRL type, from the key table.
TEST(KeyPlacesTest, FacesShowTheSecondCharacterAndTheAccent) {
    struct Case {
        const char* key;
        const char* shifted;
        const char* accent;
    };
    const Case cases[] = {
        {"1", "#", "\u00E2"}, {"2", "!", "\u00E9"}, {"3", "\"", "\u00EA"}, {"4", "\u00A3", "\u00EF"},
        {"0", ")", "\u00E0"}, {":", "*", ""},       {"..", "\u03C0", ""},  {"\xD7", "|", ""},
        {"\xF7", "_", ""},    {"+", ".", ""},       {"A", "", ""},         {"RET", "", ""},
        {"ESPACE", "", ""},   {"CTRL", "", ""},
    };
    for (const Case& c : cases) {
        const KeySmallLegends legends = keySmallLegends(findKey(c.key));
        EXPECT_EQ(legends.shifted, c.shifted) << c.key;
        EXPECT_EQ(legends.accent, c.accent) << c.key;
    }
    EXPECT_EQ(keySmallLegends(63).shifted, "");
}

class LatchTest : public ::testing::Test {
  protected:
    QuietHost host;
    std::unique_ptr<Machine> machine = std::make_unique<Machine>(host);
    KeyLatches latches;
    uint8_t port(uint8_t p) const { return machine->portIn(p); }
};

TEST_F(LatchTest, ACtrlClickPressesAndReleasesAndAPressAloneStaysDown) {
    latchKeyPressed(latches, *machine, ctrlKey);
    EXPECT_EQ(port(row0) & ctrlBit, 0);
    latchKeyClicked(latches, machine->keyMatrix, ctrlKey);
    EXPECT_EQ(port(row0), 0xFF);
    EXPECT_FALSE(latches.down[ctrlKey]);

    // Released outside: no click comes, the key and its latch stay down.
    latchKeyPressed(latches, *machine, ctrlKey);
    EXPECT_TRUE(latches.down[ctrlKey]);
    EXPECT_EQ(port(row0) & ctrlBit, 0);
    latchKeyPressed(latches, *machine, aKey); // CTRL-A with the mouse
    EXPECT_EQ(port(0x81) & 0x80, 0);
    EXPECT_EQ(port(row0) & ctrlBit, 0);
    latchKeyClicked(latches, machine->keyMatrix, ctrlKey);
    EXPECT_EQ(port(row0), 0xFF);
}

TEST_F(LatchTest, BothShiftKeysShareOneBitReleasedWhenNeitherIsLatched) {
    struct Case {
        int firstClicked, secondClicked;
    };
    for (const Case& c : {Case{shiftLeft, shiftRight}, Case{shiftRight, shiftLeft}}) {
        SCOPED_TRACE(c.firstClicked);
        latchKeyPressed(latches, *machine, shiftLeft);
        latchKeyPressed(latches, *machine, shiftRight);
        latchKeyClicked(latches, machine->keyMatrix, c.firstClicked);
        EXPECT_EQ(port(row0) & shiftBit, 0) << "the other shift key still holds the bit";
        latchKeyClicked(latches, machine->keyMatrix, c.secondClicked);
        EXPECT_EQ(port(row0), 0xFF);
    }
    // One shift key alone releases at once.
    latchKeyPressed(latches, *machine, shiftRight);
    latchKeyClicked(latches, machine->keyMatrix, shiftRight);
    EXPECT_EQ(port(row0), 0xFF);
}

TEST_F(LatchTest, DeltaRaisesTheNmiOnThePressOnly) {
    machine->cpu.pc = 0x1234;
    machine->cpu.sp = 0x7000;
    latchKeyPressed(latches, *machine, deltaKey);
    EXPECT_EQ(machine->cpu.pc, 0x0066);
    machine->cpu.pc = 0x2000;
    latchKeyClicked(latches, machine->keyMatrix, deltaKey);
    EXPECT_EQ(machine->cpu.pc, 0x2000);
    EXPECT_FALSE(latches.down[deltaKey]);
}

TEST_F(LatchTest, LatchedKeysArePressedAgainAfterAReleaseFromElsewhere) {
    latchKeyPressed(latches, *machine, ctrlKey);
    latchKeyPressed(latches, *machine, shiftRight);
    latchKeyPressed(latches, *machine, aKey);
    latchKeyClicked(latches, machine->keyMatrix, aKey);
    latchKeyPressed(latches, *machine, deltaKey);
    releaseAllInputs(machine->keyMatrix, machine->joysticks);
    machine->cpu.pc = 0x2000;
    pressLatchedKeys(latches, machine->keyMatrix);
    EXPECT_EQ(port(row0), 0xFF & ~ctrlBit & ~shiftBit);
    EXPECT_EQ(port(0x81), 0xFF);        // A was clicked, not latched
    EXPECT_EQ(machine->cpu.pc, 0x2000); // no second NMI for the latched DELTA
}

TEST_F(LatchTest, NumbersWithoutAButtonDoNothing) {
    for (int key : {-1, 63, 74, 1000}) {
        latchKeyPressed(latches, *machine, key);
        latchKeyClicked(latches, machine->keyMatrix, key);
    }
    EXPECT_EQ(port(0x07), 0xFF);
    EXPECT_EQ(port(0x08), 0xFF);
    EXPECT_EQ(latches.down, KeyLatches{}.down);
}

TEST(KeyMappingTest, AConflictNamesTheOtherKeyThatHoldsTheCode) {
    KeyMap keyMap;
    const int32_t zCode = KeyTable[zKey].defaultPcKey;
    EXPECT_EQ(conflictingKey(keyMap, aKey, zCode), zKey);
    EXPECT_EQ(conflictingKey(keyMap, aKey, KeyTable[aKey].defaultPcKey), -1); // its own key
    EXPECT_EQ(conflictingKey(keyMap, aKey, 0x1FE), -1);                       // nobody's
    EXPECT_EQ(conflictingKey(keyMap, 68, 0), -1); // unassigned entries hold 0 and never match
    // A file may repeat a code: the lowest other holder is named.
    keyMap.codes[40] = zCode;
    EXPECT_EQ(conflictingKey(keyMap, aKey, zCode), zKey);
    EXPECT_EQ(conflictingKey(keyMap, zKey, zCode), 40);
}

TEST(KeyMappingTest, AssigningTakesTheCodeFromEveryOtherHolder) {
    KeyMap keyMap;
    const int32_t zCode = KeyTable[zKey].defaultPcKey;
    keyMap.codes[40] = zCode; // repeated by hand in korvex.key
    EXPECT_EQ(assignPcKey(keyMap, aKey, zCode), zKey);
    EXPECT_EQ(keyMap.codes[aKey], zCode);
    EXPECT_EQ(keyMap.codes[zKey], 0);
    EXPECT_EQ(keyMap.codes[40], 0);

    const KeyMap before = keyMap;
    EXPECT_EQ(assignPcKey(keyMap, aKey, zCode), -1); // again: nothing else changes
    EXPECT_EQ(keyMap, before);
    EXPECT_EQ(assignPcKey(keyMap, aKey, 0), -1); // no code: nothing at all
    EXPECT_EQ(assignPcKey(keyMap, 75, 0x010), -1);
    EXPECT_EQ(keyMap, before);

    // The pulled-out code works for its new key at once.
    QuietHost host;
    auto machine = std::make_unique<Machine>(host);
    machine->keyMap = keyMap;
    pcKeyEvent(*machine, zCode, true);
    EXPECT_EQ(machine->keyMatrix.rows[1] & 0x80, 0); // A: row 1 bit 7
    EXPECT_EQ(machine->keyMatrix.rows[2], 0xFF);     // not Z
}

TEST(KeyMappingTest, InformationFieldsInLowercaseHex) {
    struct Case {
        int key;
        const char* matrix;
        const char* pc;
        bool emulated;
    };
    const Case cases[] = {
        {ctrlKey, "06", "01d", true}, {deltaKey, "ff", "00e", true}, {18, "66", "14f", true},
        {63, "80", "04c", true},      {68, "85", "000", false},      {74, "8b", "000", false},
    };
    const KeyMap keyMap;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const KeyInfoFields fields = keyInfoFields(keyMap, c.key);
        EXPECT_EQ(fields.matrixCode, c.matrix);
        EXPECT_EQ(fields.pcKeyCode, c.pc);
        EXPECT_EQ(fields.emulated, c.emulated);
    }
    EXPECT_TRUE(keyInfoFields(keyMap, 75).matrixCode.empty());
}

} // namespace
} // namespace korvex
