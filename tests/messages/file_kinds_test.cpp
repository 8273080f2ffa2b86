// The file chooser's kinds: filters, default extensions, starting names, the create question.
#include <gtest/gtest.h>

#include "frontend/file_kinds.h"
#include "frontend/messages.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

using testing::TempDir;
using testing::writeBytes;

constexpr FileKind allKinds[] = {FileKind::tape,    FileKind::snapshot, FileKind::screenshot,
                                 FileKind::sdImage, FileKind::text,     FileKind::binary};

TEST(FileKinds, EveryKindHasItsFilterAndExtension) {
    struct Case {
        FileKind kind;
        const char* firstFilter;
        const char* extension;
        size_t pairs;
    };
    const Case cases[] = {
        {FileKind::tape, "All tapes (*.k7 *.wav)", "k7", 4}, // images and recordings first
        {FileKind::sdImage, "SD Files (*.sd)", "sd", 2},
        {FileKind::screenshot, "Bitmap Files (*.bmp)", "bmp", 2}, // PNG second, no "All Files"
        {FileKind::snapshot, "KORVEX snapshots (*.vud)", "vud", 2},
        {FileKind::text, "Text files (*.txt)", "txt", 2},
        {FileKind::binary, "Binary files (*.bin)", "bin", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        const FileKindInfo& info = fileKindInfo(c.kind);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.extension, c.extension);
        const std::vector<FileFilter> filters = fileFilters(c.kind);
        ASSERT_EQ(filters.size(), c.pairs);
        EXPECT_EQ(filters[0].description, c.firstFilter);
        EXPECT_EQ(filters[0].pattern,
                  c.kind == FileKind::tape ? std::string("*.k7 *.wav") : std::string("*.") + c.extension);
        if (c.pairs == 2 && c.kind != FileKind::screenshot) {
            EXPECT_EQ(filters[1].description, "All Files (*.*)");
            EXPECT_EQ(filters[1].pattern, "*.*");
        }
    }
}

TEST(FileKinds, DialogFiltersMatchEveryFileAndBothCases) {
    EXPECT_EQ(dialogNameFilters(FileKind::tape, Language::english),
              (std::vector<std::string>{"All tapes (*.k7 *.wav *.K7 *.WAV)", "K7 Files (*.k7 *.K7)",
                                        "WAV Files (*.wav *.WAV)", "All Files (*)"}));
    EXPECT_EQ(dialogNameFilters(FileKind::screenshot, Language::english),
              (std::vector<std::string>{"Bitmap Files (*.bmp *.BMP)", "PNG Files (*.png *.PNG)"}));
    EXPECT_EQ(dialogNameFilters(FileKind::snapshot, Language::english)[0], "KORVEX snapshots (*.vud *.VUD)");
}

TEST(FileKinds, DialogFiltersAreNamedInTheLanguage) {
    EXPECT_EQ(
        dialogNameFilters(FileKind::tape, Language::french),
        (std::vector<std::string>{"Toutes les cassettes (*.k7 *.wav *.K7 *.WAV)", "Fichiers K7 (*.k7 *.K7)",
                                  "Fichiers WAV (*.wav *.WAV)", "Tous les fichiers (*)"}));
    // No filter of any kind keeps its English name in French.
    for (const FileKindInfo& info : fileKinds) {
        const std::vector<std::string> english = dialogNameFilters(info.kind, Language::english);
        const std::vector<std::string> french = dialogNameFilters(info.kind, Language::french);
        ASSERT_EQ(french.size(), english.size());
        for (size_t n = 0; n < english.size(); ++n) {
            EXPECT_NE(french[n], english[n]);
            const size_t patterns = english[n].find(" (");
            EXPECT_EQ(french[n].substr(french[n].find(" (")), english[n].substr(patterns));
        }
    }
}

TEST(FileKinds, StartingName) {
    const std::string folder = "/home/user/vg/";
    EXPECT_EQ(initialFileName(FileKind::screenshot, folder, "/elsewhere/last.bmp"),
              "/home/user/vg/korvex.bmp");
    EXPECT_EQ(initialFileName(FileKind::snapshot, folder, "/elsewhere/last.vud"), "/home/user/vg/korvex.vud");
    EXPECT_EQ(initialFileName(FileKind::binary, folder, "/elsewhere/last.bin"), "");
    for (FileKind kind : {FileKind::tape, FileKind::sdImage, FileKind::text}) {
        EXPECT_EQ(initialFileName(kind, folder, "/k7/game.k7"), "/k7/game.k7");
        EXPECT_EQ(initialFileName(kind, folder, ""), ""); // an ejected tape opens the chooser empty
    }
}

TEST(FileKinds, DefaultExtensionOnlyWhenNoneTyped) {
    EXPECT_EQ(withDefaultExtension("/d/game", FileKind::tape), std::filesystem::path("/d/game.k7"));
    EXPECT_EQ(withDefaultExtension("/d/shot", FileKind::screenshot), std::filesystem::path("/d/shot.bmp"));
    // The extension follows the filter chosen in the dialog; "All Files" keeps the default.
    EXPECT_EQ(withDefaultExtension("/d/shot", FileKind::screenshot, 1), std::filesystem::path("/d/shot.png"));
    EXPECT_EQ(withDefaultExtension("/d/game", FileKind::tape, 0), std::filesystem::path("/d/game.k7"));
    EXPECT_EQ(withDefaultExtension("/d/game", FileKind::tape, 1), std::filesystem::path("/d/game.k7"));
    EXPECT_EQ(withDefaultExtension("/d/game", FileKind::tape, 2), std::filesystem::path("/d/game.wav"));
    EXPECT_EQ(withDefaultExtension("/d/game", FileKind::tape, 3), std::filesystem::path("/d/game.k7"));
    EXPECT_EQ(withDefaultExtension("/d/game.K7", FileKind::tape), std::filesystem::path("/d/game.K7"));
    EXPECT_EQ(withDefaultExtension("/d/listing.bas", FileKind::text),
              std::filesystem::path("/d/listing.bas"));
    EXPECT_EQ(withDefaultExtension("/d/", FileKind::tape), std::filesystem::path("/d/"));
    EXPECT_EQ(withDefaultExtension("", FileKind::tape), std::filesystem::path());
}

TEST(FileKinds, MissingFileAsksBeforeCreating) {
    TempDir dir;
    writeBytes(dir.file("game.k7"), {1, 2, 3});
    EXPECT_EQ(chosenFileAction(dir.file("game.k7")), ChosenFileAction::accept);
    EXPECT_EQ(chosenFileAction(dir.file("new.k7")), ChosenFileAction::askCreate);
    EXPECT_EQ(chosenFileAction(dir.file("no-folder/new.k7")), ChosenFileAction::askCreate);
    EXPECT_EQ(chosenFileAction(dir.path()), ChosenFileAction::reject);
    EXPECT_EQ(chosenFileAction(""), ChosenFileAction::reject);
    EXPECT_EQ(createFilePrompt(dir.file("new.k7"), Language::english),
              "new.k7\nThis file does not exist.\nDo you want to create it?");
    EXPECT_EQ(createFilePrompt(dir.file("new.k7"), Language::french),
              "new.k7\nCe fichier n'existe pas.\nVoulez-vous le cr\xC3\xA9"
              "er ?");
}

TEST(FileKinds, TableCoversEveryKindOnce) {
    for (FileKind kind : allKinds) {
        int found = 0;
        for (const FileKindInfo& info : fileKinds) found += info.kind == kind;
        EXPECT_EQ(found, 1);
    }
}

} // namespace
} // namespace korvex
