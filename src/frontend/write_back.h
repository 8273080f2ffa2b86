// What happens when a modified tape or SD image cannot be written back (a full or read-only
// disk, a tape restored from a snapshot that names a file the user did not choose): a box says
// which file and why, and offers Retry, Save as or Discard. This is its logic, without a window;
// desktop/write_back_dialog.h shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "chips/host.h"
#include "formats/atomic_file.h"
#include "formats/options.h"

namespace korvex {

struct Machine;
struct Session;

enum class WriteBackChoice {
    retry,   // write to the same file again (for a restored tape: the user agrees to that file)
    saveAs,  // write to a file the user chooses
    discard, // drop this run's changes
    closed,  // the box went away without an answer (a signal ends the program): changes kept
};

struct WriteBackBoxText {
    std::string caption;
    std::string text; // the file, then the reason
    std::string retry;
    std::string saveAs;
    std::string discard;
};

WriteBackBoxText writeBackBoxText(const std::string& path, const WriteResult& failure, Language language);

// Asks through `ask` until the image of `kind` is written (to its file or another one the user
// chooses through `chooseFile`) or its changes are discarded: true then. False when the box was
// closed without an answer; the changes stay in memory. `failure` is the first write's result.
bool settleWriteBack(Machine& machine, const Session& session, FileKind kind, WriteResult failure,
                     const std::function<WriteBackChoice(const WriteBackBoxText&)>& ask,
                     const std::function<std::string(FileKind)>& chooseFile);

} // namespace korvex
