#include "machine/machine.h"

#include <algorithm>

#include "machine/debugger.h"
#include "z80/z80.h"

namespace korvex {

Machine::Machine(Host& hostInterface) : host(hostInterface) {
    memory.ramTop = ramTopFor(Options{}.ramSize); // until the settings say otherwise
    rom.image = &firmware.basic11;
    remapMemory();
}

// ---- Ports -------------------------------------------------------------------------------

uint8_t Machine::portIn(uint16_t port) {
    const uint8_t p = static_cast<uint8_t>(port);
    switch (p) {
    case 0xCF: return ef9345Read(ef9345, renderer, ef9345.latch);
    case 0xF0: return sdPortRead(sd, ioPorts[0xF0]);
    case 0x01: // the joystick bytes answer crossed on 0x00 and 0x01 too
    case joystickPort[0]: return joysticksByte(joysticks, 0);
    case 0x00:
    case joystickPort[1]: return joysticksByte(joysticks, 1);
    case 0xAF: return tapeInputBit(tape, busCycle(), config.frequencyKHz, host); // 0 but from a recording
    default:
        return p >= keyboardRowPort && p < keyboardRowPort + keyMatrixRows
                   ? keyMatrixRow(keyMatrix, p - keyboardRowPort)
                   : 0;
    }
}

void Machine::portOut(uint16_t port, uint8_t value) {
    const uint8_t p = static_cast<uint8_t>(port);
    ioPorts[p] = value;
    // A byte written to an input port reads back until a key or a joystick changes it.
    if (p >= keyboardRowPort && p < keyboardRowPort + keyMatrixRows)
        keyMatrix.rows[p - keyboardRowPort] = value;
    switch (p) {
    case joystickPort[0]: joysticks.bytes[0] = value; break;
    case joystickPort[1]: joysticks.bytes[1] = value; break;
    case 0x11: printerWrite(printer, value); break;
    case 0x8F: ef9345.latch = value; break;
    case 0xCF: ef9345Write(ef9345, renderer, ef9345.latch, value); break;
    case 0xAF: {
        const int level = (value & 0x09) ? 1 : 0;
        if (level != speakerLevel) {
            speakerLevel = level;
            cpu.stopRequested = true; // the run loop reads the level again from the next instruction
        }
        tapePortWrite(tape, value, busCycle(), config.frequencyKHz, host);
        break;
    }
    case 0xF0: sdPortWrite(sd, value); break;
    default: break;
    }
}

void Machine::dispatchTrap(CpuState& state) {
    const auto stackWord =
        static_cast<uint16_t>(readMemory(state.sp) | readMemory(static_cast<uint16_t>(state.sp + 1)) << 8);
    tapeTrap(tape, state, rom, host, stackWord);
}

// ---- Run loop ----------------------------------------------------------------------------

bool singleStepping(const Session& session) {
    return session.watchEveryInstruction || session.debuggerOpen || breakpointArmed(session);
}

int32_t runSlice(Machine& machine, const Session& session, int32_t cycles) {
    return machine.runSlice(cycles, singleStepping(session));
}

// The core inlined here sees that the processor's registers lie inside the machine: one base
// register serves both, and more are left for PC and the budget.
int32_t Machine::execute(int32_t budget) {
    return m1Wait ? z80detail::execute<true>(cpu, *this, budget)
                  : z80detail::execute<false>(cpu, *this, budget);
}

void Machine::interrupt(uint16_t request) {
    cpuInterrupt(cpu, *this, request);
}

int32_t Machine::runSlice(int32_t cycles, bool oneByOne) {
    // A recording is read and written by the ROM's own routines: no trap in their way.
    const bool patches = !isSignalTape(tape);
    if (rom.patched != patches) setTapePatches(rom, patches);
    if (tape.searchWaiting) takeUpWaitingSearch();

    // The speaker level is read before each instruction. One instruction per core call does
    // that plainly; given the rest of the slice instead, the core does the same instructions
    // (see cpuExecute) and stops where the level changes (portOut asks it to), so the sum is the
    // same, and a halted processor spends the rest of the slice at once.
    int32_t total = 0;
    int32_t speaker = 0;
    while (total < cycles) {
        const int32_t level = speakerLevel;
        const int32_t budget = oneByOne ? 1 : cycles - total;
        const int32_t used = budget - execute(budget);
        total += used;
        cycleCount += used;
        speaker += used * level;
    }
    clock.speakerSum = speaker;
    tapeAdvance(tape, cycleCount, config.frequencyKHz, host);

    if (ef9345.busyCycles > 0) ef9345.busyCycles -= total;

    // Each time base fires at most once per slice; the excess carries over.
    clock.frameCycles += total;
    if (clock.frameCycles > clock.framePeriod) {
        clock.frameCycles -= clock.framePeriod;
        cpuInterrupt(cpu, *this, frameInterruptRequest);
    }
    clock.bandCycles += total;
    if (clock.bandCycles > clock.bandPeriod) {
        clock.bandCycles -= clock.bandPeriod;
        renderBand(renderer, ef9345, clock.bandIndex);
        if (++clock.bandIndex >= displayBands) {
            clock.bandIndex = 0;
            host.presentFrame(renderer.screen);
        }
    }
    return total;
}

// A tape mounted while a load waits for one: PLAY pressed late.
void Machine::takeUpWaitingSearch() {
    const uint16_t at = tape.searchEntry.sp;
    const auto entryWord =
        static_cast<uint16_t>(readMemory(at) | readMemory(static_cast<uint16_t>(at + 1)) << 8);
    tapeTakeUpWaitingSearch(tape, cpu, entryWord);
}

void configureHardware(Machine& machine, const Session& session) {
    machine.config.frequencyKHz = session.options.frequencyKHz;
    machine.config.sdInterface = session.options.sdInterface;
    machine.config.romChoice = session.options.romChoice;
    machine.config.userRomPath = session.userRomPath;
}

void applyOptions(Machine& machine, Session& session, const Options& options) {
    session.options = options;
    configureHardware(machine, session);
    setRamSize(machine, session, options.ramSize);
    setSdInterface(machine, session, options.sdInterface);
    machine.updateBandPeriod();
}

void setRamSize(Machine& machine, Session& session, int32_t ramSize) {
    session.options.ramSize = ramSize;
    machine.setRamSize(ramSize);
}

void setSdInterface(Machine& machine, Session& session, bool present) {
    session.options.sdInterface = present;
    machine.setSdInterface(present);
}

void hardReset(Machine& machine, const Session& session, const KeyMap& keyMap) {
    configureHardware(machine, session);
    machine.hardReset(keyMap);
}

void Machine::hardReset(const KeyMap& keys) {
    cpuReset(cpu);
    ef9345Reset(ef9345, renderer, firmware.characterSet);
    ef9345.busyCycles = 0;
    clock.framePeriod = 80000;
    updateBandPeriod();
    buildPalette(renderer);
    selectRom();
    releaseAllInputs(keyMatrix, joysticks);
    keyMap = keys;
    clearRam();
    host.refreshStatusBar();
    programReset();
    cpu.pc = 0x0000;
}

void Machine::programReset() {
    clock.frameCycles = clock.bandCycles = 0;
    clock.bandIndex = 0;
    speakerLevel = 0;
    tapeStopMotor(tape);
    releaseAllInputs(keyMatrix, joysticks);
    cpu.pc = 0x0033;
    // A processor halted in a wait for a key leaves the HALT: left set, the next interrupt would
    // step PC past a byte of the reset routine.
    cpu.iff &= static_cast<uint8_t>(~iffHalted);
}

Machine::WriteBack Machine::writeBackImages() {
    WriteBack result;
    if (tape.loaded && tape.modified) {
        result.tape = flushTape(tape);
        if (!result.tape && host.offerWriteBack(FileKind::tape, result.tape)) result.tape = {true, {}};
    }
    if (sdImageNeedsWriteBack(sd)) {
        result.sd = flushSdImage(sd);
        if (!result.sd && host.offerWriteBack(FileKind::sdImage, result.sd)) result.sd = {true, {}};
    }
    return result;
}

std::array<uint8_t, 256> portBytes(const Machine& machine) {
    std::array<uint8_t, 256> ports = machine.ioPorts;
    std::copy(machine.keyMatrix.rows.begin(), machine.keyMatrix.rows.end(), ports.begin() + keyboardRowPort);
    ports[joystickPort[0]] = machine.joysticks.bytes[0];
    ports[joystickPort[1]] = machine.joysticks.bytes[1];
    return ports;
}

void setPause(Machine& machine, Session& session, bool on) {
    if (session.debuggerOpen) return;
    session.paused = on;
    machine.host.pauseChanged(on);
}

void Machine::updateBandPeriod() {
    clock.bandPeriod = config.frequencyKHz * 20 / displayBands;
}

// ---- Memory map --------------------------------------------------------------------------

void Machine::selectRom() {
    korvex::selectRom(rom, firmware, config.romChoice, config.userRomPath.c_str());
    remapMemory();
}

void Machine::clearRam() {
    korvex::clearRam(memory, firmware.diskRom, config.sdInterface);
}

void Machine::remapMemory() {
    mapMemory(memory, rom, firmware.diskRom, config.sdInterface);
}

void Machine::setRamSize(int32_t ramSize) {
    memory.ramTop = ramTopFor(ramSize);
    remapMemory();
}

void Machine::setSdInterface(bool present) {
    config.sdInterface = present;
    remapMemory();
}

void Machine::setWriteFloor(int32_t floor) {
    memory.writeFloor = floor;
    remapMemory();
}

} // namespace korvex
