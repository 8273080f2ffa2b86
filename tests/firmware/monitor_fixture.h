// A machine running our monitor, with its own folder for the printer, tape and SD files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "chips/sd_card.h"
#include "chips/tape.h"
#include "driver/driver.h"
#include "driver/printer_file.h"
#include "machine/firmware_files.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/screen_text.h"
#include "machine/typing.h"
#include "support/temp_dir.h"

namespace korvex::test {

inline std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder per test, removed afterwards.
struct TestFolder {
    korvex::testing::TempDir dir;
    std::filesystem::path path = dir.path();
};

class MonitorMachine {
  public:
    explicit MonitorMachine(const std::filesystem::path& folder) {
        machine = std::make_unique<Machine>(host);
        session.programFolder = folder.string() + "/";
        session.keyMapPath = (folder / "korvex.key").string();
        FirmwarePaths none; // no folder: every image is our own
        loadFirmware(machine->firmware, none);
        hardResetWithFiles(*machine, session);
    }

    Machine& operator*() { return *machine; }
    Machine* operator->() { return machine.get(); }

    // What the program printed, appended to the printer file as the driver does, the file closed.
    void closePrinter() {
        writePrinterOutput(printerFile, machine->printer, session.outputFolder() + printerFileName);
        printerFile.close();
    }

    // N frames of 20 ms, in slices as the sound pump runs them.
    void frames(int n) {
        const int32_t khz = session.options.frequencyKHz;
        const int64_t cycles = static_cast<int64_t>(n) * khz * 20;
        for (int64_t done = 0; done < cycles;) done += machine->runSlice(khz / 20);
    }

    // Types through the keyboard routine; false when the monitor stopped reading the keyboard.
    bool type(const std::string& text) {
        loadClipboardText(session.typing, text);
        for (int waits = 0; waits < 500;) {
            switch (typingStep(*machine, session.typing)) {
            case TypingStepResult::idle: return true;
            case TypingStepResult::stepDone: waits = 0; break;
            case TypingStepResult::routineNotReached: ++waits; break;
            }
        }
        stopTyping(session.typing);
        return false;
    }

    std::vector<std::string> lines() { return screenText(machine->renderer, machine->ef9345); }

    std::string screen() {
        std::string all;
        for (const std::string& line : lines()) all += line + "\n";
        return all;
    }

    // The last line that is not empty.
    std::string lastLine() {
        const std::vector<std::string> rows = lines();
        for (auto row = rows.rbegin(); row != rows.rend(); ++row)
            if (!row->empty()) return *row;
        return {};
    }

    // The line just above the last one (the answer above a new prompt).
    std::string answer() {
        const std::vector<std::string> rows = lines();
        int seen = 0;
        for (auto row = rows.rbegin(); row != rows.rend(); ++row)
            if (!row->empty() && ++seen == 2) return *row;
        return {};
    }

    // In the keyboard routine, or halted between two frame interrupts in the wait for a key.
    bool waitingForKey() const {
        return (machine->cpu.iff & iffHalted) || (machine->cpu.pc >= 0x02A7 && machine->cpu.pc <= 0x02EE);
    }

    // Runs until the prompt waits on the last line, at most `limit` frames.
    bool prompt(int limit = 600) {
        const int32_t slice = session.options.frequencyKHz / 20;
        for (int i = 0; i < limit; ++i) {
            if (lastLine() == ">") {
                // The frame interrupt's handler may be running: let it go back to the wait.
                for (int n = 0; n < 400 && !waitingForKey(); ++n) machine->runSlice(slice);
                if (waitingForKey()) return true;
            }
            frames(1);
        }
        return false;
    }

    // Types a command line and waits for the prompt to come back.
    bool command(const std::string& line, int limit = 600) { return type(line + "\r") && prompt(limit); }

    bool shows(const std::string& text) { return screen().find(text) != std::string::npos; }

    void poke(uint16_t address, const std::vector<uint8_t>& bytes) {
        for (uint8_t byte : bytes) machine->writeMemory(address++, byte);
    }
    std::vector<uint8_t> peek(uint16_t address, size_t count) {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < count; ++i)
            bytes.push_back(machine->readMemory(static_cast<uint16_t>(address + i)));
        return bytes;
    }

    void mountTape(const std::filesystem::path& path, bool writable, bool audible = true) {
        if (!std::filesystem::exists(path)) writeFile(path, {});
        machine->tape.path = path.string();
        machine->tape.writeProtected = !writable;
        machine->tape.audibleOutput = audible;
        ASSERT_TRUE(loadTape(machine->tape, false, host));
    }

    void mountSd(const std::filesystem::path& path) {
        machine->sd.path = path.string();
        ASSERT_TRUE(loadSdImage(machine->sd, host));
    }

    QuietHost host;
    std::unique_ptr<Machine> machine;
    Session session;
    PrinterFile printerFile;
};

// A machine-code file as the monitor records it: ten 0xD3, type 0x4D, the name padded with
// zeros to six bytes, 0, start, length, sum of the data (little-endian), eight zeros, ten 0xD6,
// the data, and the single 0xFF that ends a block.
inline std::vector<uint8_t> tapeRecord(const std::string& name, uint16_t start,
                                       const std::vector<uint8_t>& data, int sumDelta = 0,
                                       uint8_t type = 0x4D) {
    std::vector<uint8_t> record(10, 0xD3);
    record.push_back(type);
    for (size_t i = 0; i < 6; ++i) record.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
    record.push_back(0);
    unsigned sum = static_cast<unsigned>(sumDelta);
    for (uint8_t byte : data) sum += byte;
    const auto length = static_cast<uint16_t>(data.size());
    for (unsigned word : {unsigned(start), unsigned(length), sum & 0xFFFF}) {
        record.push_back(static_cast<uint8_t>(word));
        record.push_back(static_cast<uint8_t>(word >> 8));
    }
    record.insert(record.end(), 8, 0);
    record.insert(record.end(), 10, 0xD6);
    record.insert(record.end(), data.begin(), data.end());
    record.push_back(0xFF);
    return record;
}

} // namespace korvex::test
