#include "frontend/file_kinds.h"

#include <system_error>

#include "frontend/messages.h"

namespace korvex {

namespace {

constexpr int filterNameCount = 9; // messages 185-193

// The table of file kinds names its filters in English: the filter message with that English
// text gives the name in the language.
std::string filterName(std::string_view name, Language language) {
    for (int n = message::firstFilterName; n < message::firstFilterName + filterNameCount; ++n)
        if (messageText(n, Language::english) == name) return std::string(messageText(n, language));
    if (messageText(message::allTapesFilter, Language::english) == name)
        return std::string(messageText(message::allTapesFilter, language));
    return std::string(name);
}

// "*.k7 *.wav" -> "*.K7 *.WAV".
std::string upperCase(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

} // namespace

const FileKindInfo& fileKindInfo(FileKind kind) {
    for (const FileKindInfo& info : fileKinds)
        if (info.kind == kind) return info;
    return fileKinds[0]; // every enumerator is in the table (tested)
}

std::vector<FileFilter> fileFilters(FileKind kind) {
    std::vector<FileFilter> filters;
    std::string_view rest = fileKindInfo(kind).filter;
    while (!rest.empty()) {
        const size_t descriptionEnd = rest.find('|');
        if (descriptionEnd == std::string_view::npos) break;
        const size_t patternEnd = rest.find('|', descriptionEnd + 1);
        if (patternEnd == std::string_view::npos) break;
        filters.push_back({std::string(rest.substr(0, descriptionEnd)),
                           std::string(rest.substr(descriptionEnd + 1, patternEnd - descriptionEnd - 1))});
        rest.remove_prefix(patternEnd + 1);
    }
    return filters;
}

std::vector<std::string> dialogNameFilters(FileKind kind, Language language) {
    std::vector<std::string> names;
    for (const FileFilter& filter : fileFilters(kind)) {
        std::string patterns;
        if (filter.pattern == "*.*") {
            patterns = "*";
        } else {
            const std::string upper = upperCase(filter.pattern);
            patterns = upper == filter.pattern ? filter.pattern : filter.pattern + " " + upper;
        }
        const size_t open = filter.description.find(" (");
        names.push_back(filterName(filter.description.substr(0, open), language) + " (" + patterns + ")");
    }
    return names;
}

std::string initialFileName(FileKind kind, const std::string& programFolder, const std::string& current) {
    const FileKindInfo& info = fileKindInfo(kind);
    if (info.startsEmpty) return {};
    if (!info.suggestedName.empty()) return programFolder + std::string(info.suggestedName);
    return current;
}

std::filesystem::path withDefaultExtension(const std::filesystem::path& chosen, FileKind kind,
                                           size_t selectedFilter) {
    if (chosen.empty() || chosen.has_extension() || !chosen.has_filename()) return chosen;
    std::string extension(fileKindInfo(kind).extension);
    const std::vector<FileFilter> filters = fileFilters(kind);
    if (selectedFilter < filters.size()) {
        const std::string& patterns = filters[selectedFilter].pattern;
        const std::string pattern = patterns.substr(0, patterns.find(' ')); // the first one
        if (pattern.starts_with("*.") && pattern != "*.*") extension = pattern.substr(2);
    }
    std::filesystem::path named = chosen;
    named += ".";
    named += extension;
    return named;
}

ChosenFileAction chosenFileAction(const std::filesystem::path& chosen) {
    if (chosen.empty() || !chosen.has_filename()) return ChosenFileAction::reject;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(chosen, error);
    if (std::filesystem::is_directory(status)) return ChosenFileAction::reject;
    if (std::filesystem::exists(status)) return ChosenFileAction::accept;
    return ChosenFileAction::askCreate;
}

std::string createFilePrompt(const std::filesystem::path& chosen, Language language) {
    const std::string name = chosen.filename().string();
    if (language == Language::french) return name + "\nCe fichier n'existe pas.\nVoulez-vous le créer ?";
    return name + "\nThis file does not exist.\nDo you want to create it?";
}

} // namespace korvex
