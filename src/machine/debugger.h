// The debugger: it freezes the machine and drives it by hand. Run to a breakpoint (or freely until
// Stop), one instruction at a time, or over a subroutine call; patch bytes (the ROM included),
// load a binary file, fill 4 KB; and the text of every view (registers, ports, disassembly,
// memory and video RAM dumps, the clipboard copy).
//
// Every decision is here, as plain functions of the machine: the desktop dialog and the headless
// program's actions only read fields, call these and show the lines they return. Execution always
// goes through runSlice(1), one instruction at a time, so video timing, interrupts and the speaker
// behave exactly as in a normal run. While the debugger is open the machine stays paused
// (setPause refuses every change) and advances only when the debugger steps it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

struct Machine;
struct Session;
struct Ef9345State;

enum class DebugRunMode : int32_t {
    free = 0,         // run, ignoring the breakpoint, until Stop
    toBreakpoint = 1, // run until PC comes to the breakpoint
    singleStep = 2,
    stepOver = 3, // run until PC comes to the instruction after a CALL or HALT
};

struct DebuggerState {
    uint16_t breakpoint = 0;     // where a run stops: the user's breakpoint or the step-over target
    int32_t stepOverTarget = -1; // address after the CALL or HALT at PC, else -1
    DebugRunMode runMode = DebugRunMode::free;
    bool running = false;    // a run is under way (the dialog's 100 ms timer)
    bool savedPause = false; // `paused` as it was when the debugger opened
};

inline constexpr int debuggerTickInstructions = 5000; // one 100 ms tick of a run
inline constexpr int pcDisassemblyLineCount = 20;
inline constexpr int fillSize = 4096;

// ---- Opening and closing -----------------------------------------------------------------

// Remembers the pause state and pauses; from then on setPause changes nothing.
void openDebugger(Machine& machine, Session& session);
// Keeps the three fields for the next opening (and the options file), ends a run and puts back
// the pause state from before the opening.
void closeDebugger(Machine& machine, Session& session, uint16_t dumpAddress, uint16_t loadAddress,
                   uint8_t fillByte);

// True while a run is under way that stops at `breakpoint`: every instruction must be looked at,
// so the machine advances by runSlice(1) only.
bool breakpointArmed(const Session& session);

// A hex field as typed: at most `maxDigits` characters are taken; text that is not a number
// gives 0.
uint32_t readHexField(std::string_view text, int maxDigits);

// ---- Execution -----------------------------------------------------------------------------

// The user's breakpoint taken from its field: breakpoint = shownBreakpoint = address. Recomputes
// the step-over target from the instruction at PC.
void takeBreakpoint(Machine& machine, Session& session, uint16_t address);
// "Run to the breakpoint": with `breakpointDisabled` the run ignores it and goes on until Stop.
void runToBreakpoint(Machine& machine, Session& session, uint16_t address, bool breakpointDisabled);
// "Next step": ends a run and executes one instruction, then redraws and presents the picture.
void nextStep(Machine& machine, Session& session, uint16_t address);
// "Subroutine jump": over a CALL or HALT, a run to the instruction after it; on anything else
// (RST included) a single step.
void stepOver(Machine& machine, Session& session, uint16_t address);
// Ends a run.
void stopRun(Machine& machine, Session& session);
// One instruction, the picture redrawn and presented (the single step itself).
void singleStep(Machine& machine, Session& session);
// One tick of a run: up to `instructions` instructions, stopping when PC comes to the breakpoint
// (tested after each instruction, so a run started on the breakpoint executes it first). Returns
// the cycles that passed; `running` says whether the run goes on.
int64_t runTick(Machine& machine, Session& session, int instructions = debuggerTickInstructions);
// stepOverTarget from the instruction at PC: the next address when its text holds CALL or HALT.
void updateStepOverTarget(Machine& machine, Session& session);

// ---- Memory --------------------------------------------------------------------------------

// Writes through writeMemory with the write floor lowered to 0, so the ROM image changes too;
// bytes on addresses the memory map refuses (above the RAM top, the disk ROM) are dropped.
void patchMemory(Machine& machine, uint16_t address, std::span<const uint8_t> bytes);
// "Refresh": the dump panel from `address`.
void refreshDump(Session& session, uint16_t address);
// "Modify": one byte at `address` (ROM included); the dump address moves to the next byte.
void modifyByte(Machine& machine, Session& session, uint16_t address, uint8_t value);
// "Load binary file": the file's bytes from `address` up, wrapping past 0xFFFF. False when the
// file cannot be read; memory is then unchanged.
bool loadBinaryFile(Machine& machine, Session& session, uint16_t address, const std::string& path);
// "Load 4 KB": 4096 bytes of `value` from `address`, wrapping; the ROM area is not changed.
void fillMemory(Machine& machine, Session& session, uint16_t address, uint8_t value);

// ---- Views ---------------------------------------------------------------------------------

// Labels of the register fields, in the dialog's order (three rows of five).
inline constexpr std::array<const char*, 15> cpuFieldLabels = {
    "PC", "SP", "IY", "IX", "IFF", "AF", "BC", "DE", "HL", "I", "A'F'", "B'C'", "D'E'", "H'L'", "R"};
inline constexpr std::array<const char*, 15> ef9345FieldLabels = {
    "R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7", "TGS", "MAT", "PAT", "DOR", "ROR", "Status", "Index"};

struct RegisterPanel {
    std::array<std::string, 15> cpu;    // lowercase hex, in the order of cpuFieldLabels
    std::array<std::string, 15> ef9345; // lowercase hex, in the order of ef9345FieldLabels
    std::array<std::string, 3> cycles;  // frameCycles, bandCycles, bandIndex in decimal
};
RegisterPanel registerPanel(const Machine& machine);

// The editable fields as the dialog shows them: the user's breakpoint, the dump address and the
// byte there, the load address and the fill byte.
struct FieldTexts {
    std::string breakpoint, dumpAddress, value, loadAddress, fillByte;
};
FieldTexts fieldTexts(const Machine& machine, const Session& session);
// The register panel on one line: "PC=0000 SP=f000 ... R=00".
std::string registerLine(const Machine& machine);

// Ports 0x80-0x8F, 0xA0-0xAF and 0xC0-0xCF: the first port, then each latch after a tab, then
// the bytes as characters.
std::vector<std::string> portListLines(const Machine& machine);
// `count` listing lines from `address`, one instruction after the other (addresses wrap).
std::vector<std::string> disassemblyLines(const Machine& machine, uint16_t address, int32_t count);
// 20 instructions from PC, in upper case.
std::vector<std::string> pcDisassemblyLines(const Machine& machine);
// The lower panel from `address` up to 4 KB on, never past 0xFFFF: the disassembly in upper
// case, and the dump in lines of 16 bytes.
std::vector<std::string> dumpDisassemblyLines(const Machine& machine, uint16_t address);
std::vector<std::string> memoryDumpLines(const Machine& machine, uint16_t address);
// The 16 KB of video RAM in 1024 lines of 16 bytes.
std::vector<std::string> videoRamLines(const Ef9345State& chip);
// `count` bytes from `address` in dump lines, addresses wrapping.
std::vector<std::string> peekLines(const Machine& machine, uint16_t address, int32_t count);

// A line for a list without tab stops of its own: each tab advances to the next multiple of
// `tabWidth` characters (at least one space).
std::string expandTabs(std::string_view line, int tabWidth);

// The selected lines as the clipboard receives them: tabs turned to spaces, each line ending in
// CR LF, at most 64996 bytes of lines (the lines that would go past are left out).
std::string clipboardText(const std::vector<std::string>& lines);

} // namespace korvex
