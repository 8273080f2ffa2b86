#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/monitor_fixture.h"
#include "machine/key_characters.h"
#include "machine/keyboard.h"
#include "machine/live_keys.h"
#include "machine/machine.h"
#include "machine/typing.h"

namespace korvex {
namespace {

constexpr int32_t pcLeftShift = 0x02A, pcCtrl = 0x01D, pcEnter = 0x01C, pcBackspace = 0x00E, pcUp = 0x148,
                  pcKeypad5 = 0x04C, pcQ = 0x010 /* the AZERTY A */, pcSemicolon = 0x027 /* AZERTY M */;

// Our monitor at its prompt, the PC keyboard typing by character.
class LiveKeysTest : public ::testing::Test {
  protected:
    test::TestFolder folder;
    test::MonitorMachine machine{folder.path};
    LiveKeyboard keyboard;

    void SetUp() override {
        keyboard.mode = KeyboardMode::byCharacter;
        ASSERT_TRUE(machine.prompt());
    }

    // The character the keyboard routine returns next (0: none within 10 frames).
    int nextKey() {
        const int64_t limit = int64_t{10} * machine->config.frequencyKHz * 20;
        for (int64_t ran = 0; ran < limit;) {
            ran += machine->runSlice(1);
            if (machine->cpu.pc == 0x02EE && machine->cpu.a() != 0) return machine->cpu.a();
        }
        return 0;
    }

    // What the keyboard routine returns while a key is pressed and let go at a person's pace.
    std::vector<int> pressed(KeyStroke stroke) {
        std::vector<int> codes;
        auto watch = [&](int frames) {
            const int64_t limit = int64_t{frames} * machine->config.frequencyKHz * 20;
            for (int64_t ran = 0; ran < limit;) {
                ran += machine->runSlice(1);
                if (machine->cpu.pc == 0x02EE && machine->cpu.a() != 0) codes.push_back(machine->cpu.a());
            }
        };
        pressStroke(machine->keyMatrix, stroke, true);
        watch(pressHoldFrames);
        pressStroke(machine->keyMatrix, stroke, false);
        watch(pressGapFrames);
        return codes;
    }

    bool shiftInMatrix() { return (machine->keyMatrix.rows[0] & 0x04) == 0; }
    bool ctrlInMatrix() { return (machine->keyMatrix.rows[0] & 0x40) == 0; }
};

// The VG5000 BASIC 1.1's decoding of its keys, as measured key by key: the key, the modifier
// held, the code read back, and the character a PC types for it (0: none).
struct Decoded {
    const char* key;
    KeyModifier modifier;
    uint8_t code;
    char32_t character;
};
constexpr auto shift = KeyModifier::shift, ctrl = KeyModifier::ctrl, alone = KeyModifier::none;
// clang-format off
constexpr Decoded basicDecoding[] = {
    {"1", shift, '#', U'#'},   {"2", shift, '!', U'!'},   {"3", shift, '"', U'"'},
    {"4", shift, 0x1C, U'\u00A3'}, {"5", shift, '$', U'$'}, {"6", shift, '%', U'%'},
    {"7", shift, '&', U'&'},   {"8", shift, '\'', U'\''}, {"9", shift, '(', U'('},
    {"0", shift, ')', U')'},   {":", shift, '*', U'*'},   {";", shift, '@', U'@'},
    {"]", shift, '[', U'['},   {",", shift, '/', U'/'},   {"<", shift, '>', U'>'},
    {"+", shift, '.', U'.'},   {"-", shift, '?', U'?'},   {"=", shift, '^', U'^'},
    {"\xD7", shift, '|', U'|'}, {"\xF7", shift, '_', U'_'},
    {"1", ctrl, 0x18, U'\u00E2'}, {"2", ctrl, 0x12, U'\u00E9'}, {"3", ctrl, 0x1B, U'\u00EA'},
    {"4", ctrl, 0x14, U'\u00EF'}, {"5", ctrl, 0x13, U'\u00F9'}, {"6", ctrl, 0x1A, U'\u00F4'},
    {"7", ctrl, 0x19, U'\u00E8'}, {"8", ctrl, 0x16, U'\u00FB'}, {"9", ctrl, 0x15, U'\u00E7'},
    {"0", ctrl, 0x17, U'\u00E0'},
    {"+", ctrl, '.', U'.'},    {"-", ctrl, '?', U'?'},    {"=", ctrl, '^', U'^'},
    {"\xF7", ctrl, '_', U'_'}, {"\xD7", ctrl, ';', U';'},
    {"\xD7", alone, '*', U'*'}, {"\xF7", alone, '/', U'/'}, {"..", alone, 0x10, 0},
    {":", alone, ':', U':'},   {";", alone, ';', U';'},   {"]", alone, ']', U']'},
    {",", alone, ',', U','},   {"<", alone, '<', U'<'},   {"+", alone, '+', U'+'},
    {"-", alone, '-', U'-'},   {"=", alone, '=', U'='},   {"ESPACE", alone, ' ', U' '},
};
// clang-format on

// Every key of the list above, pressed in the matrix (as --press and the graphic keyboard do) and
// typed live by its character with the PC's SHIFT up and down, reaches the keyboard routine as
// the BASIC's code; the key table says the same. The digits and letters alone and with SHIFT too.
TEST_F(LiveKeysTest, EveryKeyOfTheBasicsDecodingReachesTheKeyboardRoutine) {
    std::vector<Decoded> cases(std::begin(basicDecoding), std::end(basicDecoding));
    static const std::string names[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B",
                                        "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N",
                                        "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    for (const std::string& name : names) {
        cases.push_back({name.c_str(), alone, static_cast<uint8_t>(name[0]), static_cast<char32_t>(name[0])});
        if (name[0] >= 'A')
            cases.push_back({name.c_str(), shift, static_cast<uint8_t>(name[0] + 32),
                             static_cast<char32_t>(name[0] + 32)});
    }
    for (const Decoded& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " modifier " + std::to_string(static_cast<int>(c.modifier)));
        const int key = findKey(c.key);
        ASSERT_GE(key, 0);
        EXPECT_EQ(codeForKey(key, c.modifier), c.code);
        EXPECT_EQ(pressed({key, c.modifier}), std::vector<int>{c.code});
        if (c.character == 0) continue;
        EXPECT_EQ(pressed(strokeForCode(codeForUnicode(c.character))), std::vector<int>{c.code}); // --press
        for (const bool pcShift : {false, true}) {
            SCOPED_TRACE(pcShift ? "typed with PC shift" : "typed");
            if (pcShift) liveKeyEvent(*machine, keyboard, pcLeftShift, 0, true);
            liveKeyEvent(*machine, keyboard, pcQ, c.character, true);
            EXPECT_EQ(nextKey(), static_cast<int>(c.code));
            liveKeyEvent(*machine, keyboard, pcQ, 0, false);
            EXPECT_EQ(shiftInMatrix(), pcShift); // the PC's own SHIFT again
            EXPECT_FALSE(ctrlInMatrix());
            if (pcShift) liveKeyEvent(*machine, keyboard, pcLeftShift, 0, false);
            machine.frames(2);
            EXPECT_EQ(nextKey(), 0); // one press, one character
        }
    }
    // SHIFT + ".." types a text, which our monitor returns one character per call.
    std::vector<int> pi;
    for (const char c : std::string("3.14159")) pi.push_back(c);
    EXPECT_EQ(pressed({findKey(".."), shift}), pi);
}

// Each character a PC may type either has a key, which types it, or none and presses nothing.
TEST_F(LiveKeysTest, CharactersWithoutAKeyPressNothing) {
    std::u32string missing;
    for (char32_t c = 0x20; c < 0x7F; ++c)
        if (keyForCharacter(c).key < 0) missing += c;
    for (const VgCharacter& vg : vgCharacters)
        if (keyForCharacter(vg.unicode).key < 0) missing += vg.unicode;
    EXPECT_EQ(missing, U"\\`{}~\u00EE\u00BD");
    for (const char32_t c : {U'\u00EB' /* e diaeresis */, U'\u20AC', U'\u00DF', U'\u007F'}) {
        EXPECT_LT(keyForCharacter(c).key, 0);
        liveKeyEvent(*machine, keyboard, pcQ, c, true);
        for (size_t row = 0; row < keyMatrixRows; ++row) EXPECT_EQ(machine->keyMatrix.rows[row], 0xFF) << row;
        liveKeyEvent(*machine, keyboard, pcQ, 0, false);
    }
}

// The keyboard simulation types the accented letters and the pound sign with the key table's codes.
TEST(KeyTableTest, AgreesWithTheTypingTranslationAndReadsBothWays) {
    for (const VgCharacter& vg : vgCharacters) EXPECT_EQ(typingTranslation[vg.unicode], vg.code) << vg.code;
    for (const KeyCharacters& row : keyCharacterTable) {
        for (const KeyModifier modifier : {alone, shift, ctrl}) {
            const uint8_t code = codeForKey(row.key, modifier);
            if (code == 0) continue;
            const KeyStroke stroke = strokeForCode(code);
            EXPECT_EQ(codeForKey(stroke.key, stroke.modifier), code) << row.key;
            EXPECT_LE(static_cast<int>(stroke.modifier), static_cast<int>(modifier))
                << row.key; // fewest modifiers
            if (unicodeForCode(code) != 0) {
                EXPECT_EQ(codeForUnicode(unicodeForCode(code)), code);
            }
        }
    }
    EXPECT_EQ(vgCodesFromUtf8("A$=\"\xC3\xA9\xE2\x82\xAC\xFF\r\nB\nC"),
              (std::vector<uint8_t>{'A', '$', '=', '"', 0x12, 0x0D, 'B', 0x0D, 'C'}));
}

TEST_F(LiveKeysTest, ControlCodesAreCtrlWithALetter) {
    for (const uint32_t code : {1u, 3u, 26u}) {
        liveKeyEvent(*machine, keyboard, pcCtrl, 0, true);
        EXPECT_TRUE(ctrlInMatrix());
        liveKeyEvent(*machine, keyboard, pcQ, code, true);
        EXPECT_EQ(nextKey(), static_cast<int>(code));
        liveKeyEvent(*machine, keyboard, pcQ, 0, false);
        EXPECT_TRUE(ctrlInMatrix()); // the PC's CTRL is still down
        liveKeyEvent(*machine, keyboard, pcCtrl, 0, false);
        EXPECT_FALSE(ctrlInMatrix());
        machine.frames(2);
    }
}

TEST_F(LiveKeysTest, OverlappingKeysAndReleasesAfterTheModifiers) {
    // US layout: SHIFT+; gives ':' (no VG5000 SHIFT); then 'a' while ':' is still down.
    liveKeyEvent(*machine, keyboard, pcLeftShift, 0, true);
    liveKeyEvent(*machine, keyboard, pcSemicolon, ':', true);
    EXPECT_FALSE(shiftInMatrix());
    liveKeyEvent(*machine, keyboard, pcLeftShift, 0, false); // SHIFT up before the key
    EXPECT_FALSE(shiftInMatrix());
    liveKeyEvent(*machine, keyboard, pcQ, 'a', true);
    EXPECT_TRUE(shiftInMatrix()); // the newest key decides
    liveKeyEvent(*machine, keyboard, pcQ, 0, false);
    EXPECT_FALSE(shiftInMatrix()); // ':' again
    liveKeyEvent(*machine, keyboard, pcSemicolon, 0, false);
    for (size_t row = 0; row < keyMatrixRows; ++row) EXPECT_EQ(machine->keyMatrix.rows[row], 0xFF) << row;

    // Two PC keys giving the same character: the VG5000 key stays down until both are up.
    liveKeyEvent(*machine, keyboard, pcQ, '1', true);
    liveKeyEvent(*machine, keyboard, 0x04D /* keypad 6, unmapped */, '1', true);
    liveKeyEvent(*machine, keyboard, pcQ, 0, false);
    EXPECT_NE(machine->keyMatrix.rows[2], 0xFF);
    liveKeyEvent(*machine, keyboard, 0x04D, 0, false);
    EXPECT_EQ(machine->keyMatrix.rows[2], 0xFF);

    // Focus lost with keys down: all go, and their late releases change nothing.
    liveKeyEvent(*machine, keyboard, pcLeftShift, 0, true);
    liveKeyEvent(*machine, keyboard, pcQ, 'Z', true);
    releaseLiveKeys(machine->keyMatrix, machine->joysticks, keyboard);
    EXPECT_EQ(keyboard.heldCount, 0);
    EXPECT_EQ(keyboard.mode, KeyboardMode::byCharacter);
    liveKeyEvent(*machine, keyboard, pcQ, 0, false);
    liveKeyEvent(*machine, keyboard, pcLeftShift, 0, false);
    for (size_t row = 0; row < keyMatrixRows; ++row) EXPECT_EQ(machine->keyMatrix.rows[row], 0xFF) << row;
}

TEST(KeyRouteTest, KeysWithoutACharacterStayPositional) {
    const KeyMap map;
    struct Case {
        KeyboardMode mode;
        int32_t pcCode;
        uint32_t character;
        KeyRoute route;
    };
    constexpr auto byChar = KeyboardMode::byCharacter;
    const Case cases[] = {
        {KeyboardMode::byPosition, pcQ, 'q', KeyRoute::positional},
        {byChar, pcQ, 'q', KeyRoute::character},
        {byChar, pcQ, 0, KeyRoute::positional},         // no character (a dead key's press, Qt gave none)
        {byChar, pcEnter, '\r', KeyRoute::positional},  // RET
        {byChar, pcBackspace, 8, KeyRoute::positional}, // DELTA
        {byChar, pcCtrl, 0, KeyRoute::positional},      // CTRL
        {byChar, pcUp, 0, KeyRoute::positional},        // an arrow
        {byChar, pcKeypad5, '5', KeyRoute::positional}, // a joystick key
        {byChar, 0x04B /* keypad 4, unmapped */, '4', KeyRoute::character},
        {byChar, 0x029 /* US ` key */, '`', KeyRoute::ignored},
        {byChar, pcQ, 0xE9 /* e acute: CTRL + 2 */, KeyRoute::character},
        {byChar, pcQ, 0xEB /* e diaeresis */, KeyRoute::ignored},
    };
    for (const Case& c : cases)
        EXPECT_EQ(routeKeyPress(map, c.mode, c.pcCode, c.character), c.route)
            << c.pcCode << " " << c.character;
}

TEST(KeyRouteTest, FirstRunModeFollowsTheLayout) {
    for (const char* azerty : {"fr_FR", "fr-FR", "fr_BE", "fr_LU", "fr"})
        EXPECT_EQ(defaultKeyboardMode(azerty), KeyboardMode::byPosition) << azerty;
    for (const char* other : {"en_US", "en_GB", "de_DE", "fr_CA", "fr_CH", "fry_NL", "C", ""})
        EXPECT_EQ(defaultKeyboardMode(other), KeyboardMode::byCharacter) << other;
}

} // namespace
} // namespace korvex
