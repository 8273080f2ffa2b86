// korvex-cli: the emulated VG5000 without a window. Machine options first, then actions, carried
// out in the order given. Exit status: 0 when every action succeeded, 1 when one failed (the
// reason on standard error), 2 on a usage error.
//
// To add an action, write a handler and add one line to `actions` below; --help follows.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "chips/sd_card.h"
#include "chips/tape.h"
#include "driver/driver.h"
#include "formats/screenshot.h"
#include "formats/tape_signal.h"
#include "frontend/messages.h"
#include "machine/debugger.h"
#include "machine/firmware_files.h"
#include "machine/key_characters.h"
#include "machine/keyboard.h"
#include "machine/live_keys.h"
#include "machine/machine.h"
#include "machine/screen_text.h"
#include "machine/snapshot.h"
#include "machine/tape_convert.h"
#include "machine/typing.h"

namespace korvex {
namespace {

// SIGTERM, SIGINT or SIGHUP: the run ends after the current frame and writes back as a normal
// end does.
volatile std::sig_atomic_t stopSignal = 0;

void onStopSignal(int signalNumber) {
    stopSignal = signalNumber;
}

void stopOnSignals() {
    for (const int signalNumber : {SIGTERM, SIGINT}) std::signal(signalNumber, onStopSignal);
#if defined(SIGHUP)
    std::signal(SIGHUP, onStopSignal);
#endif
#if defined(SIGXFSZ)
    std::signal(SIGXFSZ, SIG_IGN); // a file-size limit is a write error to report, not the end
#endif
}

std::string stoppedText() {
    return "stopped by signal " + std::to_string(static_cast<int>(stopSignal)) + " after the current frame";
}

// Warnings raised inside the emulation, with the message table's English text.
void printWarning(const Warning& warning) {
    std::fprintf(stderr, "warning: %s\n", warningLine(warning, Language::english).c_str());
}

class CliHost : public Host {
  public:
    void postWarning(const Warning& warning) override { printWarning(warning); }
    void logLine(std::string_view line) override {
        std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
    }
    std::uint64_t nowMicroseconds() override {
        using namespace std::chrono;
        return static_cast<std::uint64_t>(
            duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
    }
};

// ---- Machine options ---------------------------------------------------------------------

struct Setup {
    Options options;
    bool m1Wait = true; // the real VG5000's timing
    FirmwarePaths firmware;
    std::string basicFile;
    std::string firmwareFolder;
};

// A handler returns an error text for a usage error, empty when the value was accepted.
using OptionHandler = std::string (*)(Setup&, const std::string&);

bool parseInt(const std::string& text, int32_t& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && ptr == end && !text.empty();
}

// A hex address or byte as the debugger's fields take it, with an optional 0x in front.
bool parseHex(const std::string& text, uint32_t maximum, uint32_t& value) {
    std::string_view digits = text;
    if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
    const char* end = digits.data() + digits.size();
    const auto [ptr, error] = std::from_chars(digits.data(), end, value, 16);
    return error == std::errc() && ptr == end && !digits.empty() && value <= maximum;
}

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    for (size_t start = 0; start < text.size();) {
        const size_t space = text.find(' ', start);
        const size_t end = space == std::string::npos ? text.size() : space;
        if (end > start) words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

std::string optionBasic(Setup& setup, const std::string& file) {
    setup.basicFile = file;
    return {};
}

std::string optionRomChoice(Setup& setup, const std::string& choice) {
    if (choice == "1.0")
        setup.options.romChoice = RomChoice::basic10;
    else if (choice == "1.1")
        setup.options.romChoice = RomChoice::basic11;
    else if (choice == "user")
        setup.options.romChoice = RomChoice::userRom;
    else
        return "--rom-choice takes 1.0, 1.1 or user";
    return {};
}

std::string optionFirmware(Setup& setup, const std::string& folder) {
    setup.firmwareFolder = folder;
    return {};
}

std::string optionCharset(Setup& setup, const std::string& file) {
    setup.firmware.characterSet = file;
    return {};
}

std::string optionDiskRom(Setup& setup, const std::string& file) {
    setup.firmware.diskRom = file;
    return {};
}

std::string optionRam(Setup& setup, const std::string& size) {
    if (size == "16")
        setup.options.ramSize = 0;
    else if (size == "32")
        setup.options.ramSize = 1;
    else if (size == "48")
        setup.options.ramSize = 2;
    else
        return "--ram takes 16, 32 or 48";
    return {};
}

std::string optionFrequency(Setup& setup, const std::string& text) {
    int32_t khz = 0;
    if (!parseInt(text, khz) || khz < minFrequencyKHz || khz > maxFrequencyKHz)
        return "--frequency takes a number of kHz from " + std::to_string(minFrequencyKHz) + " to " +
               std::to_string(maxFrequencyKHz);
    setup.options.frequencyKHz = khz;
    return {};
}

std::string optionSdInterface(Setup& setup, const std::string&) {
    setup.options.sdInterface = true;
    return {};
}

std::string optionM1Wait(Setup& setup, const std::string&) {
    setup.m1Wait = true;
    return {};
}

std::string optionTableTiming(Setup& setup, const std::string&) {
    setup.m1Wait = false;
    return {};
}

struct MachineOption {
    const char* name;
    const char* argument; // nullptr: the option takes none
    const char* help;
    OptionHandler handler;
};

constexpr MachineOption machineOptions[] = {
    {"--basic", "FILE", "BASIC ROM image (16384 bytes) run as the selected ROM", optionBasic},
    {"--rom-choice", "1.0|1.1|user", "ROM to run: BASIC 1.0, BASIC 1.1 (default) or korvex.rom",
     optionRomChoice},
    {"--firmware", "DIR", "folder searched first for the firmware images", optionFirmware},
    {"--charset", "FILE", "character generator image (8192 bytes)", optionCharset},
    {"--disk-rom", "FILE", "VxDOS disk ROM image (4096 bytes)", optionDiskRom},
    {"--ram", "16|32|48", "RAM size in KB (default 16)", optionRam},
    {"--frequency", "KHZ", "processor frequency, 400 to 40000 kHz (default 4000)", optionFrequency},
    {"--sd-interface", nullptr, "fit the VY5040 SD-card interface", optionSdInterface},
    {"--m1-wait", nullptr, "timing of the real VG5000, every opcode fetch one T-state longer (default)",
     optionM1Wait},
    {"--table-timing", nullptr, "timing of the instruction tables, without the VG5000's M1 wait state",
     optionTableTiming},
};

// ---- Actions -----------------------------------------------------------------------------

struct Cli {
    Machine& machine;
    Driver& driver;
    CliHost& host;
    Session& session = driver.session();
    int32_t untilTimeout = 3000; // frames, for the --until actions that have no --timeout of their own
    std::optional<int32_t> actionTimeout{}; // the --timeout given right after the running action
    bool atPowerOn = true;                  // nothing has run the machine since it was switched on
    bool justTyped = false; // the last action that ran the machine typed text through the routine
};

// Whether a stop signal came, asked once per emulated frame of the debugger's runs: `done` cycles
// have run and `frameEnd` is the end of the frame under way, moved on once passed.
bool stopAtFrameEnd(int64_t done, int64_t frameCycles, int64_t& frameEnd) {
    if (done < frameEnd) return false;
    frameEnd += frameCycles;
    return stopSignal != 0;
}

// An action returns an error text when it failed, empty when it succeeded.
using ActionHandler = std::string (*)(Cli&, const std::string&);

std::string actionFrames(Cli& cli, const std::string& text) {
    int32_t frames = 0;
    if (!parseInt(text, frames) || frames < 0) return "--frames takes a number of frames";
    if (!cli.driver.runFrames(frames, [] { return stopSignal != 0; })) return stoppedText();
    return {};
}

std::string actionHardReset(Cli& cli, const std::string&) {
    cli.driver.hardReset();
    return {};
}

std::string actionReset(Cli& cli, const std::string&) {
    cli.driver.reset();
    return {};
}

std::string actionScreenText(Cli& cli, const std::string&) {
    for (const std::string& line : screenText(cli.machine.renderer, cli.machine.ef9345))
        std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return {};
}

std::string actionScreenshot(Cli& cli, const std::string& path) {
    const WriteResult result =
        writeScreenshot(path, cli.machine.renderer.screen, cli.machine.renderer.config.pixelRepeat);
    if (!result) return "cannot write the screenshot " + path + ": " + result.error;
    return {};
}

std::string actionSaveSnapshot(Cli& cli, const std::string& path) {
    const SnapshotResult result = saveSnapshot(cli.machine, cli.session, path, false);
    if (!result) return "cannot write the snapshot " + path + ": " + result.error;
    return {};
}

std::string actionLoadSnapshot(Cli& cli, const std::string& path) {
    const SnapshotResult result = cli.driver.loadSnapshot(path);
    if (!result) return "snapshot " + path + " refused: " + result.error;
    return {};
}

// Typing as the keyboard simulation does it, without the timer: steps until the text is typed.
// The step gives up after 20 ms of emulated time without the keyboard routine; 500 of those in a
// row are 10 s.
// Text typed right after power-on waits for the prompt: the boot would swallow it.
std::string typeLoadedText(Cli& cli) {
    constexpr int waitsBeforeGivingUp = 500;
    TypingText& typing = cli.session.typing;
    if (cli.atPowerOn) typeOnceReady(typing);
    int waits = 0;
    for (;;) {
        if (stopSignal) {
            stopTyping(typing);
            return stoppedText();
        }
        switch (cli.driver.typingStep()) {
        case TypingStepResult::idle: return {};
        case TypingStepResult::stepDone: waits = 0; break;
        case TypingStepResult::routineNotReached:
            if (++waits >= waitsBeforeGivingUp) {
                stopTyping(typing);
                return "the keyboard routine was not reached within 10 s of emulated time";
            }
            break;
        }
    }
}

// The escapes of --type and --press: \n or \r a carriage return, \\ a backslash.
std::string unescapeText(const std::string& text) {
    std::string unescaped;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == 'n' || next == 'r') {
                unescaped += '\r';
                ++i;
                continue;
            }
            if (next == '\\') {
                unescaped += '\\';
                ++i;
                continue;
            }
        }
        unescaped += text[i];
    }
    return unescaped;
}

std::string actionType(Cli& cli, const std::string& text) {
    loadClipboardText(cli.session.typing, windows1252FromUtf8(unescapeText(text)));
    return typeLoadedText(cli);
}

// Presses the keys of each character as typing by character does live, one key at a time at a
// person's pace; a character no key types presses nothing.
std::string actionPress(Cli& cli, const std::string& text) {
    // From power-on, as --type does: keys pressed while the machine boots are lost.
    if (cli.atPowerOn)
        runUntilReady(cli.machine, cli.session.typing, promptGiveUpFrames + promptSettleFrames);
    if (cli.justTyped) {
        if (std::string error = actionFrames(cli, std::to_string(pressGapFrames)); !error.empty())
            return error;
        cli.justTyped = false;
    }
    const std::string hold = std::to_string(pressHoldFrames), gap = std::to_string(pressGapFrames);
    for (const uint8_t code : vgCodesFromUtf8(unescapeText(text))) {
        const KeyStroke stroke = strokeForCode(code);
        if (stroke.key < 0) continue;
        pressStroke(cli.machine.keyMatrix, stroke, true);
        std::string error = actionFrames(cli, hold);
        pressStroke(cli.machine.keyMatrix, stroke, false);
        if (error.empty()) error = actionFrames(cli, gap);
        if (!error.empty()) return error;
    }
    return {};
}

std::string actionTypeFile(Cli& cli, const std::string& path) {
    ReadResult why;
    if (!loadFileText(cli.session.typing, path, &why)) {
        stopTyping(cli.session.typing);
        return "cannot type the text file " + path + ": " + why.error;
    }
    cli.session.typingFilePath = path;
    return typeLoadedText(cli);
}

std::string actionKey(Cli& cli, const std::string& name) {
    const int key = findKey(name);
    if (key < 0) return "no key named " + name;
    // Right after typing the machine has not yet seen the keyboard up: a person's finger would
    // have left the last key first.
    if (cli.justTyped) {
        if (std::string error = actionFrames(cli, std::to_string(pressGapFrames)); !error.empty())
            return error;
        cli.justTyped = false;
    }
    setKey(cli.machine, key, true);
    std::string error = actionFrames(cli, "3");
    setKey(cli.machine, key, false);
    return error;
}

// Mounts a tape as the tape menu does; the file must exist unless writing is allowed, when a new
// name gives an empty tape.
std::string mountTapeFile(Cli& cli, const std::string& path, bool writable) {
    if (!writable) {
        const InputFile file(path, 0, true);
        if (!file.result()) return "tape image " + path + " " + file.result().error;
    }
    TapeState& tape = cli.machine.tape;
    if (!mountTape(tape, path, cli.host)) return "cannot mount the tape " + path + " (see the warning above)";
    tape.writeProtected = !writable;
    return {};
}

std::string actionTape(Cli& cli, const std::string& path) {
    return mountTapeFile(cli, path, false);
}
std::string actionTapeWritable(Cli& cli, const std::string& path) {
    return mountTapeFile(cli, path, true);
}

std::string actionEject(Cli& cli, const std::string&) {
    if (!unloadTape(cli.machine.tape, cli.host)) return "cannot write the tape back; it stays mounted";
    return {};
}

std::string actionSd(Cli& cli, const std::string& path) {
    const InputFile file(path, 0, true);
    if (!file.result()) return "SD image " + path + " " + file.result().error;
    if (!mountSdImage(cli.machine.sd, path, cli.host))
        return "cannot load the SD image " + path + " (see the warning above)";
    return {};
}

std::string actionTimeout(Cli& cli, const std::string& text) {
    int32_t frames = 0;
    if (!parseInt(text, frames) || frames < 0) return "--timeout takes a number of frames";
    cli.untilTimeout = frames;
    return {};
}

// Runs frame by frame until the text is on the screen.
std::string runUntil(Cli& cli, const std::string& text, int32_t timeout) {
    for (int32_t frame = 0;; ++frame) {
        for (const std::string& line : screenText(cli.machine.renderer, cli.machine.ef9345))
            if (line.find(text) != std::string::npos) return {};
        if (frame >= timeout) break;
        if (std::string error = actionFrames(cli, "1"); !error.empty()) return error;
    }
    return "\"" + text + "\" did not appear within " + std::to_string(timeout) + " frames";
}

std::string actionUntil(Cli& cli, const std::string& text) {
    return runUntil(cli, text, cli.actionTimeout.value_or(cli.untilTimeout));
}

// ---- Debugger ----------------------------------------------------------------------------
// The debugger's own operations: runs and steps one instruction at a time, patches with the
// write floor lowered, lists as its views do. Addresses and bytes in hex, counts in decimal.

struct DebugArguments {
    uint32_t address = 0;
    std::vector<uint32_t> values; // bytes of --poke, or the count
};

// ADDR then `counts` decimal numbers (COUNT, N) or, with `bytes`, one or more hex bytes.
std::string parseDebugArguments(const std::string& text, bool bytes, DebugArguments& parsed) {
    const std::vector<std::string> words = splitWords(text);
    if (words.empty() || !parseHex(words[0], 0xFFFF, parsed.address))
        return "an address is 1 to 4 hex digits (0x allowed)";
    for (size_t i = 1; i < words.size(); ++i) {
        uint32_t value = 0;
        int32_t count = 0;
        if (bytes ? !parseHex(words[i], 0xFF, value) : !(parseInt(words[i], count) && count >= 0))
            return bytes ? "a byte is 1 or 2 hex digits" : "a count is a non-negative decimal number";
        parsed.values.push_back(bytes ? value : static_cast<uint32_t>(count));
    }
    return {};
}

std::string checkAddressAndCount(const std::string& text) {
    DebugArguments parsed;
    std::string error = parseDebugArguments(text, false, parsed);
    if (error.empty() && parsed.values.size() != 1) error = "an address and a count are needed";
    if (error.empty() && parsed.values[0] > 65536) error = "the count goes up to 65536";
    return error;
}

std::string checkAddress(const std::string& text) {
    uint32_t address = 0;
    return parseHex(text, 0xFFFF, address) ? std::string() : "an address is 1 to 4 hex digits (0x allowed)";
}

std::string checkAddressAndBytes(const std::string& text) {
    DebugArguments parsed;
    std::string error = parseDebugArguments(text, true, parsed);
    if (error.empty() && parsed.values.empty()) error = "at least one byte is needed";
    return error;
}

std::string checkCount(const std::string& text) {
    int32_t count = 0;
    return parseInt(text, count) && count >= 0 ? std::string() : "a count is a non-negative decimal number";
}

std::string actionDisassemble(Cli& cli, const std::string& text) {
    DebugArguments parsed;
    parseDebugArguments(text, false, parsed);
    const auto count = static_cast<int32_t>(parsed.values[0]);
    for (const std::string& line :
         disassemblyLines(cli.machine, static_cast<uint16_t>(parsed.address), count))
        std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return {};
}

std::string actionBreak(Cli& cli, const std::string& text) {
    Machine& machine = cli.machine;
    Session& session = cli.session;
    uint32_t address = 0;
    parseHex(text, 0xFFFF, address);
    const int32_t frames = cli.actionTimeout.value_or(cli.untilTimeout);
    const int64_t frameCycles = static_cast<int64_t>(machine.config.frequencyKHz) * 20;
    const int64_t bound = frames * frameCycles;
    runToBreakpoint(machine, session, static_cast<uint16_t>(address), false);
    for (int64_t done = 0, frameEnd = frameCycles; session.debuggerState.running && done < bound;) {
        done += runTick(machine, session, 1);
        if (stopAtFrameEnd(done, frameCycles, frameEnd)) {
            stopRun(machine, session);
            return stoppedText();
        }
    }
    if (!session.debuggerState.running) return {};
    stopRun(machine, session);
    char reason[96];
    std::snprintf(reason, sizeof reason, "PC did not reach %04x within %d frames", address, frames);
    return reason;
}

std::string actionStep(Cli& cli, const std::string& text) {
    int32_t steps = 0;
    parseInt(text, steps);
    for (int32_t i = 0; i < steps; ++i) {
        if (stopSignal) return stoppedText();
        singleStep(cli.machine, cli.session);
    }
    return {};
}

std::string actionRegisters(Cli& cli, const std::string&) {
    std::printf("%s\n", registerLine(cli.machine).c_str());
    std::fflush(stdout);
    return {};
}

std::string actionPoke(Cli& cli, const std::string& text) {
    DebugArguments parsed;
    parseDebugArguments(text, true, parsed);
    std::vector<uint8_t> bytes(parsed.values.begin(), parsed.values.end());
    patchMemory(cli.machine, static_cast<uint16_t>(parsed.address), bytes);
    return {};
}

std::string actionPeek(Cli& cli, const std::string& text) {
    DebugArguments parsed;
    parseDebugArguments(text, false, parsed);
    const auto count = static_cast<int32_t>(parsed.values[0]);
    for (std::string line : peekLines(cli.machine, static_cast<uint16_t>(parsed.address), count)) {
        std::replace(line.begin(), line.end(), '\t', ' ');
        std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
    return {};
}

// An argument check returns the reason a malformed argument is refused, empty when it is fine;
// it runs before anything does, so a bad argument is a usage error and changes nothing.
using ArgumentCheck = std::string (*)(const std::string&);

struct Action {
    const char* name;
    const char* argument; // nullptr: the action takes none
    const char* help;
    ActionHandler handler;
    bool usageErrorOnBadArgument; // a malformed argument is a usage error, not a failure
    ArgumentCheck check = nullptr;
    int argumentWords = 1; // words the argument takes, given to the handler joined by spaces; 0: one or more
};

constexpr Action actions[] = {
    {"--frames", "N", "run N x 20 ms of emulated time (frame interrupt, display, presentation)", actionFrames,
     true},
    {"--hard-reset", nullptr, "power the machine off and on", actionHardReset, false},
    {"--reset", nullptr, "program reset (the Escape key)", actionReset, false},
    {"--screen-text", nullptr, "print the 25 text rows shown, service row first", actionScreenText, false},
    {"--screenshot", "FILE", "write the picture as a bitmap, or as a PNG when FILE ends in .png",
     actionScreenshot, false},
    {"--save-snapshot", "FILE", "write the whole machine to a snapshot (.vud)", actionSaveSnapshot, false},
    {"--load-snapshot", "FILE",
     "restore a snapshot; a damaged file is refused and changes nothing; its tape is written back only "
     "to a file mounted in this run (--tape-rw)",
     actionLoadSnapshot, false},
    {"--type", "TEXT", "type TEXT via the keyboard routine (\\n or \\r: carriage return, \\\\: backslash)",
     actionType, false},
    {"--type-file", "FILE", "type a text file (Windows-1252) through the keyboard routine", actionTypeFile,
     false},
    {"--press", "TEXT",
     "press the keys of TEXT one after the other as typing by character does (escapes as for --type; "
     "from power-on once the machine reads a line)",
     actionPress, false},
    {"--key", "NAME", "hold a key of the VG5000 keyboard (RET, ESPACE, A, ...) for 3 frames", actionKey,
     false},
    {"--tape", "FILE", "mount a tape image (.k7) or recording (.wav), write-protected", actionTape, false},
    {"--tape-rw", "FILE",
     "mount a tape that may be written (created when missing; a .wav records the cassette signal); "
     "written back at the end",
     actionTapeWritable, false},
    {"--eject", nullptr, "eject the tape, writing it back when it was changed", actionEject, false},
    {"--sd", "FILE", "load an SD-card image (written back at the end when changed)", actionSd, false},
    {"--until", "TEXT", "run frames until TEXT is on the screen; fails after the --timeout bound",
     actionUntil, false},
    {"--timeout", "FRAMES",
     "bound of the --until or --break just before, or else of those after (default 3000)", actionTimeout,
     true},
    {"--disassemble", "ADDR COUNT", "list COUNT instructions from ADDR as the debugger does",
     actionDisassemble, false, checkAddressAndCount, 2},
    {"--break", "ADDR", "run until PC reaches ADDR (after at least one instruction); fails after --timeout",
     actionBreak, false, checkAddress},
    {"--step", "N", "execute N single instructions as the debugger's Next step", actionStep, false,
     checkCount},
    {"--registers", nullptr, "print the Z80 registers on one line", actionRegisters, false},
    {"--poke", "ADDR BYTE...", "write bytes from ADDR, also into the ROM, as the debugger's Modify",
     actionPoke, false, checkAddressAndBytes, 0},
    {"--peek", "ADDR COUNT", "print COUNT bytes from ADDR as the debugger's dump (ADDR, BYTE in hex)",
     actionPeek, false, checkAddressAndCount, 2},
};

// ---- Command line ------------------------------------------------------------------------

void printHelp() {
    std::printf("usage: korvex-cli [machine options] [actions]\n\n"
                "Runs the emulated VG5000 without a window. Actions are carried out in the order given.\n"
                "Exit status: 0 all actions succeeded, 1 one failed, 2 usage error.\n\nMachine options:\n");
    auto line = [](const char* name, const char* argument, const char* help) {
        std::string left = std::string("  ") + name + (argument ? std::string(" ") + argument : "");
        std::printf("%-28s %s\n", left.c_str(), help);
    };
    for (const MachineOption& option : machineOptions) line(option.name, option.argument, option.help);
    std::printf("\nActions:\n");
    for (const Action& action : actions) line(action.name, action.argument, action.help);
    line("--help", nullptr, "show this text");
    std::printf("\nOn its own:\n");
    line("--convert", "IN OUT [--baud 1200|2400]",
         "convert a tape: .k7 to .wav (the VG5000's signal, 2400 bauds unless 1200 as CSAVE writes) or .wav "
         "to .k7");
    std::printf("\nFirmware images (basic10.rom, basic11.rom, vxdos.rom, charset.rom) are looked for in the\n"
                "--firmware folder, then in ./firmware, beside the program and in the user's data folder;\n"
                "known dumps are recognised by content under any name and inside .zip files;\n"
                "our own firmware stands in for those not found.\n");
}

int usageError(const std::string& text) {
    std::fprintf(stderr, "korvex-cli: %s (see --help)\n", text.c_str());
    return 2;
}

int fail(const std::string& text) {
    std::fprintf(stderr, "korvex-cli: %s\n", text.c_str());
    return 1;
}

std::filesystem::path executableFolder(const char* argv0) {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) self = std::filesystem::absolute(argv0, error);
    return error ? std::filesystem::path() : self.parent_path();
}

struct PlannedAction {
    const Action* action;
    std::string argument;
    std::optional<int32_t> timeout; // --until or --break with a --timeout right after it
};

// The explicit firmware files must load: a missing file or one of the wrong size stops the run.
std::string checkExplicitFirmware(const FirmwarePaths& paths, const FirmwareImages& firmware,
                                  const FirmwareReport& report) {
    const std::pair<const std::string*, bool> explicitFiles[] = {
        {&paths.basic10, firmware.basic10Supplied},
        {&paths.basic11, firmware.basic11Supplied},
        {&paths.diskRom, firmware.diskRomSupplied},
        {&paths.characterSet, firmware.characterSetSupplied},
    };
    for (const auto& [path, supplied] : explicitFiles) {
        if (path->empty() || supplied) continue;
        for (const Warning& problem : report.problems)
            if (problem.detail.starts_with(*path)) return warningLine(problem, Language::english);
        return "firmware image " + *path + " could not be loaded";
    }
    return {};
}

int convert(int argc, char** argv) {
    int32_t baud = fastBaud;
    if (argc == 6 && std::string(argv[4]) == "--baud") {
        if (!parseInt(argv[5], baud) || (baud != fastBaud && baud != slowBaud))
            return usageError("--baud takes 1200 or 2400");
        if (!isSignalPath(argv[3])) return usageError("--baud is for a .k7 written as a .wav");
    } else if (argc != 4) {
        return usageError("--convert takes IN OUT [--baud 1200|2400] and nothing else");
    }
    const ConvertResult result = convertTapeFile(argv[2], argv[3], baud);
    if (!result.summary.empty()) std::printf("%s: %s\n", argv[3], result.summary.c_str());
    return result.ok ? 0 : fail(result.error);
}

int run(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--convert") return convert(argc, argv);
    Setup setup;
    std::vector<PlannedAction> planned;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            printHelp();
            return 0;
        }
        auto takeArgument = [&](const char* argument, std::string& value) {
            if (!argument) return true;
            if (i + 1 >= argc) return false;
            value = argv[++i];
            return true;
        };
        bool known = false;
        for (const MachineOption& option : machineOptions) {
            if (word != option.name) continue;
            known = true;
            if (!planned.empty()) return usageError(word + " is a machine option: put it before the actions");
            std::string value;
            if (!takeArgument(option.argument, value)) return usageError(word + " needs " + option.argument);
            if (std::string error = option.handler(setup, value); !error.empty()) return usageError(error);
        }
        for (const Action& action : actions) {
            if (word != action.name) continue;
            known = true;
            std::string value;
            if (!takeArgument(action.argument, value)) return usageError(word + " needs " + action.argument);
            // The further words of a multi-word argument; with 0 words, as many as come before
            // the next option.
            for (int taken = 1;
                 action.argument &&
                 (action.argumentWords == 0 ? i + 1 < argc && !std::string_view(argv[i + 1]).starts_with("--")
                                            : taken < action.argumentWords);
                 ++taken) {
                if (i + 1 >= argc) return usageError(word + " needs " + action.argument);
                value += ' ';
                value += argv[++i];
            }
            // A --timeout right after an --until or a --break bounds that one.
            int32_t frames = 0;
            if (action.handler == actionTimeout && !planned.empty() &&
                (planned.back().action->handler == actionUntil ||
                 planned.back().action->handler == actionBreak) &&
                !planned.back().timeout && parseInt(value, frames) && frames >= 0) {
                planned.back().timeout = frames;
                continue;
            }
            planned.push_back({&action, value, std::nullopt});
        }
        if (!known) return usageError("unknown option " + word);
    }
    // Arguments that can be checked before anything runs are usage errors.
    for (const PlannedAction& step : planned) {
        int32_t number = 0;
        if (step.action->usageErrorOnBadArgument && (!parseInt(step.argument, number) || number < 0))
            return usageError(std::string(step.action->name) + " takes a non-negative number");
        if (step.action->check)
            if (std::string error = step.action->check(step.argument); !error.empty())
                return usageError(std::string(step.action->name)
                                      .append(" ")
                                      .append(step.argument)
                                      .append(": ")
                                      .append(error));
    }

    CliHost host;
    auto machine = std::make_unique<Machine>(host);
    Driver driver(*machine);
    driver.applyOptions(setup.options);

    FirmwarePaths& paths = setup.firmware;
    if (!setup.basicFile.empty()) {
        switch (setup.options.romChoice) {
        case RomChoice::basic10: paths.basic10 = setup.basicFile; break;
        case RomChoice::basic11: paths.basic11 = setup.basicFile; break;
        default: return usageError("--basic replaces BASIC 1.0 or 1.1; --rom-choice user runs korvex.rom");
        }
    }
    if (!setup.firmwareFolder.empty()) paths.folders.push_back(setup.firmwareFolder);
    for (const auto& folder :
         defaultFirmwareFolders(driver.session().programFolder, executableFolder(argv[0])))
        paths.folders.push_back(folder);
    const FirmwareReport report = driver.loadFirmware(paths);
    if (std::string error = checkExplicitFirmware(paths, machine->firmware, report); !error.empty())
        return fail(error);
    for (const Warning& problem : report.problems) printWarning(problem);
    std::string running = firmwareDescription(machine->firmware, setup.options.romChoice);
    if (setup.options.romChoice != RomChoice::userRom) {
        const FirmwareOrigin& basic = machine->firmware.origins[static_cast<size_t>(
            setup.options.romChoice == RomChoice::basic10 ? FirmwareKind::basic10 : FirmwareKind::basic11)];
        if (basic.status == FirmwareStatus::badDump) running += " (a known bad dump: " + basic.path + ")";
        if (basic.status == FirmwareStatus::unknown) running += " (an unknown image: " + basic.path + ")";
    }
    std::fprintf(stderr, "korvex-cli: running %s\n", running.c_str());
    // Say where the images in use were looked for, so a user who has them sees where they go.
    for (std::string missing : report.missing)
        for (const FirmwareKind kind : missingFirmware(
                 neededFirmware(setup.options.romChoice, setup.options.sdInterface), machine->firmware))
            if (missing.starts_with(firmwareFile(kind).fileName)) {
                for (size_t at; (at = missing.find("\n  ")) != std::string::npos;)
                    missing.replace(at, 3, 1, ' ');
                std::fprintf(stderr, "korvex-cli: our own firmware stands in: %s\n", missing.c_str());
            }

    driver.setM1Wait(setup.m1Wait);
    driver.hardReset();

    Cli cli{*machine, driver, host};
    std::string error;
    stopOnSignals();
    for (const PlannedAction& step : planned) {
        if (stopSignal) {
            error = stoppedText();
            break;
        }
        cli.actionTimeout = step.timeout;
        error = step.action->handler(cli, step.argument);
        if (!error.empty()) break;
        // Mounting media and looking at the machine leave it where it was; a hard reset starts
        // it again.
        const ActionHandler handler = step.action->handler;
        const bool runsNothing = handler == actionTape || handler == actionTapeWritable ||
                                 handler == actionEject || handler == actionSd || handler == actionTimeout ||
                                 handler == actionScreenText || handler == actionScreenshot ||
                                 handler == actionSaveSnapshot || handler == actionDisassemble ||
                                 handler == actionRegisters || handler == actionPeek || handler == actionPoke;
        cli.atPowerOn = handler == actionHardReset || (cli.atPowerOn && runsNothing);
        cli.justTyped = handler == actionType || handler == actionTypeFile || (cli.justTyped && runsNothing);
    }
    // As at exit: the tape and the SD image go back to their files, also after a failed action.
    // Each failure is said: an action's error does not hide a lost tape.
    const Machine::WriteBack written = machine->writeBackImages();
    int status = error.empty() ? 0 : fail(error);
    if (!written.tape)
        status = fail("cannot write the tape back to " + machine->tape.path + ": " + written.tape.error);
    if (!written.sd)
        status = fail("cannot write the SD image back to " + machine->sd.path + ": " + written.sd.error);
    return status;
}

} // namespace
} // namespace korvex

int main(int argc, char** argv) {
    return korvex::run(argc, argv);
}
