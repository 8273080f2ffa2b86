#include "machine/settings.h"

#include "machine/machine.h"

namespace korvex {

PersistedSettings gatherSettings(const Machine& machine, const Session& session) {
    PersistedSettings settings;
    settings.options = session.options;
    settings.debugger = session.debugger;
    settings.writeProtected = machine.tape.writeProtected ? 1 : 0;
    settings.audibleOutput = machine.tape.audibleOutput ? 1 : 0;
    settings.actualSpeed = machine.tape.actualSpeed ? 1 : 0;
    // A tape restored from a snapshot keeps the snapshot's file name, which the user never chose:
    // remembered, it would be trusted at the next start.
    settings.tapePath = machine.tape.writeBackAllowed ? machine.tape.path : std::string();
    settings.sdPath = machine.sd.path;
    settings.typingPath = session.typingFilePath;
    return settings;
}

void applySettings(Machine& machine, Session& session, const PersistedSettings& settings) {
    session.options = settings.options;
    session.debugger = settings.debugger;
    machine.tape.writeProtected = settings.writeProtected != 0;
    machine.tape.audibleOutput = settings.audibleOutput != 0;
    machine.tape.actualSpeed = settings.actualSpeed != 0;
    machine.tape.path = settings.tapePath;
    // Remembered from an earlier run, but the file may have been edited since: the tape is
    // written back there only while that file still holds a tape (flushTape checks).
    machine.tape.writeBackAllowed = true;
    if (settings.sdPath != machine.sd.path) machine.sd.pathChosen = false;
    machine.sd.path = settings.sdPath;
    session.typingFilePath = settings.typingPath;
}

void setDefaultSettings(Machine& machine, Session& session) {
    PersistedSettings defaults;
    setDefaultOptions(defaults.options);
    applySettings(machine, session, defaults);
}

OptionsRead loadOptions(Machine& machine, Session& session, const std::string& path) {
    // Nothing past the third path's field can matter, so a huge file costs nothing; a FIFO or a
    // device of that name is no options file.
    std::vector<uint8_t> bytes;
    if (!readFileBytes(path, optionsFileSizeLimit, bytes, true)) return OptionsRead::missing;

    PersistedSettings settings = gatherSettings(machine, session);
    const OptionsRead result = parseOptions(bytes, settings);
    if (result == OptionsRead::taken) applySettings(machine, session, settings);
    return result;
}

WriteResult saveOptions(const Machine& machine, const Session& session, const std::string& path) {
    return writeFileAtomic(path, serializeOptions(gatherSettings(machine, session)));
}

SettingsStart initSettings(Machine& machine, Session& session, const std::string& programFolder) {
    session.programFolder = programFolder;
    setDefaultSettings(machine, session);
    const OptionsRead read = loadOptions(machine, session, session.programFile(optionsFileName));
    configureHardware(machine, session);
    machine.updateBandPeriod();
    machine.memory.writeFloor = 0x4000;
    machine.setRamSize(session.options.ramSize); // ramTop with it; remaps the memory
    return SettingsStart{read != OptionsRead::taken};
}

WriteResult saveSettings(Machine& machine, Session& session, int32_t zoomWidth, int32_t zoomHeight) {
    session.options.zoomWidth = zoomWidth;
    session.options.zoomHeight = zoomHeight;
    return saveOptions(machine, session, session.programFile(optionsFileName));
}

} // namespace korvex
