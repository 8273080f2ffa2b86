#include "machine/debugger.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "formats/atomic_file.h"
#include "machine/disassembler.h"
#include "machine/machine.h"

namespace korvex {

namespace {

std::string hex4(uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value & 0xFFFF);
    return text;
}

std::string hex2(uint32_t value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02x", value & 0xFF);
    return text;
}

std::string upperCase(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// "aaaa\tbb\tbb...  chars": the printable bytes as themselves, the others as ".".
std::string dumpLine(uint32_t address, const uint8_t* bytes, size_t count) {
    std::string line = hex4(address);
    for (size_t i = 0; i < count; ++i) {
        line += '\t';
        line += hex2(bytes[i]);
    }
    line += "  ";
    for (size_t i = 0; i < count; ++i)
        line += bytes[i] >= 0x20 && bytes[i] <= 0x7F ? static_cast<char>(bytes[i]) : '.';
    return line;
}

// The lower panel ends 4 KB on, or at 0xFFFF: it never wraps.
int32_t dumpEnd(uint16_t address) {
    return std::min<int32_t>(address + 0x1000, 0xFFFF);
}

bool stopsAtBreakpoint(DebugRunMode mode) {
    return mode == DebugRunMode::toBreakpoint || mode == DebugRunMode::stepOver;
}

// Writes with the write floor lowered to 0 for the duration.
class LoweredWriteFloor {
  public:
    explicit LoweredWriteFloor(Machine& m) : machine(m), saved(m.memory.writeFloor) {
        machine.setWriteFloor(0);
    }
    ~LoweredWriteFloor() { machine.setWriteFloor(saved); }
    LoweredWriteFloor(const LoweredWriteFloor&) = delete;
    LoweredWriteFloor& operator=(const LoweredWriteFloor&) = delete;

  private:
    Machine& machine;
    int32_t saved;
};

} // namespace

// ---- Opening and closing -----------------------------------------------------------------

void openDebugger(Machine& machine, Session& session) {
    if (session.debuggerOpen) return;
    DebuggerState& state = session.debuggerState;
    state.savedPause = session.paused;
    setPause(machine, session, true); // before the debugger counts as open, or setPause would refuse it
    session.debuggerOpen = true;
    state.running = false;
    updateStepOverTarget(machine, session);
}

void closeDebugger(Machine& machine, Session& session, uint16_t dumpAddress, uint16_t loadAddress,
                   uint8_t fillByte) {
    if (!session.debuggerOpen) return;
    session.debugger.dumpAddress = dumpAddress;
    session.debugger.loadAddress = loadAddress;
    session.debugger.fillByte = fillByte;
    session.debuggerState.running = false;
    session.debuggerOpen = false;
    setPause(machine, session, session.debuggerState.savedPause);
}

bool breakpointArmed(const Session& session) {
    const DebuggerState& state = session.debuggerState;
    return state.running && stopsAtBreakpoint(state.runMode);
}

uint32_t readHexField(std::string_view text, int maxDigits) {
    text = text.substr(0, static_cast<size_t>(std::max(0, maxDigits)));
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return 0;
    uint32_t value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return 0;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

// ---- Execution -----------------------------------------------------------------------------

void updateStepOverTarget(Machine& machine, Session& session) {
    std::string line;
    const uint16_t pc = machine.cpu.pc;
    const int length = formatDisassemblyLine(line, machine.memory, pc);
    const bool over = line.find("CALL") != std::string::npos || line.find("HALT") != std::string::npos;
    session.debuggerState.stepOverTarget = over ? static_cast<uint16_t>(pc + length) : -1;
}

void takeBreakpoint(Machine& machine, Session& session, uint16_t address) {
    session.debuggerState.breakpoint = address;
    session.debugger.shownBreakpoint = address;
    updateStepOverTarget(machine, session);
}

void runToBreakpoint(Machine& machine, Session& session, uint16_t address, bool breakpointDisabled) {
    DebuggerState& state = session.debuggerState;
    state.runMode = breakpointDisabled ? DebugRunMode::free : DebugRunMode::toBreakpoint;
    takeBreakpoint(machine, session, address);
    state.running = true;
}

void nextStep(Machine& machine, Session& session, uint16_t address) {
    session.debuggerState.runMode = DebugRunMode::singleStep;
    takeBreakpoint(machine, session, address);
    singleStep(machine, session);
}

void stepOver(Machine& machine, Session& session, uint16_t address) {
    DebuggerState& state = session.debuggerState;
    state.runMode = DebugRunMode::stepOver;
    takeBreakpoint(machine, session, address);
    if (state.stepOverTarget < 0) {
        singleStep(machine, session);
        return;
    }
    // The user's breakpoint stays in shownBreakpoint; the run stops at the target instead.
    state.breakpoint = static_cast<uint16_t>(state.stepOverTarget);
    state.running = true;
}

void stopRun(Machine& machine, Session& session) {
    session.debuggerState.running = false;
    updateStepOverTarget(machine, session);
}

void singleStep(Machine& machine, Session& session) {
    session.debuggerState.running = false;
    machine.runSlice(1);
    updateStepOverTarget(machine, session);
    redrawScreen(machine.renderer, machine.ef9345);
    machine.host.presentFrame(machine.renderer.screen);
}

int64_t runTick(Machine& machine, Session& session, int instructions) {
    DebuggerState& state = session.debuggerState;
    int64_t cycles = 0;
    if (!state.running) return 0;
    const bool watch = stopsAtBreakpoint(state.runMode);
    for (int i = 0; i < instructions; ++i) {
        cycles += machine.runSlice(1);
        if (watch && machine.cpu.pc == state.breakpoint) {
            state.running = false;
            updateStepOverTarget(machine, session);
            break;
        }
    }
    return cycles;
}

// ---- Memory --------------------------------------------------------------------------------

void patchMemory(Machine& machine, uint16_t address, std::span<const uint8_t> bytes) {
    LoweredWriteFloor lowered(machine);
    for (const uint8_t byte : bytes) machine.writeMemory(address++, byte);
}

void refreshDump(Session& session, uint16_t address) {
    session.debugger.dumpAddress = address;
}

void modifyByte(Machine& machine, Session& session, uint16_t address, uint8_t value) {
    patchMemory(machine, address, std::span<const uint8_t>(&value, 1));
    session.debugger.dumpAddress = static_cast<uint16_t>(address + 1);
}

bool loadBinaryFile(Machine& machine, Session& session, uint16_t address, const std::string& path) {
    session.debugger.loadAddress = address;
    // A regular file only, opened without blocking. Past 64 KB every byte lands where an earlier
    // one did, so only the last 64 KB are read; whole before writing, so that a read error
    // half-way leaves memory as it was.
    constexpr uint64_t addressSpace = 65536;
    InputFile file(path, std::numeric_limits<uint64_t>::max());
    if (!file.result()) return false;
    const uint64_t total = file.size();
    const uint64_t skipped = total > addressSpace ? total - addressSpace : 0;
    std::vector<uint8_t> bytes(static_cast<size_t>(total - skipped));
    if (!file.seek(skipped) || file.read(bytes) != bytes.size()) return false;
    const auto start = static_cast<uint16_t>(address + skipped);
    patchMemory(machine, start, bytes);
    return true;
}

void fillMemory(Machine& machine, Session& session, uint16_t address, uint8_t value) {
    session.debugger.loadAddress = address;
    session.debugger.fillByte = value;
    for (int i = 0; i < fillSize; ++i) machine.writeMemory(static_cast<uint16_t>(address + i), value);
}

// ---- Views ---------------------------------------------------------------------------------

RegisterPanel registerPanel(const Machine& machine) {
    const CpuState& cpu = machine.cpu;
    const Ef9345State& chip = machine.ef9345;
    RegisterPanel panel;
    panel.cpu = {
        hex4(cpu.pc),  hex4(cpu.sp),  hex4(cpu.iy),  hex4(cpu.ix),  hex2(cpu.iff),
        hex4(cpu.af),  hex4(cpu.bc),  hex4(cpu.de),  hex4(cpu.hl),  hex2(cpu.i),
        hex4(cpu.af2), hex4(cpu.bc2), hex4(cpu.de2), hex4(cpu.hl2), hex2(refreshAsRead(cpu, machine.m1Wait))};
    for (size_t i = 0; i < chip.r.size(); ++i) panel.ef9345[i] = hex2(chip.r[i]);
    panel.ef9345[8] = hex2(chip.tgs);
    panel.ef9345[9] = hex2(chip.mat);
    panel.ef9345[10] = hex2(chip.pat);
    panel.ef9345[11] = hex2(chip.dor);
    panel.ef9345[12] = hex2(chip.ror);
    panel.ef9345[13] = hex2(chip.status);
    panel.ef9345[14] = hex4(pointerAddress(chip.r[6], chip.r[7]));
    panel.cycles = {std::to_string(machine.clock.frameCycles), std::to_string(machine.clock.bandCycles),
                    std::to_string(machine.clock.bandIndex)};
    return panel;
}

FieldTexts fieldTexts(const Machine& machine, const Session& session) {
    const DebuggerFields& fields = session.debugger;
    const auto dumpAddress = static_cast<uint16_t>(fields.dumpAddress);
    return {hex4(static_cast<uint32_t>(fields.shownBreakpoint)), hex4(dumpAddress),
            hex2(machine.readMemory(dumpAddress)), hex4(static_cast<uint32_t>(fields.loadAddress)),
            hex2(static_cast<uint32_t>(fields.fillByte))};
}

std::string registerLine(const Machine& machine) {
    const RegisterPanel panel = registerPanel(machine);
    std::string line;
    for (size_t i = 0; i < panel.cpu.size(); ++i) {
        if (i) line += ' ';
        line += cpuFieldLabels[i];
        line += '=';
        line += panel.cpu[i];
    }
    return line;
}

std::vector<std::string> portListLines(const Machine& machine) {
    std::vector<std::string> lines;
    const std::array<uint8_t, 256> ports = portBytes(machine); // the keyboard rows as read: the keys
    for (const size_t first : {0x80u, 0xA0u, 0xC0u})
        lines.push_back(dumpLine(static_cast<uint32_t>(first), ports.data() + first, 16));
    return lines;
}

std::vector<std::string> disassemblyLines(const Machine& machine, uint16_t address, int32_t count) {
    std::vector<std::string> lines;
    std::string line;
    for (int32_t i = 0; i < count; ++i) {
        address = static_cast<uint16_t>(address + formatDisassemblyLine(line, machine.memory, address));
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> pcDisassemblyLines(const Machine& machine) {
    std::vector<std::string> lines = disassemblyLines(machine, machine.cpu.pc, pcDisassemblyLineCount);
    for (std::string& line : lines) line = upperCase(line);
    return lines;
}

std::vector<std::string> dumpDisassemblyLines(const Machine& machine, uint16_t address) {
    std::vector<std::string> lines;
    std::string line;
    for (int32_t at = address; at < dumpEnd(address);) {
        at += formatDisassemblyLine(line, machine.memory, static_cast<uint16_t>(at));
        lines.push_back(upperCase(line));
    }
    return lines;
}

std::vector<std::string> memoryDumpLines(const Machine& machine, uint16_t address) {
    // Whole lines up to the end; the last one may reach past 0xFFFF and wraps, as a peek does.
    const int32_t lines = (dumpEnd(address) - address + 15) / 16;
    return peekLines(machine, address, lines * 16);
}

std::vector<std::string> videoRamLines(const Ef9345State& chip) {
    std::vector<std::string> lines;
    lines.reserve(vramSize / 16);
    for (size_t offset = 0; offset < chip.vram.size(); offset += 16)
        lines.push_back(dumpLine(static_cast<uint32_t>(offset), chip.vram.data() + offset, 16));
    return lines;
}

std::vector<std::string> peekLines(const Machine& machine, uint16_t address, int32_t count) {
    std::vector<std::string> lines;
    std::array<uint8_t, 16> bytes{};
    for (int32_t done = 0; done < count; done += 16) {
        const auto start = static_cast<uint16_t>(address + done);
        const size_t n = static_cast<size_t>(std::min(16, count - done));
        for (size_t i = 0; i < n; ++i) bytes[i] = machine.readMemory(static_cast<uint16_t>(start + i));
        lines.push_back(dumpLine(start, bytes.data(), n));
    }
    return lines;
}

std::string expandTabs(std::string_view line, int tabWidth) {
    std::string out;
    for (const char c : line) {
        if (c != '\t') {
            out += c;
            continue;
        }
        do out += ' ';
        while (tabWidth > 0 && out.size() % static_cast<size_t>(tabWidth) != 0);
    }
    return out;
}

std::string clipboardText(const std::vector<std::string>& lines) {
    constexpr size_t limit = 64996; // of a 65000-byte block, room for CR LF and the final zero
    std::string text;
    for (std::string line : lines) {
        if (line.size() + text.size() > limit) break;
        std::replace(line.begin(), line.end(), '\t', ' ');
        text += line;
        text += "\r\n";
    }
    return text;
}

} // namespace korvex
