// The six kinds of file the user names through the file chooser, as data: each kind's filter,
// default extension and the file name the chooser starts from. The dialog itself belongs to the
// front end (desktop/file_chooser.h for the desktop); what it decides is here, without any toolkit.
//
// The chooser is an open dialog for every kind, the save commands included. A name typed for a
// file that does not exist asks whether to create it; yes returns that name (a new tape, a new
// snapshot or screenshot).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "chips/host.h"
#include "formats/options.h"

namespace korvex {

struct FileKindInfo {
    FileKind kind;
    // Description and pattern pairs, each followed by "|", as the Windows dialog lists them; a
    // pattern may name several, separated by spaces.
    std::string_view filter;
    std::string_view extension;     // default extension, without the dot
    std::string_view suggestedName; // put in the program folder when the chooser opens
    bool startsEmpty;               // the chooser opens with no name at all
};

inline constexpr FileKindInfo fileKinds[] = {
    {FileKind::tape,
     "All tapes (*.k7 *.wav)|*.k7 *.wav|K7 Files (*.k7)|*.k7|WAV Files (*.wav)|*.wav|All Files (*.*)|*.*|",
     "k7", "", false},
    {FileKind::sdImage, "SD Files (*.sd)|*.sd|All Files (*.*)|*.*|", "sd", "", false},
    {FileKind::screenshot, "Bitmap Files (*.bmp)|*.bmp|PNG Files (*.png)|*.png|", "bmp", "korvex.bmp", false},
    {FileKind::snapshot, "KORVEX snapshots (*.vud)|*.vud|All Files (*.*)|*.*|", "vud", "korvex.vud", false},
    {FileKind::text, "Text files (*.txt)|*.txt|All Files (*.*)|*.*|", "txt", "", false},
    {FileKind::binary, "Binary files (*.bin)|*.bin|All Files (*.*)|*.*|", "bin", "", true},
};

const FileKindInfo& fileKindInfo(FileKind kind);

struct FileFilter {
    std::string description; // "K7 Files (*.k7)"
    std::string pattern;     // "*.k7"; "*.*" means every file
};
// The kind's filter as pairs, the first one selected when the chooser opens.
std::vector<FileFilter> fileFilters(FileKind kind);

// The filters in the "Description (pattern ...)" form of the desktop file dialogs: "*.*" becomes
// "*" (every file, dotted or not), and each extension is matched in either case, since images
// named on case-insensitive systems often carry an upper-case extension. The descriptions are in
// the given language.
std::vector<std::string> dialogNameFilters(FileKind kind, Language language);

// The name the chooser starts from: the suggestion in the program folder (screenshots and
// snapshots), nothing (binary files), or the kind's own current name (the tape's path, the SD
// image's path, the typing text file).
std::string initialFileName(FileKind kind, const std::string& programFolder, const std::string& current);

// The chosen name with an extension added when the user typed none: that of the filter selected
// in the dialog (index into fileFilters) when it names one, else the kind's default.
std::filesystem::path withDefaultExtension(const std::filesystem::path& chosen, FileKind kind,
                                           size_t selectedFilter = 0);

// What the chooser does with a name the user accepted.
enum class ChosenFileAction {
    accept,    // the file exists: return it
    askCreate, // ask whether to create it; yes returns it, no goes back to the dialog
    reject     // a folder or nothing at all: stay in the dialog
};
ChosenFileAction chosenFileAction(const std::filesystem::path& chosen);

// The question asked before creating a missing file, in the language.
std::string createFilePrompt(const std::filesystem::path& chosen, Language language);

} // namespace korvex
