// Automatic typing: a text file or the clipboard typed into the machine.
//
// No keys are pressed in the matrix. Each time the processor enters the BASIC ROM's keyboard
// routine (0x02A7), the routine is made to return at once (PC = its RET at 0x02EE) with the next
// character in A. The front end calls `typingStep` from its timer in place of the sound pump while
// `state` is not idle; each step types up to `stepLimit` characters or one line, then redraws.
//
// The wait for the routine is bounded: after 20 ms of emulated time without reaching it (a
// program that runs without reading the keyboard), the step returns and the next step resumes the
// wait with the same character, so the front end keeps control.
//
// Within a line, a program may read its keys some other way for a while: the BASIC does once the
// line is full (it beeps and waits for RET). When the routine is not entered for
// `pressAfterFrames` after a character of the line was typed, the next character is pressed on
// the keyboard as a person would press it (key_characters.h; held pressHoldFrames, then up for
// pressGapFrames), and typing goes on. After a carriage return the wait stays unbounded: a
// program started by the text may run for long before it reads the rest.
//
// Text typed from power-on first lets the machine boot: a ROM may call the keyboard routine
// while it starts, and would swallow the text. Typing begins once the routine is being polled
// without a break, as a line editor waiting for keys does (see `typeOnceReady`).
#pragma once

#include "formats/atomic_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace korvex {

struct Machine;

inline constexpr uint16_t keyboardRoutineAddress = 0x02A7;
inline constexpr uint16_t keyboardRoutineReturn = 0x02EE;   // its RET
inline constexpr uint16_t keyboardVariableAddress = 0x47FE; // zeroed while a step runs
inline constexpr int typingStepPerLine = 256;
inline constexpr int typingStepPerKey = 1;

enum class TypingState : uint8_t {
    idle = 0,    // the timer runs the normal pump
    waiting = 1, // text waiting: the next timer tick runs a typing step
    running = 2, // a step is running; keeps a nested tick from starting another
};

struct TypingText {
    std::unique_ptr<uint8_t[]> text; // translated bytes; none once typing ended
    size_t length = 0;
    size_t position = 0;               // next byte to take
    int stepLimit = typingStepPerLine; // characters per step: 1 or 256
    TypingState state = TypingState::idle;
    int pending = -1; // character taken but not yet delivered (the wait ran out), else -1
    // The last character typed, of this text or an earlier one, was not a carriage return: the
    // routine's absence then means the program reads the keys of its line some other way.
    bool midLine = false;
    int64_t unreached = 0; // cycles waited for the routine with `pending` held, across steps
    // Waiting for the machine to be ready to read a line (typing from power-on).
    bool awaitingPrompt = false;
    int64_t promptWatched = 0;   // cycles run while waiting
    int64_t lastRoutineCall = 0; // promptWatched at the last entry into the keyboard routine
    int64_t pollingSince = -1;   // promptWatched when the unbroken polling began; -1 none
};

// The keyboard routine counts as polled without a break while its entries are at most
// `promptPollGapFrames` frames apart; once that lasted `promptSettleFrames`, the machine reads a
// line. A machine that polls more slowly still gets its text after `promptGiveUpFrames`.
inline constexpr int promptPollGapFrames = 2;
inline constexpr int promptSettleFrames = 50;
inline constexpr int promptGiveUpFrames = 250;
inline constexpr int pressAfterFrames = 10;

// Source byte (Windows-1252) to the byte typed: the French letters the VG5000 has, '?' for the
// other bytes above 0x80, space for 0.
inline constexpr std::array<uint8_t, 256> typingTranslation = [] {
    constexpr uint8_t accented[][2] = {
        {0xA3, 0x1C}, // pound sign
        {0xBD, 0x1D}, // one half
        {0xE0, 0x17}, // a grave
        {0xE2, 0x18}, // a circumflex
        {0xE7, 0x15}, // c cedilla
        {0xE8, 0x19}, // e grave
        {0xE9, 0x12}, // e acute
        {0xEA, 0x1B}, // e circumflex
        {0xEB, 0x65}, // e diaeresis: plain e
        {0xEE, 0x11}, // i circumflex
        {0xEF, 0x14}, // i diaeresis
        {0xF4, 0x1A}, // o circumflex
        {0xF6, 0x5F}, // o diaeresis
        {0xF9, 0x13}, // u grave
        {0xFB, 0x16}, // u circumflex
    };
    std::array<uint8_t, 256> table{};
    for (int b = 0; b < 256; ++b) table[b] = static_cast<uint8_t>(b <= 0x80 ? b : 0x3F);
    table[0x00] = 0x20;
    for (const auto& pair : accented) table[pair[0]] = pair[1];
    return table;
}();

// A text to type is far smaller than this (the machine holds 48 KB); anything larger would keep
// the machine typing for hours.
inline constexpr uint64_t typingFileLimit = 1 << 20;

// Each load replaces any previous text, starts at its first byte and sets the state to waiting
// (even when nothing was loaded: the next step then returns to idle).
// A file that cannot be opened or read, or is larger than typingFileLimit, loads no text and
// returns false, with the reason in `why` when given.
bool loadFileText(TypingText& typing, const std::string& path, ReadResult* why = nullptr);
// The clipboard's text, already in Windows-1252 (see windows1252FromUtf8); empty loads no text.
bool loadClipboardText(TypingText& typing, std::string_view text);

// The loaded text waits until the machine is ready to read a line: for text that may arrive while
// the machine boots (a file named at start-up or dropped, the headless program's first action).
void typeOnceReady(TypingText& typing);

// Runs the machine until it reads a line as typeOnceReady waits for it, at most `frames` frames
// (keys pressed from power-on would be lost in the boot too); true when it does.
bool runUntilReady(Machine& machine, TypingText& typing, int frames);

// Drops the text and returns to idle (the dialog closed).
void stopTyping(TypingText& typing);

enum class TypingStepResult {
    idle,              // no text (any more): typing is over, run the normal pump
    stepDone,          // a line or stepLimit characters typed, screen redrawn; more may follow
    routineNotReached, // the keyboard routine was not entered within the bound; call again
};

// One step from the front end's timer. Advances the machine with runSlice(1). A call made while
// a step runs (from a nested event loop) does nothing.
TypingStepResult typingStep(Machine& machine, TypingText& typing);

// Text from a UTF-8 front end (clipboard, command line) in Windows-1252; characters it lacks
// become '?'. Bytes that are not valid UTF-8 are kept as they are.
std::string windows1252FromUtf8(std::string_view utf8);

} // namespace korvex
