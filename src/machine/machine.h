// The whole emulated VG5000 in one record: every chip's state by value, wired together here.
//
// The memory map and the port map decode in this file; the run loop advances the time bases
// (frame interrupt, display bands). Only hardware lives here: the state of the run (settings,
// folders, typing, debugger, pause) is the Session beside it, and the functions that need both
// take both. The machine talks back only through its Host.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "chips/ef9345.h"
#include "chips/host.h"
#include "chips/joysticks.h"
#include "chips/key_matrix.h"
#include "chips/memory.h"
#include "chips/printer.h"
#include "chips/render.h"
#include "chips/sd_card.h"
#include "chips/tape.h"
#include "formats/options.h"
#include "machine/keyboard.h"
#include "machine/session.h"
#include "z80/cpu_state.h"

namespace korvex {

struct RunClock {
    int32_t frameCycles = 0; // cycles since the last frame interrupt
    int32_t framePeriod = 80000;
    int32_t bandCycles = 0;    // cycles since the last display band
    int32_t bandPeriod = 2580; // frequencyKHz * 20 / 31: 31 bands take 20 ms at any frequency
    int32_t bandIndex = 0;     // next display band, 0-30
    int32_t speakerSum = 0;    // cycles of the last slice with the speaker high
};

// What the hardware takes from the settings: set by configureHardware.
struct HardwareConfig {
    int32_t frequencyKHz = 4000; // the processor's clock
    bool sdInterface = false;    // the VY5040 SD-card interface is plugged in
    RomChoice romChoice = RomChoice::basic11;
    std::string userRomPath = "korvex.rom"; // the user's ROM, read by each hard reset
};

inline constexpr uint16_t frameInterruptRequest = 0x00FF;
inline constexpr int displayBands = 31;

struct Machine {
    explicit Machine(Host& host);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Host& host; // the chips report through it while they run (tape warnings, frames)

    HardwareConfig config;

    // Processor, memory and ports.
    CpuState cpu;
    FirmwareImages firmware;
    RomSet rom;
    MemoryMap memory;
    std::array<uint8_t, 256> ioPorts{}; // last byte written to each port
    int speakerLevel = 0;               // set by OUT 0xAF
    KeyMatrix keyMatrix;                // ports 0x80-0x87
    Joysticks joysticks;                // ports 0x07 and 0x08
    Printer printer;
    // The VG5000 holds WAIT for a clock in every M1 cycle: each opcode fetch takes one T-state more
    // than the instruction tables. Its ROM's cassette routines need it. Not in korvex.ini.
    bool m1Wait = true;

    RunClock clock;
    int64_t cycleCount = 0; // emulated cycles since the machine was made, advanced after each core call

    Ef9345State ef9345;
    Renderer renderer;

    TapeState tape;
    SdCard sd;
    KeyMap keyMap;

    // Z80 bus.
    uint8_t readMemory(uint16_t address) const { return memory.read(address); }
    void writeMemory(uint16_t address, uint8_t value) { memory.write(address, value); }
    uint8_t portIn(uint16_t port);
    void portOut(uint16_t port, uint8_t value);
    // Only the cassette port reads busCycle(): the core works out its position for that one.
    bool timesPort(uint16_t port) const { return static_cast<uint8_t>(port) == 0xAF; }
    void dispatchTrap(CpuState& state);
    void unknownOpcode(std::string_view line) { host.logLine(line); }

    // Run loop.
    // Returns the cycles that passed. With `oneByOne` the core gets a budget of 1, one
    // instruction per call (singleStepping decides it for a run).
    int32_t runSlice(int32_t cycles, bool oneByOne = false);
    // During a port access or the trap: the emulated cycle at which the instruction making it
    // (the pass, for a repeating block instruction) began, the same whether the core runs one
    // instruction per call or many. What the cassette signal is timed by.
    int64_t busCycle() const { return cycleCount + cpu.busCycles; }
    // Power-on without files: processor, display, clocks, ROM and RAM start afresh with `keyMap` in
    // force, as configured; the tape and SD image stay as they are. The user's hard reset is the
    // driver's (hardResetWithFiles), which reads korvex.key and reloads the tape and SD image first.
    void hardReset(const KeyMap& keyMap = KeyMap{});
    void programReset();
    void updateBandPeriod();

    // Memory map.
    void selectRom(); // by config.romChoice
    void clearRam();
    void remapMemory(); // after ramTop, writeFloor, sdInterface or the ROM image changed
    void setRamSize(int32_t ramSize);
    void setSdInterface(bool present);
    void setWriteFloor(int32_t floor);

    // As at exit: a modified tape and SD image go back to their files; one that cannot is
    // offered to the host (retry, save as, discard). Each result is ok when there was nothing to
    // write, it was all written, or the host settled it.
    struct WriteBack {
        WriteResult tape{true, {}};
        WriteResult sd{true, {}};
    };
    WriteBack writeBackImages();

    // An interrupt request between instructions (nmiRequest, or a maskable one): the core's
    // cpuInterrupt, kept in machine.cpp with the rest of the core's use.
    void interrupt(uint16_t request);

    // Run loop internals.
    int32_t execute(int32_t budget); // one core call, with or without the M1 wait state
    void takeUpWaitingSearch();
};

// The hardware's configuration from the run's options (the clock, the SD interface, the ROM and
// the user's ROM file), after they changed; the memory map follows at the next remap.
void configureHardware(Machine& machine, const Session& session);
// Takes the settings as a fresh start does (memory size, SD interface, clock); a hard reset then
// starts the machine with them.
void applyOptions(Machine& machine, Session& session, const Options& options);
// The memory size and the SD interface, changed at once, setting and hardware.
void setRamSize(Machine& machine, Session& session, int32_t ramSize);
void setSdInterface(Machine& machine, Session& session, bool present);

// Power-on without files, with the hardware configured from the session first (Machine::hardReset).
void hardReset(Machine& machine, const Session& session, const KeyMap& keyMap = KeyMap{});

// Whether the run looks at every instruction (the debugger, a breakpoint, a watch): runSlice must
// then run one instruction per core call. The one place that decides it.
bool singleStepping(const Session& session);
// A slice of the run: runSlice, one instruction per core call when singleStepping says so.
int32_t runSlice(Machine& machine, const Session& session, int32_t cycles);

// Each port's last byte written, with the keyboard rows and the joysticks as the processor reads
// them: the ports as the debugger lists them and a libretro save state keeps them.
std::array<uint8_t, 256> portBytes(const Machine& machine);

// The debugger holds the pause while it is open: a change is refused then.
void setPause(Machine& machine, Session& session, bool on);

} // namespace korvex
