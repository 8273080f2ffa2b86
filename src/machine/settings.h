// The settings of a machine: gathered for the options file and applied from it, at start-up and
// at exit.
#pragma once

#include <cstdint>
#include <string>

#include "formats/options_file.h"

namespace korvex {

struct Machine;
struct Session;

PersistedSettings gatherSettings(const Machine& machine, const Session& session);
void applySettings(Machine& machine, Session& session, const PersistedSettings& settings);

// Every field of the settings record and the persisted fields of the tape deck, the SD card,
// the typing and the debugger back to their defaults.
void setDefaultSettings(Machine& machine, Session& session);

OptionsRead loadOptions(Machine& machine, Session& session, const std::string& path);
WriteResult saveOptions(const Machine& machine, const Session& session, const std::string& path);

struct SettingsStart {
    bool firstRun = false; // no usable options file: the front end shows the About box
};

// Start-up of the settings: the program folder, the defaults, the options file, the band period,
// the write floor and the RAM top. The front end then applies the language to its texts.
SettingsStart initSettings(Machine& machine, Session& session, const std::string& programFolder);

// Exit: stores the zoom factors the front end measured from its window and writes the options
// file in the program folder. Called before the tape and the SD image are written back.
WriteResult saveSettings(Machine& machine, Session& session, int32_t zoomWidth, int32_t zoomHeight);

} // namespace korvex
