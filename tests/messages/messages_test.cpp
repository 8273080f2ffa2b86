// The message table and the message-box logic.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <cctype>

#include <memory>
#include <set>
#include <string>

#include "chips/tape.h"
#include "formats/atomic_file.h"
#include "formats/wav_file.h"
#include "frontend/messages.h"
#include "frontend/version.h"
#include "machine/machine.h"
#include "support/temp_dir.h"
#include "support/wav_bytes.h"
#include "utf8.h"

namespace korvex {
namespace {

using testing::isUtf8;

TEST(Utf8Check, RejectsWhatIsNotUtf8) {
    EXPECT_TRUE(isUtf8("VG5000\xC2\xB5 r\xC3\xA9"));
    EXPECT_FALSE(isUtf8("\xB5"));         // Windows-1252 micro sign
    EXPECT_FALSE(isUtf8("caf\xE9"));      // Windows-1252 e acute
    EXPECT_FALSE(isUtf8("\xC3"));         // truncated
    EXPECT_FALSE(isUtf8("\xC0\xAF"));     // overlong
    EXPECT_FALSE(isUtf8("\xED\xA0\x80")); // surrogate
}

const std::set<int> unusedEntries = {7,   26,  27,  28,  29,  42,  43,  44,  45,  113, 114, 115,
                                     116, 117, 118, 119, 126, 131, 139, 144, 146, 147, 148, 149};

TEST(MessageTable, EveryEntryExistsInBothLanguages) {
    for (int n = 0; n < messageCount; ++n) {
        SCOPED_TRACE(n);
        const MessageEntry& entry = messageEntry(n);
        ASSERT_NE(entry.french, nullptr);
        ASSERT_NE(entry.english, nullptr);
        const std::string fr = entry.french, en = entry.english;
        // Past the original table, numbers are handed out in blocks; the gaps are unused entries.
        if (unusedEntries.count(n) || (n >= 150 && fr == "?")) {
            EXPECT_EQ(fr, "?");
            EXPECT_EQ(en, "?");
            continue;
        }
        EXPECT_NE(fr, "?");
        EXPECT_NE(en, "?");
        EXPECT_FALSE(fr.empty());
        EXPECT_FALSE(en.empty());
        EXPECT_EQ(messageText(n, Language::french), fr);
        EXPECT_EQ(messageText(n, Language::english), en);
    }
}

TEST(MessageTable, EveryEntryIsUtf8WithLineBreaksOnly) {
    for (int n = 0; n < messageCount; ++n) {
        SCOPED_TRACE(n);
        for (std::string_view text : {messageText(n, Language::french), messageText(n, Language::english)}) {
            EXPECT_TRUE(isUtf8(text)) << text;
            for (char c : text) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << text;
        }
    }
}

TEST(MessageTable, TextsAsTheyStand) {
    struct Case {
        int n;
        const char* french;
        const char* english;
    };
    const Case cases[] = {
        {0, " KORVEX %s - Emulateur VG5000\xC2\xB5 Philips/Radiola/Schneider",
         " KORVEX %s - Philips/Radiola/Schneider VG5000\xC2\xB5 emulator"},
        {16,
         "Si l'anomalie persiste, r\xC3\xA9initialisez\nl'ordinateur \xC3\xA9mul\xC3\xA9 ou modifiez "
         "les\noptions avant de cliquer sur OK",
         "If the warning keeps coming back,\nreset the emulated computer or change\nthe settings before "
         "clicking OK"},
        {21, "Pas de cassette", "Tape unit is empty"},
        {52,
         "Copier l' \xC3\xA9"
         "cran...          F12",
         "Save screenshot...     F12"},
        {56, "Initialisation prog.      Echap", "Program reset        Escape"},
        {80, "Largeur", "Width"},
        {107,
         "Rafra\xC3\xAE"
         "chir",
         "Refresh"},
        {145, "Erreur d'acc\xC3\xA8s au presse-papier", "Clipboard access error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(messageText(c.n, Language::french), c.french);
        EXPECT_EQ(messageText(c.n, Language::english), c.english);
    }
    const std::string fr123(messageText(123, Language::french));
    EXPECT_NE(fr123.find("cliquer sur \"Simuler avec le presse-papier\".\n- S\xC3\xA9lectionner"),
              std::string::npos);
    EXPECT_EQ(std::string(messageText(130, Language::english)).substr(0, 50),
              " KORVEX - VG5000 keyboard                     (rel");
}

// The menus' and dialogs' names point at real texts, not at a placeholder of the table.
TEST(MessageTable, NamedDialogTextsAreRealEntries) {
    const int named[] = {
        message::menuLoadSd,
        message::menuUnloadSd,
        message::menuFile,
        message::menuLoadTape,
        message::menuUnloadTape,
        message::menuSimulateKeyboard,
        message::menuScreenshot,
        message::menuSnapshot,
        message::menuRestoreSnapshot,
        message::menuPause,
        message::menuProgramReset,
        message::menuHardReset,
        message::menuExit,
        message::menuOptions,
        message::menuSettings,
        message::menuKeyboardMapping,
        message::menuTools,
        message::menuGraphicKeyboard,
        message::menuTapeUnit,
        message::menuDebugger,
        message::menuHelp,
        message::menuHelpText,
        message::menuAbout,
        message::debuggerCopyQuestion,
        message::keyMapCaption,
        message::keyMapScancode,
        message::keyMapHowTo,
        message::keyMapKeysToAvoid,
        message::keyMapFirstGroup,
        message::keyMapDefaults,
        message::keyMapCancel,
        message::keyNotEmulated,
        message::keyTextUnknown,
        message::settingsCaption,
        message::settingsLanguage,
        message::settingsFrench,
        message::settingsEnglish,
        message::settingsTape,
        message::settingsAudibleOutput,
        message::settingsWriteEnabled,
        message::settingsFrequency,
        message::settingsVolume,
        message::settingsZoom,
        message::settingsZoomWidth,
        message::settingsWidthUnit,
        message::settingsZoomHeight,
        message::settingsHeightUnit,
        message::settingsCancel,
        message::settingsDefaults,
        message::settingsApply,
        message::settingsOk,
        message::settingsActualSpeed,
        message::settingsDevices,
        message::debuggerCaption,
        message::debuggerRegisters,
        message::debuggerPorts,
        message::debuggerPcDisassembly,
        message::debuggerExecution,
        message::debuggerBreakpoint,
        message::debuggerStop,
        message::debuggerDisabled,
        message::debuggerRun,
        message::debuggerStep,
        message::debuggerStepOver,
        message::debuggerLowerPanel,
        message::debuggerAddress,
        message::debuggerValue,
        message::debuggerRefresh,
        message::debuggerModify,
        message::debuggerLoad,
        message::debuggerByte,
        message::debuggerFill,
        message::debuggerHint,
        message::simulationCaption,
        message::simulationFileGroup,
        message::simulationBrowse,
        message::simulationExplanation,
        message::simulationEveryKey,
        message::simulationEveryLine,
        message::simulationQuit,
        message::simulationFromClipboard,
        message::simulationFromFile,
        message::graphicKeyboardCaption,
        message::screenshotSaved,
        message::screenshotNumbersUsed,
        message::screenshotError,
    };
    for (const int n : named) {
        SCOPED_TRACE(n);
        EXPECT_NE(messageText(n, Language::french), "?");
        EXPECT_NE(messageText(n, Language::english), "?");
    }
}

TEST(MessageTable, AboutNamesThePlatformsThisProgramRunsOn) {
    EXPECT_EQ(messageText(3, Language::english),
              "Emulator of the Philips/Radiola/Schneider VG5000\xC2\xB5 for Linux, Windows and macOS.");
    EXPECT_EQ(messageText(3, Language::french),
              "Emulateur pour Linux, Windows et macOS du VG5000\xC2\xB5 Philips/Radiola/Schneider.");
}

TEST(MessageTable, LanguageComesFromTheOptionsAndOutOfRangeIsHarmless) {
    Options options;
    options.language = Language::english;
    EXPECT_EQ(messageText(21, options), "Tape unit is empty");
    options.language = Language::french;
    EXPECT_EQ(messageText(21, options), "Pas de cassette");
    for (int n : {-1, messageCount, 100000}) {
        EXPECT_EQ(messageText(n, Language::english), "?");
        EXPECT_EQ(messageText(n, Language::french), "?");
    }
}

TEST(MessageFormatting, TitleVersionAndKeyInUse) {
    EXPECT_EQ(windowTitle(Language::english, "2024.11.13"),
              " KORVEX 2024.11.13 - Philips/Radiola/Schneider VG5000\xC2\xB5 emulator");
    EXPECT_EQ(formatMessage(message::aboutVersion, Language::french, "2024.11.03"),
              "KORVEX - Version 2024.11.03");
    // A value holding "%s" is not formatted again.
    EXPECT_EQ(formatMessage(message::aboutVersion, Language::english, "%s"), "KORVEX - Version %s");
    EXPECT_EQ(keyInUseText(Language::english, 0x0A, "%s"),
              "This PC key is already in use. If you click OK, the VG5000 key\nwith scancode 0ah (%s) will "
              "no longer be emulated.");
    EXPECT_EQ(keyInUseText(Language::french, 0x8B, "BOUTON2(1)"),
              "Cette touche du PC est d\xC3\xA9j\xC3\xA0 utilis\xC3\xA9"
              "e. Si vous r\xC3\xA9pondez OK,\nla "
              "touche VG5000 de code 8bh (BOUTON2(1)) ne sera plus \xC3\xA9mul\xC3\xA9"
              "e.");
}

TEST(MessageBoxes, WarningHasTheHintAppended) {
    const MessageBoxText box = warningBox(Warning{22, {}}, Language::english);
    EXPECT_EQ(box.caption, " KORVEX - Warning");
    EXPECT_EQ(box.text,
              "End of tape. Please rewind.\n\nIf the warning keeps coming back,\nreset the emulated computer "
              "or change\nthe settings before clicking OK");
    const MessageBoxText fr = warningBox(Warning{20, "/home/u/jeu.k7"}, Language::french);
    EXPECT_EQ(fr.caption, " KORVEX - Anomalie");
    EXPECT_TRUE(fr.text.starts_with("Erreur d'ouverture du fichier K7\n/home/u/jeu.k7\n\nSi l'anomalie"))
        << fr.text;
    const MessageBoxText detailOnly = warningBox(Warning{0, "basic11.rom: wrong size"}, Language::english);
    EXPECT_TRUE(detailOnly.text.starts_with("basic11.rom: wrong size\n\nIf the warning")) << detailOnly.text;
    // A message that names the detail takes it in its words, once, in either language.
    const MessageBoxText counted =
        warningBox(Warning{message::snapshotTapeWithoutName, "1200"}, Language::french);
    EXPECT_TRUE(
        counted.text.starts_with("La cassette de l'instantané n'a pas de nom de fichier : ses 1200 octets "
                                 "ne sont pas restaurés\n\nSi l'anomalie"))
        << counted.text;
    EXPECT_EQ(warningLine(Warning{message::snapshotTapeWithoutName, "1200"}, Language::english),
              "The snapshot's tape has no file name: its 1200 bytes were not restored");
}

TEST(MessageBoxes, FatalErrorAndConfirmation) {
    const MessageBoxText fatal = fatalErrorBox(17, Language::english, 1410);
    EXPECT_EQ(fatal.caption, " KORVEX - Fatal error");
    EXPECT_EQ(fatal.text, "Window registration failed\nError #1410");
    EXPECT_EQ(fatalErrorBox(19, Language::french, -2).text, "Erreur CreateDIBSection\nError #-2");
    const MessageBoxText ask = confirmBox(15, Language::french);
    EXPECT_EQ(ask.caption, " KORVEX - Confirmation");
    EXPECT_EQ(ask.text, "Red\xC3\xA9marrage n\xC3\xA9"
                        "cessaire - Voulez-vous continuer ?");
}

TEST(WarningQueueTest, OneBoxAtATimeTheOthersWaitInOrderAndRepeatsAreDropped) {
    WarningQueue queue;
    EXPECT_FALSE(queue.takeForBox());
    EXPECT_TRUE(queue.post(Warning{22, {}}));
    EXPECT_TRUE(queue.post(Warning{0, "/home/me/missing.k7", 2})); // before the loop got to the first
    EXPECT_FALSE(queue.post(Warning{22, {}}));                     // the same again: one box
    std::optional<Warning> first = queue.takeForBox();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->message, 22);
    EXPECT_TRUE(queue.boxOpen());
    EXPECT_FALSE(queue.post(Warning{22, {}})); // the open one, again
    EXPECT_TRUE(queue.post(Warning{20, {}}));  // while the box is open
    EXPECT_FALSE(queue.takeForBox());          // not over the open box
    queue.boxClosed();
    std::optional<Warning> second = queue.takeForBox();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->detail, "/home/me/missing.k7");
    queue.boxClosed();
    EXPECT_EQ(queue.takeForBox()->message, 20);
    queue.boxClosed();
    EXPECT_FALSE(queue.pending());
    EXPECT_EQ(queue.droppedCount(), 2);
    EXPECT_TRUE(queue.post(Warning{22, {}})); // shown and closed: it may come again

    // A flood of different warnings is cut at the limit.
    WarningQueue flood;
    for (size_t n = 0; n < WarningQueue::limit + 5; ++n) flood.post(Warning{0, std::to_string(n)});
    EXPECT_EQ(flood.droppedCount(), 5);
}

TEST(WarningQueueTest, ShowWarningShowsEveryWaitingWarningOneBoxAfterTheOther) {
    WarningQueue queue;
    std::vector<std::string> shown;
    auto box = [&](const MessageBoxText& text) {
        EXPECT_TRUE(queue.boxOpen());
        shown.push_back(text.text.substr(0, 18));
        // The emulation keeps running behind the box and warns again; the nested event loop
        // runs showWarning too, which shows nothing over the open box.
        queue.post(Warning{21, {}});
        EXPECT_FALSE(
            showWarning(queue, Language::english, [&](const MessageBoxText&) { shown.push_back("nested"); }));
    };
    EXPECT_FALSE(showWarning(queue, Language::english, box));
    EXPECT_TRUE(queue.post(Warning{20, {}}));
    EXPECT_TRUE(showWarning(queue, Language::english, box));
    EXPECT_EQ(shown, (std::vector<std::string>{"Error opening the ", "Tape unit is empty"}));
    EXPECT_FALSE(queue.boxOpen());
    EXPECT_FALSE(queue.pending());
}

class ConfirmTest : public ::testing::Test {
  protected:
    QuietHost host;
    std::unique_ptr<Machine> machine = std::make_unique<Machine>(host);
    Session session;
    bool pausedDuringBox = false;
    bool ask(bool answer) {
        return confirmPaused(*machine, session, 15, [&](const MessageBoxText& box) {
            pausedDuringBox = session.paused;
            EXPECT_EQ(box.text, messageText(15, session.options));
            return answer;
        });
    }
};

TEST_F(ConfirmTest, PausesDuringTheBoxAndRestoresThePauseState) {
    session.paused = false;
    EXPECT_TRUE(ask(true));
    EXPECT_TRUE(pausedDuringBox);
    EXPECT_FALSE(session.paused);

    session.paused = true;
    EXPECT_FALSE(ask(false));
    EXPECT_TRUE(pausedDuringBox);
    EXPECT_TRUE(session.paused);
}

TEST_F(ConfirmTest, DebuggerKeepsItsOwnPause) {
    session.debuggerOpen = true;
    session.paused = false; // the debugger is stepping
    EXPECT_TRUE(ask(true));
    EXPECT_FALSE(pausedDuringBox);
    EXPECT_FALSE(session.paused);
}

TEST(Version, IsTheBuildDate) {
    const std::string version(versionString());
    // YYYY.MM.DD
    ASSERT_EQ(version.size(), 10u) << version;
    for (size_t n : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(version[n]))) << version;
    EXPECT_EQ(version[4], '.');
    EXPECT_EQ(version[7], '.');
    EXPECT_GE(std::stoi(version.substr(0, 4)), 2024);
    const int month = std::stoi(version.substr(5, 2));
    const int day = std::stoi(version.substr(8, 2));
    EXPECT_TRUE(month >= 1 && month <= 12) << version;
    EXPECT_TRUE(day >= 1 && day <= 31) << version;
}

// A file failure reads in the current language, the system's own words last.
TEST(MessageFormatting, FileFailuresGiveTheirReason) {
    EXPECT_EQ(reasonText(fileReason::readOnly, 0, Language::french), "est en lecture seule");
    EXPECT_EQ(reasonText(fileReason::cannotWrite, ENOSPC, Language::english),
              std::string("cannot be written: ") + std::strerror(ENOSPC));
    // The system's reason in the program's language too, not in the system's locale.
    EXPECT_EQ(reasonText(fileReason::cannotWrite, ENOSPC, Language::french),
              "ne peut pas être écrit: Plus de place sur le disque");
    EXPECT_EQ(reasonText(fileReason::cannotRead, EACCES, Language::french),
              "ne peut pas être lu: Permission refusée");
    EXPECT_EQ(reasonText(0, EROFS, Language::english), "Read-only file system");
    EXPECT_EQ(reasonText(fileReason::cannotWrite, EXDEV, Language::french),
              std::string("ne peut pas être écrit: ") + std::strerror(EXDEV));
    const MessageBoxText box =
        warningBox({20, "/media/k7/game.k7", fileReason::notRegular, 0}, Language::french);
    EXPECT_EQ(box.text.substr(0, box.text.find("\n\n")),
              "Erreur d'ouverture du fichier K7\n/media/k7/game.k7\n"
              "n'est pas un fichier ordinaire (dossier, périphérique ou FIFO)");
    // The SD card's out-of-memory text, once French only.
    EXPECT_EQ(messageText(message::sdNoMemory, Language::english), "Not enough memory for the SD card");
    EXPECT_EQ(messageText(message::sdNoMemory, Language::french),
              "Defaut d'allocation mémoire pour la carte SD");
}

// A refused .wav tape says why in the program's language, with the figure that is wrong after
// the file's name.
TEST(MessageFormatting, ARefusedRecordingGivesItsReasonInTheLanguage) {
    // 8-bit PCM with `channels` and `rate` in its header, and a little silence.
    const auto wav = [](uint16_t channels, uint32_t rate) {
        return testing::wavFile(1, channels, rate, 8, std::vector<uint8_t>(64u * channels, 0x80));
    };
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        Language language;
        const char* figures;
        const char* reason;
    } cases[] = {
        {"not a WAVE file", std::vector<uint8_t>(1000, 0x55), Language::french, "",
         "n'est pas un fichier WAVE (pas d'en-tête RIFF WAVE)"},
        {"too slow a rate", wav(1, 1000), Language::french, " (1000 Hz)",
         "a une fréquence d'échantillonnage non prise en charge (de 4000 à 192000 Hz)"},
        {"three channels", wav(3, 44100), Language::french, " (3)",
         "n'est ni mono ni stéréo (nombre de voies)"},
        {"three channels, in English", wav(3, 44100), Language::english, " (3)",
         "is neither mono nor stereo (number of channels)"},
    };
    testing::TempDir folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file("bad.wav");
        testing::writeBytes(path, c.file);
        QuietHost host;
        TapeState tape;
        EXPECT_FALSE(mountTape(tape, path, host));
        ASSERT_EQ(host.warningCount, 1);
        const MessageBoxText box = warningBox(host.last, c.language);
        EXPECT_EQ(box.text.substr(0, box.text.find("\n\n")),
                  std::string(messageText(message::recordingUnreadable, c.language)) + "\n" + path +
                      c.figures + "\n" + c.reason);
    }
}

} // namespace
} // namespace korvex
