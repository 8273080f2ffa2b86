// The desktop's start: the folders of its fixed-name files, a first run's language, and its one
// first-run note.
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/options_file.h"
#include "frontend/messages.h"
#include "frontend/start_rules.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

using testing::TempDir;
using testing::writeBytes;

std::string slash(const std::filesystem::path& folder) {
    return folder.string() + "/";
}

TEST(StartRules, FoldersFollowXdgUnlessAnOptionsFileStandsInTheCurrentFolderOrBesideTheProgram) {
    TempDir root;
    const auto current = root.path() / "here";
    const auto executable = root.path() / "bin";
    const auto home = root.path() / "home";
    for (const auto& folder : {current, executable, home}) std::filesystem::create_directories(folder);
    FolderPlaces places{current.string(), executable.string(), "", "", home.string()};

    // Nothing anywhere: the home's XDG defaults.
    ProgramFolders folders = chooseProgramFolders(places);
    EXPECT_FALSE(folders.portable);
    EXPECT_EQ(folders.config, slash(home / ".config" / "korvex"));
    EXPECT_EQ(folders.data, slash(home / ".local/share" / "korvex"));

    // The XDG variables when absolute; a relative one is ignored.
    places.configHome = (root.path() / "cfg").string();
    places.dataHome = "relative/data";
    folders = chooseProgramFolders(places);
    EXPECT_EQ(folders.config, slash(root.path() / "cfg" / "korvex"));
    EXPECT_EQ(folders.data, slash(home / ".local/share" / "korvex"));

    // A korvex.ini beside the executable: that folder holds everything.
    writeBytes((executable / optionsFileName).string(), {5});
    folders = chooseProgramFolders(places);
    EXPECT_TRUE(folders.portable);
    EXPECT_EQ(folders.config, slash(executable));
    EXPECT_EQ(folders.data, slash(executable));

    // One in the current folder wins over it.
    writeBytes((current / optionsFileName).string(), {5});
    folders = chooseProgramFolders(places);
    EXPECT_TRUE(folders.portable);
    EXPECT_EQ(folders.config, slash(current));
    EXPECT_EQ(folders.data, slash(current));

    // A folder named korvex.ini is no options file.
    std::filesystem::remove(current / optionsFileName);
    std::filesystem::remove(executable / optionsFileName);
    std::filesystem::create_directories(current / optionsFileName);
    EXPECT_FALSE(chooseProgramFolders(places).portable);

    // No home and no XDG folder: the current folder, as before.
    folders = chooseProgramFolders({current.string(), "", "", "", ""});
    EXPECT_TRUE(folders.portable);
    EXPECT_EQ(folders.config, slash(current));
}

TEST(StartRules, FoldersAreMadeOnFirstUse) {
    TempDir root;
    const ProgramFolders folders{slash(root.path() / "c" / "korvex"), slash(root.path() / "d" / "korvex"),
                                 false};
    EXPECT_TRUE(makeProgramFolders(folders));
    EXPECT_TRUE(std::filesystem::is_directory(root.path() / "c" / "korvex"));
    EXPECT_TRUE(std::filesystem::is_directory(root.path() / "d" / "korvex"));
    EXPECT_TRUE(makeProgramFolders(folders)); // already there
    // A file where a folder must go.
    writeBytes(root.file("file"), {1});
    EXPECT_FALSE(makeProgramFolders({slash(root.path() / "file" / "korvex"), folders.data, false}));
}

TEST(StartRules, FrenchLocalesGiveFrenchAndEveryOtherEnglish) {
    struct Case {
        const char* locale;
        Language language;
    };
    const Case cases[] = {
        {"fr_FR", Language::french},  {"fr_BE.UTF-8", Language::french}, {"fr-CA", Language::french},
        {"fr", Language::french},     {"FR_fr", Language::french},       {"fr@euro", Language::french},
        {"en_US", Language::english}, {"de_DE", Language::english},      {"C", Language::english},
        {"", Language::english},      {"fry_NL", Language::english},     {"f", Language::english},
    };
    for (const Case& test : cases) EXPECT_EQ(languageForLocale(test.locale), test.language) << test.locale;
}

TEST(StartRules, FirstRunNoteSaysWhatTheBoxesSaidInOne) {
    const FirstRunNote english = firstRunNote(Language::english, true, "2026.12.31", true,
                                              "Firmware images not found", true, "no driver");
    EXPECT_EQ(english.caption, " KORVEX - Welcome");
    EXPECT_NE(english.text.find("KORVEX - Version 2026.12.31"), std::string::npos);
    EXPECT_NE(english.text.find(messageText(message::typingByCharacter, Language::english)),
              std::string::npos);
    EXPECT_NE(english.text.find("free monitor runs instead"), std::string::npos);
    EXPECT_NE(english.text.find("Firmware images not found"), std::string::npos);
    EXPECT_NE(english.text.find("No sound device could be opened (no driver)"), std::string::npos);

    // BASIC there, sound there: only the words and the keyboard.
    const FirstRunNote french = firstRunNote(Language::french, false, "1", false, "", false, "");
    EXPECT_EQ(french.caption, " KORVEX - Bienvenue");
    EXPECT_NE(french.text.find(messageText(message::typingByPosition, Language::french)), std::string::npos);
    EXPECT_EQ(french.text.find("moniteur libre"), std::string::npos);
    EXPECT_EQ(french.text.find("son"), std::string::npos);

    EXPECT_EQ(noSoundStatusText(Language::english, "busy"),
              "No sound (busy): the emulation runs without sound");
}

} // namespace
} // namespace korvex
