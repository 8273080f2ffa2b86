// The help texts (French and English) and the licence, embedded in the program at build time
// from src/resources/help_fr.txt, help_en.txt and the LICENSE file, all UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/options.h"

namespace korvex {

// The help text of a language.
std::string_view helpText(Language language);
// The project's licence, as in the LICENSE file.
std::string_view licenceText();

// The lines of a text, in order, for the help window's list: a line ends at a line feed, a
// carriage return before it is dropped, a zero byte ends the text. An empty line stays an
// empty item; a last line without a line feed is kept.
std::vector<std::string> helpLines(std::string_view text);

// The About box's texts in a language.
struct AboutTexts {
    std::string title;     // " About KORVEX"
    std::string version;   // "KORVEX - Version 2024.11.13"
    std::string platforms; // what the program is, and where it runs
    std::string webPage;
    std::string licenceTitle;
    std::string licence; // the introduction, a blank line, then the licence itself
};
AboutTexts aboutTexts(Language language);

} // namespace korvex
