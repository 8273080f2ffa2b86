#include "frontend/help.h"

#include <cstddef>

#include "frontend/messages.h"
#include "frontend/version.h"

namespace korvex {

namespace embedded {
extern const char helpFrench[];
extern const std::size_t helpFrenchSize;
extern const char helpEnglish[];
extern const std::size_t helpEnglishSize;
extern const char licence[];
extern const std::size_t licenceSize;
} // namespace embedded

std::string_view helpText(Language language) {
    if (language == Language::french) return {embedded::helpFrench, embedded::helpFrenchSize};
    return {embedded::helpEnglish, embedded::helpEnglishSize};
}

std::string_view licenceText() {
    return {embedded::licence, embedded::licenceSize};
}

std::vector<std::string> helpLines(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

AboutTexts aboutTexts(Language language) {
    AboutTexts about;
    about.title = messageText(message::aboutTitle, language);
    about.version = formatMessage(message::aboutVersion, language, versionString());
    about.platforms = messageText(message::aboutPlatforms, language);
    about.webPage = messageText(message::aboutWebPage, language);
    about.licenceTitle = messageText(message::aboutLicence, language);
    about.licence =
        std::string(messageText(message::licenceIntro, language)) + "\n\n" + std::string(licenceText());
    return about;
}

} // namespace korvex
