// What the desktop program decides as it starts, without any toolkit: where its fixed-name files
// live, the language of a first run, and what the one first-run note says.
#pragma once

#include <cstdint>
#include <string>

#include "formats/options.h"

namespace korvex {

// Where the program looks on this machine; empty where the platform gives nothing.
struct FolderPlaces {
    std::string current;    // the current directory at start-up
    std::string executable; // the executable's folder
    std::string configHome; // $XDG_CONFIG_HOME
    std::string dataHome;   // $XDG_DATA_HOME
    std::string home;       // $HOME
};

// Each folder ends with the platform's separator.
struct ProgramFolders {
    std::string config;    // korvex.ini and korvex.key
    std::string data;      // snapshots, screenshots, printer output
    bool portable = false; // a korvex.ini was found in the current folder or beside the executable
};

// A korvex.ini in the current folder wins, then one beside the executable: that folder holds
// every file, as it always did. Otherwise $XDG_CONFIG_HOME/korvex and $XDG_DATA_HOME/korvex (by
// default ~/.config/korvex and ~/.local/share/korvex). Relative XDG values are ignored, as the
// XDG rules say; with no home at all the current folder serves.
ProgramFolders chooseProgramFolders(const FolderPlaces& places);

// Makes the folders that do not exist yet; false when one cannot be made.
bool makeProgramFolders(const ProgramFolders& folders);

// The language of a first run from the system's locale name ("fr_FR", "fr-CA", "en_GB.UTF-8"):
// French for a French locale, English otherwise.
Language languageForLocale(const std::string& localeName);

// The one note of a first run: the typing mode, then what is missing and runs in its place, then
// the sound device's failure. `firmwareNotice` and `soundError` are empty when there is nothing
// to say.
struct FirstRunNote {
    std::string caption;
    std::string text;
};
FirstRunNote firstRunNote(Language language, bool typingByCharacter, const std::string& version,
                          bool basicMissing, const std::string& firmwareNotice, bool soundMissing,
                          const std::string& soundError);

// The status bar's message when the sound device could not be opened after the first run.
std::string noSoundStatusText(Language language, const std::string& soundError);

} // namespace korvex
