#include "frontend/start_rules.h"

#include <filesystem>
#include <system_error>

#include "formats/options_file.h"
#include "frontend/messages.h"

namespace korvex {

namespace {

namespace fs = std::filesystem;

std::string withSeparator(std::string folder) {
    const char separator = static_cast<char>(fs::path::preferred_separator);
    if (!folder.empty() && folder.back() != separator) folder += separator;
    return folder;
}

bool holdsOptionsFile(const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code error;
    return fs::is_regular_file(fs::path(folder) / optionsFileName, error);
}

// An XDG base folder is taken only as an absolute path; otherwise the home's default under it.
std::string baseFolder(const std::string& xdgValue, const std::string& home, const char* fallback) {
    if (!xdgValue.empty() && fs::path(xdgValue).is_absolute()) return xdgValue;
    if (home.empty()) return {};
    return (fs::path(home) / fallback).string();
}

} // namespace

ProgramFolders chooseProgramFolders(const FolderPlaces& places) {
    for (const std::string& folder : {places.current, places.executable})
        if (holdsOptionsFile(folder)) return {withSeparator(folder), withSeparator(folder), true};
    const std::string config = baseFolder(places.configHome, places.home, ".config");
    const std::string data = baseFolder(places.dataHome, places.home, ".local/share");
    if (config.empty() || data.empty())
        return {withSeparator(places.current), withSeparator(places.current), true};
    return {withSeparator((fs::path(config) / "korvex").string()),
            withSeparator((fs::path(data) / "korvex").string()), false};
}

bool makeProgramFolders(const ProgramFolders& folders) {
    bool made = true;
    for (const std::string& folder : {folders.config, folders.data}) {
        if (folder.empty()) continue;
        std::error_code error;
        fs::create_directories(folder, error);
        if (error || !fs::is_directory(folder, error)) made = false;
    }
    return made;
}

Language languageForLocale(const std::string& localeName) {
    const bool french = localeName.size() >= 2 && (localeName[0] == 'f' || localeName[0] == 'F') &&
                        (localeName[1] == 'r' || localeName[1] == 'R') &&
                        (localeName.size() == 2 || localeName[2] == '_' || localeName[2] == '-' ||
                         localeName[2] == '.' || localeName[2] == '@');
    return french ? Language::french : Language::english;
}

FirstRunNote firstRunNote(Language language, bool typingByCharacter, const std::string& version,
                          bool basicMissing, const std::string& firmwareNotice, bool soundMissing,
                          const std::string& soundError) {
    FirstRunNote note;
    note.caption = messageText(message::firstRunCaption, language);
    note.text = formatMessage(message::aboutVersion, language, version) + "\n" +
                std::string(messageText(message::aboutPlatforms, language)) + "\n\n" +
                std::string(messageText(
                    typingByCharacter ? message::typingByCharacter : message::typingByPosition, language));
    if (basicMissing) note.text += "\n\n" + std::string(messageText(message::freeMonitorRuns, language));
    if (!firmwareNotice.empty()) note.text += (basicMissing ? "\n" : "\n\n") + firmwareNotice;
    if (soundMissing) note.text += "\n\n" + formatMessage(message::noSoundDevice, language, soundError);
    return note;
}

std::string noSoundStatusText(Language language, const std::string& soundError) {
    return formatMessage(message::noSoundStatus, language, soundError);
}

} // namespace korvex
