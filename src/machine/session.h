// The state of one run beside the machine's hardware: what the user chose and where the run's
// files live. The driver holds it; the functions that need both the machine and the run take both.
#pragma once

#include <string>

#include "formats/options.h"
#include "machine/debugger.h"
#include "machine/keyboard.h"
#include "machine/typing.h"

namespace korvex {

struct Session {
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Options options; // what the user chose, as korvex.ini keeps it; see configureHardware

    // Folders and the files named in them.
    std::string programFolder = currentProgramFolder(); // korvex.ini; ends with the platform's separator
    std::string dataFolder;                  // snapshots, screenshots, printer output; empty: programFolder
    std::string typingFilePath;              // text file for automatic typing, persisted with the options
    std::string lastSnapshotPath;            // written by F11 during this run; what F8 restores
    std::string keyMapPath = keyMapFileName; // bare name: the current directory
    std::string userRomPath = "korvex.rom";  // likewise

    TypingText typing;

    bool paused = false;
    // The debugger's fields kept in korvex.ini, its run, and whether it is open (it then holds
    // the pause itself).
    DebuggerFields debugger;
    DebuggerState debuggerState;
    bool debuggerOpen = false;
    // Something must see every instruction boundary (a breakpoint, a watched address): the run
    // then goes one instruction per core call. See singleStepping.
    bool watchEveryInstruction = false;

    // Full path of a fixed-name file in the program folder.
    std::string programFile(const char* name) const { return programFolder + name; }
    // The folder of the files the run writes by a fixed or numbered name.
    const std::string& outputFolder() const { return dataFolder.empty() ? programFolder : dataFolder; }
};

} // namespace korvex
