// The desktop file chooser: one dialog for every file the user names, prepared for one of the
// six kinds of frontend/file_kinds.h. It is an open dialog for the save commands too; a name typed
// for a missing file asks whether to create it.
#pragma once

#include <cstdint>
#include <string>

#include "chips/host.h"
#include "formats/options.h"

class QFileDialog;
class QString;
class QWidget;

namespace korvex {

// Sets up `dialog` for a kind: its filters (named in `language`) with the first one selected, its default
// extension, the starting name (and its folder; `fallbackFolder` when the name has none), and an open mode
// that accepts names of files that do not exist yet.
void prepareFileDialog(QFileDialog& dialog, FileKind kind, Language language, const QString& startName,
                       const QString& fallbackFolder);

// Shows the chooser and returns the chosen full path (UTF-8), or an empty string when the user
// cancelled. `current` is the kind's own file name (the tape's path...), `programFolder` ends
// with a separator. The create question is asked in `language`.
std::string chooseFile(QWidget* parent, FileKind kind, Language language, const std::string& programFolder,
                       const std::string& current);

// "New tape...": a save dialog for a tape that does not exist yet, in `folder`; an existing file
// is replaced only when the user says so. Returns the full path, or an empty string.
std::string chooseNewTape(QWidget* parent, Language language, const std::string& folder);

} // namespace korvex
