// The help texts, the licence and the About box texts embedded in the program.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "frontend/help.h"
#include "frontend/messages.h"
#include "frontend/version.h"
#include "utf8.h"

namespace korvex {
namespace {

using testing::isUtf8;

std::string readSource(const std::string& relative) {
    std::ifstream in(std::string(KORVEX_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(HelpTexts, EmbeddedByteForByte) {
    const std::string french = readSource("src/resources/help_fr.txt");
    const std::string english = readSource("src/resources/help_en.txt");
    ASSERT_FALSE(french.empty());
    ASSERT_FALSE(english.empty());
    EXPECT_EQ(helpText(Language::french), french);
    EXPECT_EQ(helpText(Language::english), english);
    EXPECT_EQ(licenceText(), readSource("LICENSE"));
    EXPECT_TRUE(isUtf8(helpText(Language::french)));
    EXPECT_TRUE(isUtf8(helpText(Language::english)));
}

// What users look for in the help, in both languages: every shortcut, the firmware files and
// where they go, the keypad keys, the printer file, the SD card.
TEST(HelpTexts, CoverWhatUsersLookFor) {
    const char* const everywhere[] = {"F1",
                                      "F8",
                                      "F9",
                                      "F11",
                                      "F12",
                                      "Pause",
                                      "korvexNN.vud",
                                      "korvexNN.bmp",
                                      "korvex.key",
                                      "basic10.rom",
                                      "basic11.rom",
                                      "vxdos.rom",
                                      "charset.rom",
                                      "16384",
                                      "4096",
                                      "8192",
                                      "~/.local/share/korvex/firmware",
                                      "$XDG_DATA_HOME/korvex/firmware",
                                      "korvex.rom",
                                      "korvex-printer.txt",
                                      "VY5040",
                                      "DISKA.SD",
                                      "DELTA",
                                      "MINUSCULE",
                                      "LLIST",
                                      "Tab"};
    for (Language language : {Language::french, Language::english}) {
        const char* const name = language == Language::french ? "French" : "English";
        const std::string text(helpText(language));
        for (const char* word : everywhere)
            EXPECT_NE(text.find(word), std::string::npos) << name << ": " << word;
        // Every menu command, by its menu text without the aligned shortcut.
        for (int n : {49, 50, 46, 47, 51, 57, 58, 60, 61, 63, 64, 67, 68}) {
            std::string item(messageText(n, language));
            EXPECT_NE(text.find(item), std::string::npos) << name << ": " << item;
        }
        for (const std::string_view line : helpLines(text)) EXPECT_LE(line.size(), 90u) << line; // bytes
    }
    EXPECT_NE(helpText(Language::english).find("Page Up"), std::string::npos);
    EXPECT_NE(helpText(Language::english).find("keypad Enter"), std::string::npos);
    EXPECT_NE(helpText(Language::french).find("pavé Entrée"), std::string::npos);
}

TEST(HelpLines, SplitsLikeTheHelpWindowShowsThem) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(helpLines("a\r\n\r\nb\r\n"), (Lines{"a", "", "b"}));
    EXPECT_EQ(helpLines("a\n\nb"), (Lines{"a", "", "b"})); // a last line without a line end is kept
    EXPECT_EQ(helpLines(std::string_view("shown\nalso\0maintenance note\n", 28)), (Lines{"shown", "also"}));
    EXPECT_EQ(helpLines(""), Lines{});
    EXPECT_EQ(helpLines("\n"), (Lines{""}));
    EXPECT_EQ(helpLines("a\rb\n"), (Lines{"a\rb"})); // only a CR just before the LF is a line end
}

TEST(AboutBox, TextsInBothLanguages) {
    const AboutTexts english = aboutTexts(Language::english);
    EXPECT_EQ(english.title, " About KORVEX");
    EXPECT_EQ(english.version, "KORVEX - Version " + std::string(versionString()));
    EXPECT_NE(english.platforms.find("Linux, Windows and macOS"), std::string::npos);
    EXPECT_EQ(english.licenceTitle, "License");
    EXPECT_TRUE(english.licence.starts_with(
        std::string(messageText(message::licenceIntro, Language::english)) + "\n\n"));
    EXPECT_TRUE(english.licence.ends_with(licenceText()));
    EXPECT_NE(english.licence.find("MIT License"), std::string::npos);

    const AboutTexts french = aboutTexts(Language::french);
    EXPECT_EQ(french.title, " A propos de KORVEX");
    EXPECT_EQ(french.licenceTitle, "Licence");
    EXPECT_TRUE(french.licence.ends_with(licenceText()));
    EXPECT_NE(french.webPage, english.webPage);
}

} // namespace
} // namespace korvex
