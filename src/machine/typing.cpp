#include "machine/typing.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "machine/key_characters.h"
#include "machine/live_keys.h"
#include "machine/machine.h"

namespace korvex {

namespace {

constexpr int32_t waitMilliseconds = 20; // of emulated time: a display frame

bool allocate(TypingText& typing, size_t length) {
    typing.text.reset(new (std::nothrow) uint8_t[length + 1]);
    return typing.text != nullptr;
}

void beginLoad(TypingText& typing) {
    typing.text.reset();
    typing.length = typing.position = 0;
    typing.pending = -1;
    typing.state = TypingState::waiting;
    typing.awaitingPrompt = false;
    typing.unreached = 0;
}

// Presses the pending character on the keyboard, as a person does: down, then up again; the
// keyboard routine runs as it is meanwhile. All in one go, so that no key stays down when typing
// stops; 160 ms of emulated time take a few milliseconds to run.
void pressPending(Machine& machine, const TypingText& typing) {
    const KeyStroke stroke = strokeForCode(static_cast<uint8_t>(typing.pending));
    if (stroke.key < 0) return; // no key types it: a person could not either
    const int64_t frame = static_cast<int64_t>(machine.config.frequencyKHz) * 20;
    pressStroke(machine.keyMatrix, stroke, true);
    for (int64_t ran = 0; ran < pressHoldFrames * frame;) ran += machine.runSlice(1);
    pressStroke(machine.keyMatrix, stroke, false);
    for (int64_t ran = 0; ran < pressGapFrames * frame;) ran += machine.runSlice(1);
}

uint8_t& keyboardVariable(Machine& machine) {
    // Straight into the RAM image: the write floor must not stop it.
    return machine.memory.ram[keyboardVariableAddress - 0x4000];
}

// The next character to type, or -1 at the end of the text. Only a carriage return and 17-127
// are typed; a line feed is a carriage return unless one came just before it (CR LF), so files
// with either line end type the same lines. Other control bytes (tabs) and 0x80 are skipped.
int nextCharacter(TypingText& typing) {
    while (typing.position < typing.length) {
        const size_t at = typing.position++;
        const uint8_t byte = typing.text[at];
        if (byte == 10 && (at == 0 || typing.text[at - 1] != 13)) return 13;
        if (byte == 13 || (byte >= 17 && byte <= 127)) return byte;
    }
    return -1;
}

// Runs the machine until it is ready to read a line or `limit` cycles passed; true when ready,
// with the processor at the entry of the keyboard routine. The routine runs as it is meanwhile.
bool waitForPrompt(Machine& machine, TypingText& typing, int64_t limit) {
    const int64_t frame = static_cast<int64_t>(machine.config.frequencyKHz) * 20;
    for (int64_t ran = 0; ran < limit;) {
        const int32_t cycles = machine.runSlice(1);
        ran += cycles;
        typing.promptWatched += cycles;
        if (machine.cpu.pc != keyboardRoutineAddress) continue;
        const int64_t now = typing.promptWatched;
        if (typing.pollingSince < 0 || now - typing.lastRoutineCall > promptPollGapFrames * frame)
            typing.pollingSince = now;
        typing.lastRoutineCall = now;
        if (now - typing.pollingSince >= promptSettleFrames * frame || now >= promptGiveUpFrames * frame) {
            typing.awaitingPrompt = false;
            return true;
        }
    }
    return false;
}

} // namespace

bool loadFileText(TypingText& typing, const std::string& path, ReadResult* why) {
    beginLoad(typing);
    InputFile file(path, typingFileLimit);
    if (why) *why = file.result();
    if (!file.result()) return false;
    if (!allocate(typing, static_cast<size_t>(file.size()))) {
        if (why)
            *why = {ReadStatus::failed, "not enough memory", fileReason::cannotRead, ENOMEM, file.size()};
        return false;
    }
    // A file that shrank meanwhile gives what could be read.
    const size_t got = file.read({typing.text.get(), static_cast<size_t>(file.size())});
    if (!file.result()) {
        if (why) *why = file.result();
        typing.text.reset();
        return false;
    }
    for (size_t i = 0; i < got; ++i) typing.text[i] = typingTranslation[typing.text[i]];
    typing.text[got] = 0;
    typing.length = got;
    return true;
}

bool loadClipboardText(TypingText& typing, std::string_view text) {
    beginLoad(typing);
    if (text.empty() || !allocate(typing, text.size())) return false;
    for (size_t i = 0; i < text.size(); ++i)
        typing.text[i] = typingTranslation[static_cast<uint8_t>(text[i])];
    typing.text[text.size()] = 0;
    typing.length = text.size();
    return true;
}

void typeOnceReady(TypingText& typing) {
    typing.awaitingPrompt = true;
    typing.promptWatched = 0;
    typing.lastRoutineCall = 0;
    typing.pollingSince = -1;
}

bool runUntilReady(Machine& machine, TypingText& typing, int frames) {
    typeOnceReady(typing);
    const bool ready = waitForPrompt(machine, typing, int64_t{frames} * machine.config.frequencyKHz * 20);
    typing.awaitingPrompt = false;
    return ready;
}

void stopTyping(TypingText& typing) {
    typing.awaitingPrompt = false;
    typing.text.reset();
    typing.length = typing.position = 0;
    typing.pending = -1;
    typing.unreached = 0;
    typing.state = TypingState::idle;
}

TypingStepResult typingStep(Machine& machine, TypingText& typing) {
    if (typing.state == TypingState::running) return TypingStepResult::stepDone; // nested tick
    if (!typing.text) {
        typing.state = TypingState::idle;
        return TypingStepResult::idle;
    }
    typing.state = TypingState::running;
    const int64_t waitLimit = static_cast<int64_t>(machine.config.frequencyKHz) * waitMilliseconds;
    const int64_t frame = static_cast<int64_t>(machine.config.frequencyKHz) * 20;
    if (typing.awaitingPrompt && !waitForPrompt(machine, typing, waitLimit)) {
        typing.state = TypingState::waiting;
        return TypingStepResult::routineNotReached;
    }
    const uint8_t saved = keyboardVariable(machine);
    keyboardVariable(machine) = 0;

    int typed = 0;
    for (;;) {
        if (typing.pending < 0) typing.pending = nextCharacter(typing);
        if (typing.pending < 0) {
            stopTyping(typing);
            keyboardVariable(machine) = saved;
            return TypingStepResult::idle;
        }
        int64_t waited = 0;
        while (machine.cpu.pc != keyboardRoutineAddress) {
            if (typing.midLine && typing.unreached + waited >= pressAfterFrames * frame) {
                // The line goes on without the routine: its next key, pressed as a person
                // would. The program keeps its variable meanwhile: it may read the key there.
                keyboardVariable(machine) = saved;
                pressPending(machine, typing);
                typing.midLine = typing.pending != 13;
                typing.pending = -1;
                typing.unreached = 0;
                typing.state = TypingState::waiting;
                return TypingStepResult::stepDone;
            }
            if (waited >= waitLimit) {
                // Give control back; the character stays pending for the next step.
                typing.unreached += waited;
                keyboardVariable(machine) = saved;
                typing.state = TypingState::waiting;
                return TypingStepResult::routineNotReached;
            }
            waited += machine.runSlice(1);
        }
        const auto character = static_cast<uint8_t>(typing.pending);
        typing.pending = -1;
        typing.unreached = 0;
        typing.midLine = character != 13;
        machine.cpu.setA(character);
        machine.cpu.pc = keyboardRoutineReturn;
        if (character == 13 || ++typed >= typing.stepLimit) break;
    }
    redrawScreen(machine.renderer, machine.ef9345);
    machine.host.presentFrame(machine.renderer.screen);
    keyboardVariable(machine) = saved;
    typing.state = TypingState::waiting;
    return TypingStepResult::stepDone;
}

std::string windows1252FromUtf8(std::string_view utf8) {
    // Unicode characters of the Windows-1252 bytes 0x80-0x9F (0 where the code page has none).
    static constexpr char16_t high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
    };
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<uint8_t>(utf8[i]);
        if (lead < 0x80) {
            out += utf8[i++];
            continue;
        }
        const int extra = lead >= 0xC2 && lead <= 0xDF   ? 1
                          : lead >= 0xE0 && lead <= 0xEF ? 2
                          : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                         : 0;
        bool valid = extra > 0 && i + extra < utf8.size();
        char32_t code = lead & (0x3F >> extra);
        for (int k = 1; valid && k <= extra; ++k) {
            const auto next = static_cast<uint8_t>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms and surrogates are not characters.
        static constexpr char32_t smallest[4] = {0, 0x80, 0x800, 0x10000};
        if (valid && (code < smallest[extra] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF))
            valid = false;
        if (!valid) {
            out += utf8[i++];
            continue;
        }
        i += 1 + extra;
        if (code >= 0xA0 && code <= 0xFF) {
            out += static_cast<char>(code);
            continue;
        }
        char byte = '?';
        for (int k = 0; k < 32; ++k)
            if (high[k] != 0 && high[k] == code) byte = static_cast<char>(0x80 + k);
        out += byte;
    }
    return out;
}

} // namespace korvex
