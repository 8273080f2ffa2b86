// The desktop window: menu texts, status bar, shortcuts, keys, warnings, sizing, start-up and
// shut-down. Runs on Qt's offscreen platform with SDL's dummy audio driver.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tuple>
#include <vector>

#include "chips/tape.h"
#include "desktop/main_window.h"
#include "desktop/preferences.h"
#include "desktop/screen_view.h"
#include "frontend/firmware_texts.h"
#include "frontend/messages.h"
#include "frontend/status_texts.h"
#include "frontend/version.h"
#include "machine/firmware_files.h"
#include "machine/key_characters.h"
#include "machine/keyboard.h"
#include "machine/live_keys.h"
#include "machine/machine.h"
#include "machine/screen_text.h"
#include "machine/settings.h"

#include "desktop_fixture.h"

using namespace korvex;
using namespace korvex::uitest;

namespace {

// X11 key codes (evdev + 8) of the keys the tests press.
constexpr quint32 xkbEscape = 9, xkbQ = 24 + 14, xkbF1 = 67, xkbF2 = 68, xkbF8 = 74, xkbF11 = 95, xkbF12 = 96,
                  xkbPageUp = 112, xkbPageDown = 117, xkbPause = 127;

} // namespace

class DesktopTest : public QObject {
    Q_OBJECT

  private slots:
    void menuTextsFollowTheLanguage_data();
    void menuTextsFollowTheLanguage();
    void windowTitleCarriesTheVersion();
    void menuStatesFollowTheDevices();
    void statusBarTexts();
    void statusBarOfTheWindow();
    void shortcutsReachTheirActions();
    void snapshotAndScreenshotKeys();
    void keysReachTheKeyMap();
    void focusLossReleasesHeldKeys();
    void menuCommands();
    void warningsWaitForTheEventLoopOneAtATime();
    void startUpWarningsAreAllShown();
    void windowSizedFromTheZoom();
    void matBit7LeavesThePictureWhole();
    void framesWaitWhileInputIsPending();
    void repaintsOnlyAChangedPicture();
    void oneFirstRunNoteOnly();
    void recentFilesSurviveARestart();
    void newTapeIsAnEmptyWritableTape();
    void shutDownSavesOptionsThenTape();
    void droppedAndNamedFilesAreOpened();
    void namedFilesMustExist();
    void failedWriteBackAtExitAsksWhatToDo();
    void signalClosesTheOpenBoxesAndSaves();
    void signalDuringTheFirstRunNoticeEndsTheStart();
    void keysTypeByCharacterOnUsAndFrenchLayouts();
    void keyboardModeIsKeptInThePreferences();
    void preferencesFileNeverBlocksAndFollowsItsLink();
    void preferencesFileIsFoundWithoutOpeningIt();
    void frenchProgramShowsNoEnglishText();
    void firmwareNoticeListsOnlyWhatIsNeeded();
    void zoomIsCutDownToTheScreen();
    void fullScreenKeepsThePictureShape();
    void pauseIsShownInTheTitle();
    void escapeThatClosedAMenuOrABoxResetsNothing();
    void resizedWindowKeepsThePictureShape();
    void fullScreenFromTheMenuAndAltEnter();
    void boxesAreWideEnoughForTheirCaption();
    void textNamedAtStartUpWaitsForThePrompt();
};

void DesktopTest::menuTextsFollowTheLanguage_data() {
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("fileMenu");
    QTest::addColumn<QString>("loadTape");
    QTest::newRow("French") << Language::french << "&Fichier"
                            << "Charger cassette...";
    QTest::newRow("English") << Language::english << "&File"
                             << "Load tape...";
}

void DesktopTest::menuTextsFollowTheLanguage() {
    QFETCH(Language, language);
    QFETCH(QString, fileMenu);
    QFETCH(QString, loadTape);
    Desktop desktop(language);
    MainWindow& window = *desktop.window;
    QCOMPARE(window.menuAt(0)->title(), fileMenu);
    QCOMPARE(window.commandAction(command::loadTape)->text(), loadTape);
    // Every pop-up and every item, from the table.
    const auto& definitions = menuDefinitions();
    QCOMPARE(definitions.size(), size_t{5});
    int items = 0;
    for (size_t position = 0; position < definitions.size(); ++position) {
        QCOMPARE(window.menuAt(int(position))->title(),
                 qtext(messageText(definitions[position].titleMessage, language)));
        for (const MenuItem& item : definitions[position].items) {
            if (item.command == 0) continue;
            ++items;
            // The runs of spaces before a shortcut name become the menu's shortcut column.
            QString expected = qtext(messageText(item.message, language));
            expected.replace(QRegularExpression(QStringLiteral("\\s{2,}(\\S+)$")), QStringLiteral("\t\\1"));
            QCOMPARE(window.commandAction(item.command)->text(), expected);
        }
    }
    QCOMPARE(window.commandAction(command::pause)->text(), language == Language::french
                                                               ? QString("Pause processeur\tPause")
                                                               : QString("Processor pause\tPause"));
    QCOMPARE(items, 24);
    QCOMPARE(window.menuAt(0)->actions().size(), 19); // with Recent files and the four separators
    // Fast forward names the key that runs it while held.
    QVERIFY(window.commandAction(command::fastForward)->text().endsWith("\tF2"));
}

void DesktopTest::windowTitleCarriesTheVersion() {
    Desktop desktop(Language::english);
    QCOMPARE(desktop.window->windowTitle(), qtext(" KORVEX " + std::string(versionString()) +
                                                  " - Philips/Radiola/Schneider VG5000µ emulator"));
}

void DesktopTest::menuStatesFollowTheDevices() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    QVERIFY(window.commandAction(command::loadTape)->isEnabled());
    QVERIFY(window.commandAction(command::loadSd)->isEnabled());
    QVERIFY(!window.commandAction(command::unloadTape)->isEnabled());
    QVERIFY(!window.commandAction(command::unloadSd)->isEnabled());
    QVERIFY(window.commandAction(command::debugger)->isEnabled());
    QVERIFY(window.commandAction(command::keyboardMapping)->isEnabled());
    QVERIFY(window.commandAction(command::graphicKeyboard)->isEnabled());

    const std::string tape = desktop.folderPath + "game.k7";
    writeBytes(tape, std::vector<uint8_t>(4096, 0xD3));
    window.openFile(tape);
    QVERIFY(window.commandAction(command::unloadTape)->isEnabled());
    window.runCommand(command::unloadTape);
    QVERIFY(!window.commandAction(command::unloadTape)->isEnabled());

    QVERIFY(!window.commandAction(command::pause)->isChecked());
    window.runCommand(command::pause);
    QVERIFY(window.commandAction(command::pause)->isChecked());
}

void DesktopTest::statusBarTexts() {
    Options options;
    options.ramSize = 2;
    options.romChoice = RomChoice::basic11;
    options.frequencyKHz = 4000;
    QCOMPARE(machineStatusText(options), std::string("VG5000 v1.1  48K  4000kHz"));
    options.romChoice = RomChoice::userRom;
    options.ramSize = 0;
    options.frequencyKHz = 400;
    QCOMPARE(machineStatusText(options), std::string("VG5000 v1.2  16K  400kHz"));

    TapeState tape;
    QCOMPARE(tapeStatusText(tape), std::string());
    tape.loaded = true;
    tape.position = 1536;
    tape.length = 4096;
    tape.writeProtected = true;
    tape.path = "C:\\k7\\game.k7";
    QCOMPARE(tapeStatusText(tape), std::string("0003/0008 (R) game.k7"));
    tape.writeProtected = false;
    tape.path = "/home/user/k7/game.k7";
    tape.position = 511;
    QCOMPARE(tapeStatusText(tape), std::string("0000/0008 (W) game.k7"));
    tape.path = "game.k7"; // no separator: no name
    QCOMPARE(tapeStatusText(tape), std::string("0000/0008 (W) "));
    // A recording counts seconds.
    tape.medium = TapeMedium::signal;
    tape.sampleRate = 22050;
    tape.position = 22050 * 12 + 100;
    tape.length = 22050 * 45;
    tape.path = "/home/user/k7/game.wav";
    QCOMPARE(tapeStatusText(tape), std::string("0012/0045 s (W) game.wav"));

    SdCard card;
    QCOMPARE(sdStatusText(card), std::string());
    card.path = "/sd/disk.sd";
    card.capacity = 3072 + 512 * 1024;
    card.address = 5000;
    QCOMPARE(sdStatusText(card), std::string("0004/0515 disk.sd"));
}

void DesktopTest::statusBarOfTheWindow() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    QCOMPARE(window.statusText(0), QString("KORVEX monitor  16K  4000kHz")); // no BASIC image in the folder
    QCOMPARE(window.statusText(1), QString());
    QCOMPARE(window.statusText(2), QString());
    QVERIFY(!window.statusText(3).isEmpty()); // the firmware that runs

    const std::string tape = desktop.folderPath + "game.k7";
    writeBytes(tape, std::vector<uint8_t>(4096, 0xD3));
    window.openFile(tape);
    QCOMPARE(window.statusText(1), QString("0000/0008 (R) game.k7"));

    // Not updated in full-screen mode; brought up to date when it ends.
    window.setFullScreen(true);
    desktop.machine().tape.position = 1536;
    window.refreshStatusBar();
    QCOMPARE(window.statusText(1), QString("0000/0008 (R) game.k7"));
    window.setFullScreen(false);
    QCOMPARE(window.statusText(1), QString("0003/0008 (R) game.k7"));
}

void DesktopTest::shortcutsReachTheirActions() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    Machine& machine = desktop.machine();

    // Pause toggles, once per press: auto-repeats are ignored.
    QVERIFY(!desktop.session().paused);
    desktop.key(QEvent::KeyPress, Qt::Key_Pause, xkbPause);
    QVERIFY(desktop.session().paused);
    desktop.key(QEvent::KeyPress, Qt::Key_Pause, xkbPause, true);
    QVERIFY(desktop.session().paused);
    desktop.key(QEvent::KeyRelease, Qt::Key_Pause, xkbPause);
    desktop.press(Qt::Key_Pause, xkbPause);
    QVERIFY(!desktop.session().paused);

    // Escape: the program reset.
    machine.cpu.pc = 0x1234;
    desktop.press(Qt::Key_Escape, xkbEscape);
    QCOMPARE(machine.cpu.pc, uint16_t{0x0033});

    // Page Up twice enters full screen once; Page Down leaves it; again does nothing.
    desktop.press(Qt::Key_PageUp, xkbPageUp);
    desktop.press(Qt::Key_PageUp, xkbPageUp);
    QVERIFY(window.fullScreenMode());
    desktop.press(Qt::Key_PageDown, xkbPageDown);
    QVERIFY(!window.fullScreenMode());
    desktop.press(Qt::Key_PageDown, xkbPageDown);
    QVERIFY(!window.fullScreenMode());

    // F1 holds the white-on-black view until any key is released, F1 itself still held.
    desktop.key(QEvent::KeyPress, Qt::Key_F1, xkbF1);
    QVERIFY(machine.renderer.monochromeView);
    desktop.key(QEvent::KeyPress, Qt::Key_Q, xkbQ);
    desktop.key(QEvent::KeyRelease, Qt::Key_Q, xkbQ);
    QVERIFY(!machine.renderer.monochromeView);
    desktop.key(QEvent::KeyRelease, Qt::Key_F1, xkbF1);

    // A shortcut never reaches the key map: map Escape's PC key to a matrix key and press it.
    machine.keyMap.codes[22] = 0x001; // "A" on PC Escape
    desktop.key(QEvent::KeyPress, Qt::Key_Escape, xkbEscape);
    QCOMPARE(machine.keyMatrix.rows[1], uint8_t{0xFF});
    desktop.key(QEvent::KeyRelease, Qt::Key_Escape, xkbEscape);
    // Nor does F2, fast forward while held, which no key of the default map uses.
    const int32_t pcF2 = 0x03C;
    for (const KeyTableEntry& entry : KeyTable) QVERIFY(entry.defaultPcKey != pcF2);
    machine.keyMap.codes[22] = pcF2;
    desktop.key(QEvent::KeyPress, Qt::Key_F2, xkbF2);
    QCOMPARE(machine.keyMatrix.rows[1], uint8_t{0xFF});
    desktop.key(QEvent::KeyRelease, Qt::Key_F2, xkbF2);

    // F9 opens the debugger (tests/ui/debugger_dialog_test.cpp), which holds the pause.
    desktop.press(Qt::Key_F9, 75);
    QVERIFY(desktop.session().paused);
}

void DesktopTest::snapshotAndScreenshotKeys() {
    Desktop desktop;
    Machine& machine = desktop.machine();

    // F11 saves a numbered snapshot and says so; F8 restores it.
    machine.writeMemory(0x5000, 0x55);
    desktop.press(Qt::Key_F11, xkbF11);
    QVERIFY(std::filesystem::exists(desktop.folderPath + "korvex01.vud"));
    QCOMPARE(desktop.information.size(), size_t{1});
    QCOMPARE(desktop.information[0].first, qtext(messageText(135, Language::english)));
    QVERIFY(!desktop.session().paused); // paused only while the box was open
    machine.writeMemory(0x5000, 0xAA);
    desktop.press(Qt::Key_F8, xkbF8);
    QCOMPARE(machine.readMemory(0x5000), uint8_t{0x55});

    // F12 saves a numbered screenshot.
    desktop.press(Qt::Key_F12, xkbF12);
    QVERIFY(std::filesystem::exists(desktop.folderPath + "korvex01.bmp"));
    QCOMPARE(desktop.information.size(), size_t{2});
    QCOMPARE(desktop.information[1].first, qtext(messageText(132, Language::english)));
    QCOMPARE(desktop.information[1].second, qtext(desktop.folderPath + "korvex01.bmp"));

    // In full screen neither shows a box.
    desktop.window->setFullScreen(true);
    desktop.press(Qt::Key_F12, xkbF12);
    desktop.press(Qt::Key_F11, xkbF11);
    QVERIFY(std::filesystem::exists(desktop.folderPath + "korvex02.bmp"));
    QVERIFY(std::filesystem::exists(desktop.folderPath + "korvex02.vud"));
    QCOMPARE(desktop.information.size(), size_t{2});
}

void DesktopTest::keysReachTheKeyMap() {
    Desktop desktop;
    Machine& machine = desktop.machine();
    // PC key Q's position (scan code 0x10) is the VG5000's A on the AZERTY default map: port
    // 0x81 bit 7.
    const quint32 xkbAzertyA = 0x10 + 8;
    setPause(machine, desktop.session(), true);
    desktop.key(QEvent::KeyPress, Qt::Key_A, xkbAzertyA);
    QCOMPARE(machine.keyMatrix.rows[1], uint8_t{0x7F});
    QVERIFY(!desktop.session().paused); // a key that is not a shortcut resumes the processor
    // An auto-repeated release and press change nothing; the real release does.
    desktop.key(QEvent::KeyRelease, Qt::Key_A, xkbAzertyA, true);
    QCOMPARE(machine.keyMatrix.rows[1], uint8_t{0x7F});
    desktop.key(QEvent::KeyRelease, Qt::Key_A, xkbAzertyA);
    QCOMPARE(machine.keyMatrix.rows[1], uint8_t{0xFF});
    // Extended keys: Up (0x148) is HAUT, port 0x81 bit 6.
    desktop.key(QEvent::KeyPress, Qt::Key_Up, 111);
    QCOMPARE(machine.keyMatrix.rows[1], uint8_t{0xBF});
    desktop.key(QEvent::KeyRelease, Qt::Key_Up, 111);
    // Tab (RUN) is a key like the others, not focus navigation.
    desktop.key(QEvent::KeyPress, Qt::Key_Tab, 23);
    QCOMPARE(machine.keyMatrix.rows[1], uint8_t{0xFE});
    desktop.key(QEvent::KeyRelease, Qt::Key_Tab, 23);
    QCOMPARE(machine.keyMatrix.rows[1], uint8_t{0xFF});
    // Alt combinations belong to the menu bar.
    QKeyEvent altQ(QEvent::KeyPress, Qt::Key_A, Qt::AltModifier, xkbAzertyA, 0, 0);
    QApplication::sendEvent(desktop.window->screenView(), &altQ);
    QCOMPARE(machine.keyMatrix.rows[1], uint8_t{0xFF});
    // ...but a key pressed before Alt went down is released with Alt held: it must not stay down.
    desktop.key(QEvent::KeyPress, Qt::Key_A, xkbAzertyA);
    QCOMPARE(machine.keyMatrix.rows[1], uint8_t{0x7F});
    QKeyEvent altRelease(QEvent::KeyRelease, Qt::Key_A, Qt::AltModifier, xkbAzertyA, 0, 0);
    QApplication::sendEvent(desktop.window->screenView(), &altRelease);
    QCOMPARE(machine.keyMatrix.rows[1], uint8_t{0xFF});
}

// Keys held when the window or the picture loses the focus are released: their key-ups go
// elsewhere. Keypad joystick keys and the F1 view too.
void DesktopTest::focusLossReleasesHeldKeys() {
    Desktop desktop;
    Machine& machine = desktop.machine();
    const quint32 xkbAzertyA = 0x10 + 8, xkbKeypad5 = 0x4C + 8;
    const auto holdKeys = [&] {
        desktop.key(QEvent::KeyPress, Qt::Key_A, xkbAzertyA);
        desktop.key(QEvent::KeyPress, Qt::Key_5, xkbKeypad5); // NORD(0)
        desktop.key(QEvent::KeyPress, Qt::Key_F1, xkbF1);
        QCOMPARE(machine.keyMatrix.rows[1], uint8_t{0x7F});
        QCOMPARE(machine.joysticks.bytes[0], uint8_t{0xFE});
        QVERIFY(machine.renderer.monochromeView);
    };
    holdKeys();
    QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(desktop.window->screenView(), &focusOut);
    QCOMPARE(machine.keyMatrix.rows[1], uint8_t{0xFF});
    QCOMPARE(machine.joysticks.bytes[0], uint8_t{0xFF});
    QVERIFY(!machine.renderer.monochromeView);

    holdKeys();
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(desktop.window.get(), &deactivate);
    QCOMPARE(machine.keyMatrix.rows[1], uint8_t{0xFF});
    QCOMPARE(machine.joysticks.bytes[0], uint8_t{0xFF});
    QVERIFY(!machine.renderer.monochromeView);
}

void DesktopTest::menuCommands() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    Machine& machine = desktop.machine();
    window.commandAction(command::pause)->trigger();
    QVERIFY(desktop.session().paused);
    window.commandAction(command::pause)->trigger();
    QVERIFY(!desktop.session().paused);
    machine.cpu.pc = 0x2222;
    window.commandAction(command::programReset)->trigger();
    QCOMPARE(machine.cpu.pc, uint16_t{0x0033});
    machine.writeMemory(0x5000, 0x55);
    window.commandAction(command::hardReset)->trigger();
    QCOMPARE(machine.cpu.pc, uint16_t{0x0000});
    QVERIFY(machine.readMemory(0x5000) != 0x55); // RAM cleared

    // Snapshot and restore through the chooser.
    const std::string snapshot = desktop.folderPath + "saved.vud";
    window.fileChooser = [&](FileKind kind) { return kind == FileKind::snapshot ? snapshot : std::string(); };
    machine.writeMemory(0x5000, 0x42);
    window.commandAction(command::snapshotAs)->trigger();
    QVERIFY(std::filesystem::exists(snapshot));
    machine.writeMemory(0x5000, 0x24);
    window.commandAction(command::restoreSnapshotAs)->trigger();
    QCOMPARE(machine.readMemory(0x5000), uint8_t{0x42});
    QCOMPARE(desktop.information.back().first, qtext(messageText(138, Language::english)));

    // A cancelled chooser changes nothing.
    window.fileChooser = [](FileKind) { return std::string(); };
    const size_t boxes = desktop.information.size();
    window.commandAction(command::screenshotAs)->trigger();
    window.commandAction(command::loadTape)->trigger();
    QCOMPARE(desktop.information.size(), boxes);
    QVERIFY(!machine.tape.loaded);

    // Exit closes the window from the event loop.
    QVERIFY(window.isVisible());
    window.commandAction(command::exit)->trigger();
    QTRY_VERIFY(!window.isVisible());
}

void DesktopTest::warningsWaitForTheEventLoopOneAtATime() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    int boxes = 0;
    window.warningBox = [&](const MessageBoxText& box) {
        ++boxes;
        desktop.warnings.push_back(box);
        // While the box is open the emulation goes on and may post more: the same warning again
        // is dropped, another one waits for this box to close.
        if (boxes == 1) {
            window.postWarning({messageEndOfTape, {}});
            window.postWarning({messageTapeEmpty, {}});
        }
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(boxes, int(desktop.warnings.size())); // never two boxes at once
    };
    window.postWarning({messageEndOfTape, {}});
    QCOMPARE(boxes, 0); // never from inside the emulation
    QCoreApplication::processEvents();
    QCOMPARE(boxes, 2);
    QCoreApplication::processEvents();
    QCOMPARE(boxes, 2);
    QCOMPARE(desktop.warnings[0].caption,
             std::string(messageText(message::warningCaption, Language::english)));
    QCOMPARE(desktop.warnings[0].text, std::string(messageText(22, Language::english)) + "\n\n" +
                                           std::string(messageText(message::warningHint, Language::english)));
    QVERIFY(QString::fromStdString(desktop.warnings[1].text).startsWith("Tape unit is empty"));
    window.postWarning({messageTapeWriteProtected, {}});
    QCoreApplication::processEvents();
    QCOMPARE(boxes, 3);
    QVERIFY(QString::fromStdString(desktop.warnings[2].text).startsWith("The K7 file is write-protected"));
}

// "korvex missing.k7" with a firmware image of the wrong size: both warnings are shown, the
// firmware one first, though the second came while the first was still waiting for the loop.
void DesktopTest::startUpWarningsAreAllShown() {
    Desktop desktop(Language::english, false, [](PersistedSettings&, StartSettings& start) {
        std::filesystem::create_directory(start.programFolder + "firmware");
        writeBytes(start.programFolder + "firmware/basic11.rom", std::vector<uint8_t>(1000, 0xC9));
        start.files = {start.programFolder + "missing.k7"};
    });
    QCoreApplication::processEvents();
    QCOMPARE(desktop.warnings.size(), size_t{2});
    QVERIFY(QString::fromStdString(desktop.warnings[0].text).contains("basic11.rom"));
    QVERIFY(QString::fromStdString(desktop.warnings[1].text).contains("missing.k7\nwas not found"));
}

void DesktopTest::windowSizedFromTheZoom() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(window.screenView()->size(), QSize(672, 540)); // the default 200 % x 200 %

    desktop.session().options.zoomWidth = 150;
    desktop.session().options.zoomHeight = 100;
    window.sizeWindow();
    QTRY_COMPARE(window.screenView()->size(), QSize(504, 270));
    QCOMPARE(window.measureZoom().width, 150);
    QCOMPARE(window.measureZoom().height, 100);

    // A window the user dragged to a 500 x 400 picture area measures as 149 % x 148 %.
    window.resize(window.size() + QSize(500 - 504, 400 - 270));
    QTRY_COMPARE(window.screenView()->size(), QSize(500, 400));
    QCOMPARE(window.measureZoom().width, 149);
    QCOMPARE(window.measureZoom().height, 148);

    // F8 before any F11 snapshot, and a cancelled "Restore snapshot...", change nothing: the
    // window keeps the size the user gave it.
    desktop.press(Qt::Key_F8, xkbF8);
    window.fileChooser = [](FileKind) { return std::string(); };
    window.runCommand(command::restoreSnapshotAs);
    QTest::qWait(50);
    QCOMPARE(window.screenView()->size(), QSize(500, 400));
    QCOMPARE(window.measureZoom().width, 149);

    // Full screen leaves the measured zoom alone.
    window.setFullScreen(true);
    QCoreApplication::processEvents();
    QCOMPARE(window.measureZoom().width, 149);
    window.setFullScreen(false);
}

// The renderer draws the doubled page itself: the window shows the whole buffer as it is.
void DesktopTest::matBit7LeavesThePictureWhole() {
    Desktop desktop;
    Machine& machine = desktop.machine();
    machine.renderer.screen.pixels.fill(0x00123456);
    machine.renderer.screen.pixels[269 * ScreenBuffer::width + 17] = 0x00FF0000;
    machine.ef9345.mat = 0x80;
    ++machine.renderer.screen.changes; // drawn by hand
    desktop.window->presentFrame(machine.renderer.screen);
    const ScreenView& view = *desktop.window->screenView();
    QCOMPARE(view.picture().height(), ScreenBuffer::height);
    QCOMPARE(view.picture().pixel(17, 0), QColor(0x12, 0x34, 0x56).rgb());
    QCOMPARE(view.picture().pixel(17, 269), QColor(0xFF, 0, 0).rgb());
}

void DesktopTest::framesWaitWhileInputIsPending() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    Machine& machine = desktop.machine();
    const int before = window.screenView()->framesShown();
    ++machine.renderer.screen.changes; // a new picture
    window.presentFrame(machine.renderer.screen);
    QCOMPARE(window.screenView()->framesShown(), before + 1);
    // Input from the window system arrived since the last tick: the frame is skipped, and the
    // next tick shows frames again.
    ++machine.renderer.screen.changes;
    QTest::keyClick(window.screenView(), Qt::Key_Shift);
    window.presentFrame(machine.renderer.screen);
    QCOMPARE(window.screenView()->framesShown(), before + 1);
    window.tick();
    window.presentFrame(machine.renderer.screen);
    QCOMPARE(window.screenView()->framesShown(), before + 2);
}

// At the monitor's prompt the picture changes only when the cursor blinks: the window repaints
// once per change at most, not once per frame.
void DesktopTest::repaintsOnlyAChangedPicture() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    Machine& machine = desktop.machine();
    runFrames(machine, 100); // the banner and the prompt
    window.tick();           // no input waiting
    const int before = window.screenView()->framesShown();
    int changes = 0;
    for (int frame = 0; frame < 200; ++frame) {
        const uint64_t seen = machine.renderer.screen.changes;
        runFrames(machine, 1);
        changes += machine.renderer.screen.changes != seen;
    }
    const int shown = window.screenView()->framesShown() - before;
    QVERIFY2(shown <= changes, qPrintable(QString("%1 repaints for %2 changes").arg(shown).arg(changes)));
    QVERIFY2(changes > 0 && changes < 40, qPrintable(QString("%1 changes in 200 frames").arg(changes)));
    QVERIFY(shown > 0);
}

// A first run shows one note, in the system's language, and nothing more: the About box's words,
// the keyboard, the free monitor in place of BASIC and a missing sound device all go in it. The
// next run shows none, and a missing sound device is said in the status bar.
void DesktopTest::oneFirstRunNoteOnly() {
    struct Case {
        const char* locale;
        const char* caption;
        const char* monitorWords;
    };
    const Case cases[] = {
        {"fr_FR", " KORVEX - Bienvenue", "le moniteur libre de KORVEX tourne"},
        {"fr_CA", " KORVEX - Bienvenue", "le moniteur libre de KORVEX tourne"},
        {"de_DE", " KORVEX - Welcome", "KORVEX's own free monitor runs instead"},
        {"C", " KORVEX - Welcome", "KORVEX's own free monitor runs instead"},
    };
    for (const Case& test : cases) {
        QTemporaryDir folder;
        const std::string path = folder.path().toStdString() + "/";
        for (int run = 0; run < 2; ++run) {
            qputenv("SDL_AUDIODRIVER", "no-such-driver"); // no sound device at all
            StartSettings start;
            start.programFolder = path;
            start.preferencesFile = path + "preferences.ini";
            start.executableFolder.clear();
            start.localeName = test.locale;
            MainWindow window(start);
            int about = 0;
            std::vector<std::pair<QString, QString>> notes;
            std::vector<MessageBoxText> warnings;
            window.aboutBox = [&] { ++about; };
            window.informationBox = [&](const QString& caption, const QString& text) {
                notes.emplace_back(caption, text);
            };
            window.warningBox = [&](const MessageBoxText& box) { warnings.push_back(box); };
            window.start();
            QCoreApplication::processEvents();
            qputenv("SDL_AUDIODRIVER", "dummy");
            QCOMPARE(about, 0);
            QVERIFY(warnings.empty());
            const bool french = test.caption[10] == 'B';
            if (run == 0) {
                QCOMPARE(notes.size(), size_t{1});
                QCOMPARE(notes[0].first, QString(test.caption));
                QVERIFY2(notes[0].second.contains(QString::fromUtf8(test.monitorWords)),
                         qPrintable(notes[0].second));
                QVERIFY(notes[0].second.contains("basic11.rom"));
                QVERIFY(notes[0].second.contains(french ? QString::fromUtf8("Aucun périphérique de son")
                                                        : QString("No sound device")));
                QVERIFY(window.statusBar()->currentMessage().isEmpty());
                QCOMPARE(window.session().options.language, french ? Language::french : Language::english);
            } else {
                QVERIFY(notes.empty());
                QVERIFY(window.statusBar()->currentMessage().startsWith(french ? "Pas de son" : "No sound"));
            }
            window.close();
        }
    }
}

// Tapes, snapshots and texts opened go first in File > Recent files, kept in our preferences:
// the next start lists them, and an item opens its file.
void DesktopTest::recentFilesSurviveARestart() {
    QTemporaryDir keep;
    const std::string folder = keep.path().toStdString() + "/";
    const std::string preferences = folder + "preferences.ini";
    writeBytes(folder + "game.k7", std::vector<uint8_t>(600, 0x22));
    writeBytes(folder + "other.k7", std::vector<uint8_t>(10, 0x33));
    writeBytes(folder + "list.txt", {'1', '0', ' ', 'E', 'N', 'D', '\r'});
    const auto items = [](MainWindow& window) {
        QStringList texts;
        for (QAction* item : window.recentFilesMenu()->actions())
            if (!item->isSeparator() && item->data().isValid()) texts << item->text();
        return texts;
    };
    {
        Desktop desktop(Language::english, false, [&](PersistedSettings&, StartSettings& start) {
            start.preferencesFile = preferences;
        });
        MainWindow& window = *desktop.window;
        QCOMPARE(window.recentFilesMenu()->title(), QString("Recent files"));
        QVERIFY(items(window).isEmpty());
        window.openFile(folder + "game.k7");
        window.openFile(folder + "list.txt");
        window.fileChooser = [&](FileKind) { return folder + "other.k7"; };
        window.runCommand(command::loadTape);
        window.openFile(folder + "game.k7"); // again: first, once
        QCOMPARE(items(window), QStringList({"&1  game.k7", "&2  other.k7", "&3  list.txt"}));
        window.close();
    }
    QCOMPARE(loadPreferences(QString::fromStdString(preferences)).recentFiles,
             (std::vector<std::string>{folder + "game.k7", folder + "other.k7", folder + "list.txt"}));
    Desktop desktop(Language::french, false,
                    [&](PersistedSettings&, StartSettings& start) { start.preferencesFile = preferences; });
    MainWindow& window = *desktop.window;
    QCOMPARE(window.recentFilesMenu()->title(), QString::fromUtf8("Fichiers récents"));
    QCOMPARE(items(window), QStringList({"&1  game.k7", "&2  other.k7", "&3  list.txt"}));
    window.recentFilesMenu()->actions()[1]->trigger(); // other.k7
    QVERIFY(desktop.machine().tape.loaded);
    QCOMPARE(desktop.machine().tape.path, folder + "other.k7");
    QCOMPARE(items(window).front(), QString("&1  other.k7"));
    // Clear the list: gone from the menu and from the file.
    QAction* clear = window.recentFilesMenu()->actions().back();
    QCOMPARE(clear->text(), QString("Effacer la liste"));
    clear->trigger();
    QVERIFY(items(window).isEmpty());
    QVERIFY(loadPreferences(QString::fromStdString(preferences)).recentFiles.empty());
}

// File > New tape...: the chosen name becomes an empty tape, writable, ready for a save; a
// cancelled choice changes nothing.
void DesktopTest::newTapeIsAnEmptyWritableTape() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    Machine& machine = desktop.machine();
    const std::string old = desktop.folderPath + "old.k7";
    writeBytes(old, std::vector<uint8_t>(100, 0x44));
    window.openFile(old);
    QCOMPARE(window.commandAction(command::newTape)->text(), QString("New tape..."));
    window.newTapeChooser = [] { return std::string(); };
    window.runCommand(command::newTape);
    QCOMPARE(machine.tape.path, old);
    QCOMPARE(machine.tape.length, 100);

    const std::string fresh = desktop.folderPath + "fresh.k7";
    window.newTapeChooser = [&] { return fresh; };
    window.runCommand(command::newTape);
    QVERIFY(machine.tape.loaded);
    QCOMPARE(machine.tape.path, fresh);
    QCOMPARE(machine.tape.length, 0);
    QVERIFY(!machine.tape.writeProtected);
    QVERIFY(std::filesystem::exists(fresh));
    QCOMPARE(window.statusText(1), QString("0000/0000 (W) fresh.k7"));
    // A name that exists (the chooser asked before replacing it): emptied.
    window.newTapeChooser = [&] { return old; };
    window.runCommand(command::newTape);
    QCOMPARE(machine.tape.path, old);
    QCOMPARE(machine.tape.length, 0);
    QVERIFY(readBytes(old).empty());
}

void DesktopTest::shutDownSavesOptionsThenTape() {
    std::string folderPath;
    std::string tapePath;
    QTemporaryDir keep;
    {
        Desktop desktop(Language::french);
        folderPath = desktop.folderPath;
        tapePath = folderPath + "game.k7";
        writeBytes(tapePath, std::vector<uint8_t>(1000, 0x11));
        MainWindow& window = *desktop.window;
        window.openFile(tapePath);
        Machine& machine = desktop.machine();
        QVERIFY(machine.tape.loaded);
        // The emulated program wrote to the tape.
        machine.tape.data[10] = 0x99;
        machine.tape.modified = true;
        desktop.session().options.frequencyKHz = 8000;
        std::filesystem::remove(folderPath + optionsFileName);

        // Closed from full screen: back to the window first, and the zoom is the window's.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.screenView()->size(), QSize(672, 540));
        window.setFullScreen(true);
        QTRY_VERIFY(window.screenView()->size() != QSize(672, 540));
        window.close();
        QVERIFY(!window.fullScreenMode());
        const std::vector<uint8_t> options = readBytes(folderPath + optionsFileName);
        QVERIFY(options.size() >= optionsHeaderSize);
        QCOMPARE(int(options[0]), 5);
        QCOMPARE(int(options[1]), 0); // French
        QCOMPARE((options[4] << 8) | options[5], 8000);
        QCOMPARE((options[7] << 8) | options[8], 200); // zoom measured from the window
        QCOMPARE((options[9] << 8) | options[10], 200);
        // The tape's path is in the options file, and the tape went back to it.
        const std::string stored(options.begin() + optionsHeaderSize, options.end());
        QVERIFY(stored.find(tapePath) != std::string::npos);
        const std::vector<uint8_t> tape = readBytes(tapePath);
        QCOMPARE(tape.size(), size_t{1000});
        QCOMPARE(int(tape[10]), 0x99);
        QVERIFY(!machine.tape.modified);
        // Copy the folder's files out before the fixture removes it.
        std::filesystem::copy(folderPath, keep.path().toStdString(),
                              std::filesystem::copy_options::recursive);
    }
    // The next start reads what the last one saved, the tape mounted again.
    StartSettings start;
    start.programFolder = keep.path().toStdString() + "/";
    MainWindow window(start);
    int about = 0;
    window.aboutBox = [&] { ++about; };
    window.start();
    QCOMPARE(about, 0);
    QCOMPARE(window.session().options.frequencyKHz, 8000);
    QCOMPARE(window.commandAction(command::loadTape)->text(), QString("Charger cassette..."));
    window.close();
}

void DesktopTest::droppedAndNamedFilesAreOpened() {
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/";
    writeBytes(path + "game.k7", std::vector<uint8_t>(2048, 0x22));
    writeBytes(path + "list.txt", {'1', '0', ' ', 'P', 'R', 'I', 'N', 'T', '\r', '\n'});
    PersistedSettings settings;
    settings.options.language = Language::english;
    writeBytes(path + optionsFileName, serializeOptions(settings));

    // The tape by a name relative to the current folder, as in "korvex game.k7".
    const QString previousFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    StartSettings start;
    start.programFolder = path;
    start.files = {"game.k7", path + "list.txt", path + "unknown.rom"};
    MainWindow window(start);
    std::vector<MessageBoxText> warnings;
    window.warningBox = [&](const MessageBoxText& box) { warnings.push_back(box); };
    window.start();
    QVERIFY(window.machine().tape.loaded);
    QCOMPARE(window.machine().tape.path, path + "game.k7");
    QCOMPARE(window.statusText(1), QString("0000/0004 (R) game.k7"));
    QVERIFY(window.session().typing.state != TypingState::idle);
    QCOMPARE(window.session().typingFilePath, path + "list.txt");
    QCoreApplication::processEvents();
    QCOMPARE(warnings.size(), size_t{1}); // the file of no known kind
    QVERIFY(QString::fromStdString(warnings[0].text).contains("unknown.rom"));
    window.close();
    QVERIFY(QDir::setCurrent(previousFolder));
}

// "korvex typo.k7 typo.sd" creates nothing and remembers nothing; the warning says why.
void DesktopTest::namedFilesMustExist() {
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/";
    PersistedSettings settings;
    settings.options.language = Language::english;
    writeBytes(path + optionsFileName, serializeOptions(settings));
    StartSettings start;
    start.programFolder = path;
    start.files = {path + "typo.k7"};
    MainWindow window(start);
    std::vector<MessageBoxText> warnings;
    window.warningBox = [&](const MessageBoxText& box) { warnings.push_back(box); };
    window.start();
    QCoreApplication::processEvents();
    window.openFile(path + "typo.sd"); // dropped
    QCoreApplication::processEvents();
    QVERIFY(!window.machine().tape.loaded);
    QVERIFY(window.machine().sd.path.empty());
    QCOMPARE(warnings.size(), size_t{2});
    QVERIFY(QString::fromStdString(warnings[0].text).contains(qtext(path + "typo.k7\nwas not found")));
    QVERIFY(QString::fromStdString(warnings[1].text).contains(qtext(path + "typo.sd\nwas not found")));
    window.close();
    QVERIFY(!std::filesystem::exists(path + "typo.k7"));
    QVERIFY(!std::filesystem::exists(path + "typo.sd"));
    const std::vector<uint8_t> options = readBytes(path + optionsFileName);
    QCOMPARE(options.size(), optionsHeaderSize + 3); // three empty paths
}

// A disk that takes no more than 100 bytes per file: the tape cannot go back at exit. The box
// names the file and the system's reason; Retry tries again, Save as writes elsewhere.
void DesktopTest::failedWriteBackAtExitAsksWhatToDo() {
    Desktop desktop(Language::english);
    MainWindow& window = *desktop.window;
    const std::string tapePath = desktop.folderPath + "game.k7";
    const std::string otherPath = desktop.folderPath + "copy.k7";
    writeBytes(tapePath, std::vector<uint8_t>(1000, 0x11));
    window.openFile(tapePath);
    Machine& machine = desktop.machine();
    machine.tape.data[10] = 0x99;
    machine.tape.modified = true;

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    small.rlim_cur = 100;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::vector<WriteBackBoxText> boxes;
    window.writeBackBox = [&](const WriteBackBoxText& box) {
        boxes.push_back(box);
        if (boxes.size() == 1) return WriteBackChoice::retry; // the disk is still full
        setrlimit(RLIMIT_FSIZE, &previous);
        return WriteBackChoice::saveAs;
    };
    window.fileChooser = [&](FileKind kind) { return kind == FileKind::tape ? otherPath : std::string(); };
    window.close();
    setrlimit(RLIMIT_FSIZE, &previous);

    QCOMPARE(boxes.size(), size_t{2});
    QCOMPARE(boxes[0].caption, std::string(" KORVEX - File not saved"));
    QVERIFY(QString::fromStdString(boxes[0].text).contains(qtext(tapePath)));
    QVERIFY(QString::fromStdString(boxes[0].text).contains("cannot be written: File too large"));
    QCOMPARE(boxes[0].retry, std::string("Retry"));
    QCOMPARE(boxes[0].saveAs, std::string("Save as..."));
    QCOMPARE(boxes[0].discard, std::string("Discard the changes"));
    QCOMPARE(readBytes(tapePath), std::vector<uint8_t>(1000, 0x11)); // untouched
    const std::vector<uint8_t> copy = readBytes(otherPath);
    QCOMPARE(copy.size(), size_t{1000});
    QCOMPARE(int(copy[10]), 0x99);
    QCOMPARE(window.exitStatus(), 0);
    // The options remember the name it was saved under.
    const std::vector<uint8_t> options = readBytes(desktop.folderPath + optionsFileName);
    QVERIFY(std::string(options.begin(), options.end()).find(otherPath) != std::string::npos);
}

// A signal while a box is open (here the write-back box at exit) closes it; the program ends
// with what could be saved, and says that the tape was not.
void DesktopTest::signalClosesTheOpenBoxesAndSaves() {
    Desktop desktop(Language::english);
    MainWindow& window = *desktop.window;
    const std::string tapePath = desktop.folderPath + "gone/game.k7";
    std::filesystem::create_directory(desktop.folderPath + "gone");
    writeBytes(tapePath, std::vector<uint8_t>(100, 0x11));
    window.openFile(tapePath);
    desktop.machine().tape.modified = true;
    std::filesystem::remove_all(desktop.folderPath + "gone");
    int boxes = 0;
    window.writeBackBox = [&](const WriteBackBoxText& box) {
        ++boxes;
        QMessageBox message(QMessageBox::Warning, qtext(box.caption), qtext(box.text), QMessageBox::NoButton);
        message.addButton(qtext(box.retry), QMessageBox::AcceptRole);
        QTimer::singleShot(0, &window, [&] { window.closeOnSignal(); });
        message.exec(); // ended by the signal
        return message.clickedButton() ? WriteBackChoice::retry : WriteBackChoice::closed;
    };
    window.close();
    QCOMPARE(boxes, 1);
    QCOMPARE(window.exitStatus(), 1);
    QVERIFY(window.closedAlready());
    QVERIFY(std::filesystem::exists(desktop.folderPath + optionsFileName));
}

// The first run's second box (how to type, which firmware images are missing) ends with a
// signal as the About box does: the start goes no further and korvex.ini is written.
void DesktopTest::signalDuringTheFirstRunNoticeEndsTheStart() {
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/";
    StartSettings start;
    start.programFolder = path;
    start.files = {path + "never.k7"};
    MainWindow window(start);
    window.aboutBox = [] {};
    int notices = 0;
    window.informationBox = [&](const QString& caption, const QString& text) {
        ++notices;
        QMessageBox message(QMessageBox::Information, caption, text, QMessageBox::Ok);
        QTimer::singleShot(0, &window, [&] { window.closeOnSignal(); });
        message.exec(); // ended by the signal
    };
    std::vector<MessageBoxText> warnings;
    window.warningBox = [&](const MessageBoxText& box) { warnings.push_back(box); };
    window.start();
    QCOMPARE(notices, 1);
    QVERIFY(window.closedAlready());
    QCOMPARE(window.exitStatus(), 0);
    QVERIFY(std::filesystem::exists(path + optionsFileName));
    QCoreApplication::processEvents();
    QVERIFY(warnings.empty()); // the named file was never looked at
}

// X11 codes of the keys as a US and a French layout report them.
constexpr quint32 xkbLeftShift = 50, xkbDigit1 = 10, xkbUsSemicolon = 47, xkbUsA = 38, xkbUsQ = 24,
                  xkbUsM = 58, xkbUsComma = 59, xkbUsPeriod = 60, xkbUsSlash = 61, xkbIsoLess = 94,
                  xkbEnter = 36, xkbControl = 37;

void DesktopTest::keysTypeByCharacterOnUsAndFrenchLayouts() {
    Desktop desktop;
    desktop.setTypingByCharacter(true);
    desktop.runFrames(60); // the monitor's prompt
    struct Case {
        const char* layout;
        int qtKey;
        quint32 native;
        bool shift;
        const char* text;
        int expected;
    };
    const Case cases[] = {
        // US: letters in the case typed, and what SHIFT gives on the PC, not on the VG5000.
        {"US", Qt::Key_N, 49 + 8, false, "n", 'n'},
        {"US", Qt::Key_A, xkbUsA, true, "A", 'A'},
        {"US", Qt::Key_Colon, xkbUsSemicolon, true, ":", ':'},
        {"US", Qt::Key_Semicolon, xkbUsSemicolon, false, ";", ';'},
        {"US", Qt::Key_Less, xkbUsComma, true, "<", '<'},
        {"US", Qt::Key_Greater, xkbUsPeriod, true, ">", '>'},
        {"US", Qt::Key_At, 3 + 8, true, "@", '@'},
        {"US", Qt::Key_Question, xkbUsSlash, true, "?", '?'},
        {"US", Qt::Key_1, xkbDigit1, false, "1", '1'},
        {"US", Qt::Key_Exclam, xkbDigit1, true, "!", '!'},
        // What the VG5000 types with SHIFT or CTRL, on the PC with SHIFT or without.
        {"US", Qt::Key_QuoteDbl, 40 + 8, true, "\"", '"'},
        {"US", Qt::Key_Dollar, 5 + 8, true, "$", '$'},
        {"US", Qt::Key_NumberSign, 4 + 8, true, "#", '#'},
        {"US", Qt::Key_Asterisk, 9 + 8, true, "*", '*'},
        {"US", Qt::Key_AsciiCircum, 7 + 8, true, "^", '^'},
        {"US", Qt::Key_Underscore, 12 + 8, true, "_", '_'},
        {"US", Qt::Key_Bar, 43 + 8, true, "|", '|'},
        {"US", Qt::Key_Period, xkbUsPeriod, false, ".", '.'},
        {"US", Qt::Key_Slash, xkbUsSlash, false, "/", '/'},
        // French AZERTY: digits with SHIFT, punctuation without.
        {"FR", Qt::Key_A, xkbUsQ, false, "a", 'a'},
        {"FR", Qt::Key_M, 39 + 8, false, "m", 'm'},
        {"FR", Qt::Key_1, xkbDigit1, true, "1", '1'},
        {"FR", Qt::Key_Ampersand, xkbDigit1, false, "&", '&'},
        {"FR", Qt::Key_Colon, xkbUsPeriod, false, ":", ':'},
        {"FR", Qt::Key_Comma, xkbUsM, false, ",", ','},
        {"FR", Qt::Key_Less, xkbIsoLess, false, "<", '<'},
        {"FR", Qt::Key_Greater, xkbIsoLess, true, ">", '>'},
        {"FR", Qt::Key_Exclam, xkbUsSlash, false, "!", '!'},
        {"FR", Qt::Key_QuoteDbl, 4 + 8, false, "\"", '"'},
        {"FR", Qt::Key_Eacute, 3 + 8, false, "\u00E9", 0x12},
        {"FR", Qt::Key_Egrave, 8 + 8, false, "\u00E8", 0x19},
        {"FR", Qt::Key_Underscore, 9 + 8, false, "_", '_'},
        {"FR", Qt::Key_Ccedilla, 10 + 8, false, "\u00E7", 0x15},
        {"FR", Qt::Key_Agrave, 11 + 8, false, "\u00E0", 0x17},
        {"FR", Qt::Key_Ugrave, 40 + 8, false, "\u00F9", 0x13},
        {"FR", Qt::Key_Dollar, 27 + 8, false, "$", '$'},
        {"FR", Qt::Key_sterling, 27 + 8, true, "\u00A3", 0x1C},
        {"FR", Qt::Key_Semicolon, xkbUsComma, false, ";", ';'},
        {"FR", Qt::Key_Period, xkbUsComma, true, ".", '.'},
        {"FR", Qt::Key_Slash, xkbUsPeriod, true, "/", '/'},
        {"FR", Qt::Key_Asterisk, 43 + 8, false, "*", '*'},
    };
    for (const Case& c : cases) {
        const QByteArray label = QByteArray(c.layout) + " " + c.text;
        const Qt::KeyboardModifiers modifiers = c.shift ? Qt::ShiftModifier : Qt::NoModifier;
        if (c.shift) desktop.typeKey(QEvent::KeyPress, Qt::Key_Shift, xkbLeftShift, Qt::ShiftModifier, {});
        desktop.typeKey(QEvent::KeyPress, c.qtKey, c.native, modifiers, QString::fromUtf8(c.text));
        QVERIFY2(desktop.nextKey() == c.expected, label.constData());
        desktop.typeKey(QEvent::KeyRelease, c.qtKey, c.native, modifiers, QString::fromUtf8(c.text));
        if (c.shift) desktop.typeKey(QEvent::KeyRelease, Qt::Key_Shift, xkbLeftShift, Qt::NoModifier, {});
        desktop.runFrames(2);
        for (const uint8_t row : desktop.machine().keyMatrix.rows) QVERIFY2(row == 0xFF, label.constData());
    }

    // Dead keys press nothing: the apostrophe and SHIFT + 6 of the US-international layout, the
    // circumflex of the French one. By position they would be the divide key and '&'.
    for (const auto& [qtKey, native, shift] : {std::tuple{int(Qt::Key_Dead_Acute), 40u + 8, false},
                                               std::tuple{int(Qt::Key_Dead_Circumflex), 7u + 8, true},
                                               std::tuple{int(Qt::Key_Dead_Circumflex), 26u + 8, false}}) {
        const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
        if (shift) desktop.typeKey(QEvent::KeyPress, Qt::Key_Shift, xkbLeftShift, Qt::ShiftModifier, {});
        desktop.typeKey(QEvent::KeyPress, qtKey, native, modifiers, {});
        for (size_t row = 1; row < keyMatrixRows; ++row) // row 0 holds SHIFT
            QCOMPARE(desktop.machine().keyMatrix.rows[row], uint8_t{0xFF});
        QCOMPARE(desktop.nextKey(), 0);
        desktop.typeKey(QEvent::KeyRelease, qtKey, native, modifiers, {});
        if (shift) desktop.typeKey(QEvent::KeyRelease, Qt::Key_Shift, xkbLeftShift, Qt::NoModifier, {});
        desktop.runFrames(2);
    }

    // French AltGr + 0 gives '@' and AltGr + 3 '#': X11 reports AltGr as a group switch, Windows
    // as Ctrl + Alt, with a key press of the left Ctrl first. The VG5000's CTRL stays up: with it
    // the digits give accented letters.
    for (const Qt::KeyboardModifiers altGr :
         {Qt::KeyboardModifiers(Qt::GroupSwitchModifier), Qt::ControlModifier | Qt::AltModifier}) {
        const bool windows = altGr != Qt::GroupSwitchModifier;
        if (windows) desktop.typeKey(QEvent::KeyPress, Qt::Key_Control, xkbControl, Qt::ControlModifier, {});
        for (const auto& [qtKey, native, text] :
             {std::tuple{int(Qt::Key_At), 11u + 8, "@"}, std::tuple{int(Qt::Key_NumberSign), 4u + 8, "#"}}) {
            desktop.typeKey(QEvent::KeyPress, qtKey, native, altGr, text);
            QCOMPARE(desktop.nextKey(), int(text[0]));
            desktop.typeKey(QEvent::KeyRelease, qtKey, native, altGr, text);
            desktop.runFrames(2);
        }
        if (windows) desktop.typeKey(QEvent::KeyRelease, Qt::Key_Control, xkbControl, Qt::NoModifier, {});
    }

    // Every character of the key table, as a key event of a layout that has it on a key of its
    // own (the US Q key, no modifier): the VG5000 gets its code, SHIFT or CTRL added as needed.
    for (const KeyCharacters& row : keyCharacterTable) {
        for (const uint8_t code : {row.plain, row.shift, row.ctrl}) {
            const char32_t character = unicodeForCode(code);
            if (character == 0) continue;
            const QString text = QString::fromUcs4(&character, 1);
            const QByteArray label = "table " + text.toUtf8();
            desktop.typeKey(QEvent::KeyPress, Qt::Key_Q, xkbUsQ, Qt::NoModifier, text);
            QVERIFY2(desktop.nextKey() == code, label.constData());
            desktop.typeKey(QEvent::KeyRelease, Qt::Key_Q, xkbUsQ, Qt::NoModifier, text);
            desktop.runFrames(2);
            for (const uint8_t row : desktop.machine().keyMatrix.rows)
                QVERIFY2(row == 0xFF, label.constData());
        }
    }

    // Keys without a character keep their place: Enter is RET, CTRL + a letter its control code.
    desktop.typeKey(QEvent::KeyPress, Qt::Key_Return, xkbEnter, Qt::NoModifier, "\r");
    QCOMPARE(desktop.nextKey(), 13);
    desktop.typeKey(QEvent::KeyRelease, Qt::Key_Return, xkbEnter, Qt::NoModifier, "\r");
    desktop.typeKey(QEvent::KeyPress, Qt::Key_Control, xkbControl, Qt::ControlModifier, {});
    desktop.typeKey(QEvent::KeyPress, Qt::Key_C, 46 + 8, Qt::ControlModifier, {});
    QCOMPARE(desktop.nextKey(), 3);
    desktop.typeKey(QEvent::KeyRelease, Qt::Key_C, 46 + 8, Qt::ControlModifier, {});
    desktop.typeKey(QEvent::KeyRelease, Qt::Key_Control, xkbControl, Qt::NoModifier, {});

    // By position, the US key N is the VG5000's N and the US key A its Q, whatever they print.
    desktop.setTypingByCharacter(false);
    desktop.runFrames(2);
    desktop.typeKey(QEvent::KeyPress, Qt::Key_A, xkbUsA, Qt::NoModifier, "a");
    QCOMPARE(desktop.nextKey(), int('Q'));
    desktop.typeKey(QEvent::KeyRelease, Qt::Key_A, xkbUsA, Qt::NoModifier, "a");
}

void DesktopTest::keyboardModeIsKeptInThePreferences() {
    QTemporaryDir folder;
    const std::string preferences = folder.path().toStdString() + "/preferences.ini";
    for (const bool byCharacter : {false, true}) {
        {
            Desktop desktop(Language::english, false, [&](PersistedSettings&, StartSettings& start) {
                start.preferencesFile = preferences;
            });
            desktop.setTypingByCharacter(byCharacter);
            desktop.window->commandAction(command::wholeNumberScaling)->setChecked(!byCharacter);
            desktop.window->runCommand(command::wholeNumberScaling);
            const std::vector<uint8_t> options = readBytes(desktop.folderPath + optionsFileName);
            desktop.window->close();
            // korvex.ini keeps its own format: the preferences are elsewhere.
            QCOMPARE(readBytes(desktop.folderPath + optionsFileName).size(), options.size());
        }
        const Preferences saved = loadPreferences(QString::fromStdString(preferences));
        QVERIFY(saved.keyboardModeChosen);
        QCOMPARE(saved.keyboardMode == KeyboardMode::byCharacter, byCharacter);
        QCOMPARE(saved.wholeNumberScaling, !byCharacter);
        Desktop again(Language::english, false,
                      [&](PersistedSettings&, StartSettings& start) { start.preferencesFile = preferences; });
        QCOMPARE(again.window->liveKeyboard().mode == KeyboardMode::byCharacter, byCharacter);
        QCOMPARE(again.window->commandAction(command::typeByCharacter)->isChecked(), byCharacter);
    }
    // A missing file and unknown values give the defaults.
    const Preferences none = loadPreferences(folder.path() + "/none.ini");
    QVERIFY(!none.keyboardModeChosen);
    QVERIFY(!none.wholeNumberScaling);
    writeBytes(preferences,
               {'[', 'k', 'e', 'y', 'b', 'o', 'a', 'r', 'd', ']', '\n', 'm', 'o', 'd', 'e', '=', 'x', '\n'});
    QVERIFY(!loadPreferences(QString::fromStdString(preferences)).keyboardModeChosen);
}

// The preferences file is one of the user's files: a FIFO there is no file (a blocking open
// would hang the program before its window), and a link stays a link to the file it names.
void DesktopTest::preferencesFileNeverBlocksAndFollowsItsLink() {
    QTemporaryDir folder;
    const std::string fifo = folder.path().toStdString() + "/fifo.ini";
    QCOMPARE(mkfifo(fifo.c_str(), 0600), 0);
    {
        Desktop desktop(Language::english, false,
                        [&](PersistedSettings&, StartSettings& start) { start.preferencesFile = fifo; });
        desktop.window->close();
    }
    QVERIFY(std::filesystem::is_fifo(fifo));

    const std::string real = folder.path().toStdString() + "/real.ini";
    const std::string link = folder.path().toStdString() + "/link.ini";
    const std::string byPosition = "[keyboard]\nmode=position\n";
    writeBytes(real, {byPosition.begin(), byPosition.end()});
    std::filesystem::create_symlink(real, link);
    {
        Desktop desktop(Language::english, false,
                        [&](PersistedSettings&, StartSettings& start) { start.preferencesFile = link; });
        QVERIFY(desktop.window->liveKeyboard().mode == KeyboardMode::byPosition);
        desktop.setTypingByCharacter(true);
        desktop.window->close();
    }
    QVERIFY(std::filesystem::is_symlink(link));
    QVERIFY(loadPreferences(QString::fromStdString(real)).keyboardMode == KeyboardMode::byCharacter);
}

// The file QSettings would use, named without QSettings (which reads it whole when made); one
// too large to be ours is not read, and not replaced at the end either.
void DesktopTest::preferencesFileIsFoundWithoutOpeningIt() {
    QTemporaryDir folder;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", folder.path().toUtf8());
    const QString named = defaultPreferencesFile();
    const QString qtName = QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("korvex"),
                                     QStringLiteral("preferences"))
                               .fileName();
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
    QCOMPARE(named, qtName);

    const std::string huge = folder.path().toStdString() + "/huge.ini";
    writeBytes(huge, {'[', 'k', ']', '\n'});
    std::filesystem::resize_file(huge, uint64_t{3} << 30); // sparse
    ReadResult read;
    const Preferences none = loadPreferences(QString::fromStdString(huge), &read);
    QVERIFY(read.status == ReadStatus::tooLarge);
    QVERIFY(!none.keyboardModeChosen);
    {
        Desktop desktop(Language::english, false,
                        [&](PersistedSettings&, StartSettings& start) { start.preferencesFile = huge; });
        desktop.setTypingByCharacter(true);
        desktop.window->close();
    }
    QCOMPARE(std::filesystem::file_size(huge), uint64_t{3} << 30);
}

void DesktopTest::frenchProgramShowsNoEnglishText() {
    // First run in French: the keyboard box and the firmware notice, all in French.
    Desktop desktop(Language::french, true,
                    [](PersistedSettings&, StartSettings& start) { start.executableFolder.clear(); });
    QCOMPARE(desktop.information.size(), size_t{1});
    QCOMPARE(desktop.information[0].first, QString(" KORVEX - Bienvenue"));
    const QString firstRun = desktop.information[0].second;
    QVERIFY(firstRun.contains(QString::fromUtf8("à placer dans")));
    QVERIFY(!firstRun.contains("put it in"));
    QVERIFY(!firstRun.contains("not found"));
    // The status bar names our monitor in French too.
    QCOMPARE(desktop.window->statusText(0), QString("Moniteur KORVEX  16K  4000kHz"));
    QCOMPARE(desktop.window->statusText(3), QString("Moniteur KORVEX"));
    // ...whole, in the window of the default zoom.
    QLabel* firmwarePart = nullptr;
    for (QLabel* label : desktop.window->statusBar()->findChildren<QLabel*>())
        if (label->text() == "Moniteur KORVEX") firmwarePart = label;
    QVERIFY(firmwarePart);
    QTRY_VERIFY(firmwarePart->width() >= firmwarePart->sizeHint().width());
    QVERIFY(firmwarePart->geometry().right() < desktop.window->statusBar()->width());

    // The unknown-file and cannot-read details.
    writeBytes(desktop.folderPath + "notes.xyz", {'x'});
    desktop.window->openFile(desktop.folderPath + "notes.xyz");
    QTRY_COMPARE(desktop.warnings.size(), size_t{1});
    QVERIFY(desktop.warnings[0].text.find("ni cassette") != std::string::npos);
    QVERIFY(desktop.warnings[0].text.find("not a tape") == std::string::npos);
    desktop.window->openFile(desktop.folderPath + "missing.txt");
    QTRY_COMPARE(desktop.warnings.size(), size_t{2});
    QVERIFY(desktop.warnings[1].text.find(messageText(message::reasonNotFound, Language::french)) !=
            std::string::npos);
    QVERIFY(desktop.warnings[1].text.find("not found") == std::string::npos);

    // Qt's own buttons.
    QMessageBox box(QMessageBox::Warning, "x", "y", QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), QString("Annuler"));
    desktop.window->close();
    desktop.window.reset();
    QMessageBox english(QMessageBox::Warning, "x", "y", QMessageBox::Ok | QMessageBox::Cancel);
    Desktop inEnglish(Language::english);
    QMessageBox again(QMessageBox::Warning, "x", "y", QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(again.button(QMessageBox::Cancel)->text(), QString("Cancel"));
}

void DesktopTest::firmwareNoticeListsOnlyWhatIsNeeded() {
    FirmwareImages found;
    struct Case {
        RomChoice romChoice;
        bool sd;
        bool basic10, basic11, charset, diskRom;
        std::vector<FirmwareKind> missing;
    };
    const Case cases[] = {
        {RomChoice::basic11,
         false,
         true,
         false,
         false,
         false,
         {FirmwareKind::basic11, FirmwareKind::characterSet}},
        {RomChoice::basic10,
         true,
         true,
         false,
         false,
         false,
         {FirmwareKind::characterSet, FirmwareKind::diskRom}},
        {RomChoice::userRom, false, false, false, true, false, {}}, // korvex.rom, no SD interface: all there
        {RomChoice::basic11, true, false, true, true, true, {}},
    };
    for (const Case& c : cases) {
        found.basic10Supplied = c.basic10;
        found.basic11Supplied = c.basic11;
        found.characterSetSupplied = c.charset;
        found.diskRomSupplied = c.diskRom;
        QCOMPARE(missingFirmware(neededFirmware(c.romChoice, c.sd), found), c.missing);
    }
    QCOMPARE(firmwareNotice({}, "/fw", Language::english), std::string());
    QCOMPARE(firmwareNotice({FirmwareKind::basic11, FirmwareKind::diskRom}, "/home/u/fw", Language::english),
             std::string("Firmware images not found (the KORVEX firmware runs in their place):\n"
                         "basic11.rom (BASIC 1.1): put it in /home/u/fw\n"
                         "vxdos.rom (VY5040 disk ROM): put it in /home/u/fw"));

    // The window: BASIC 1.1 and the character set missing, then nothing missing.
    Desktop desktop(Language::english, false,
                    [](PersistedSettings&, StartSettings& start) { start.executableFolder.clear(); });
    const std::string notice = desktop.window->firmwareNotice();
    QVERIFY(notice.find("basic11.rom") != std::string::npos);
    QVERIFY(notice.find("charset.rom") != std::string::npos);
    QVERIFY(notice.find("basic10.rom") == std::string::npos);
    QVERIFY(notice.find("vxdos.rom") == std::string::npos);
    QCOMPARE(std::count(notice.begin(), notice.end(), '\n'), std::ptrdiff_t{2});
    Machine& m = desktop.machine();
    m.firmware.basic11Supplied = m.firmware.characterSetSupplied = true;
    QCOMPARE(desktop.window->firmwareNotice(), std::string());
    desktop.window->updateStatusBar();
    QCOMPARE(desktop.window->statusText(0), QString("VG5000 v1.1  16K  4000kHz"));
}

void DesktopTest::zoomIsCutDownToTheScreen() {
    // A small screen: 800 x 600 with 20 x 60 pixels of chrome around a picture, which leaves at
    // most 232 % x 200 %; a laptop's 1366 x 768 leaves 401 % x 250 %. Both axes are cut by the
    // same ratio: the picture keeps its shape.
    const struct {
        ZoomFactors zoom;
        PictureSize screen, chrome;
        ZoomFactors fits;
    } cases[] = {
        {{999, 999}, {800, 600}, {20, 60}, {200, 200}},
        {{300, 150}, {800, 600}, {20, 60}, {232, 116}}, // the width is the tighter bound
        {{150, 100}, {800, 600}, {20, 60}, {150, 100}}, // fits: kept
        {{400, 400}, {1366, 768}, {16, 93}, {250, 250}},
        {{200, 200}, {10, 10}, {20, 60}, {1, 1}},
    };
    for (const auto& c : cases) {
        const ZoomFactors cut = zoomThatFits(c.zoom, c.screen, c.chrome);
        QCOMPARE(cut.width, c.fits.width);
        QCOMPARE(cut.height, c.fits.height);
        if (c.screen.width > c.chrome.width) {
            QVERIFY(pictureSizeForZoom(cut.width, cut.height).width <= c.screen.width - c.chrome.width);
            QVERIFY(pictureSizeForZoom(cut.width, cut.height).height <= c.screen.height - c.chrome.height);
        }
    }

    Desktop desktop(Language::english, false, [](PersistedSettings& settings, StartSettings&) {
        settings.options.zoomWidth = 999;
        settings.options.zoomHeight = 999;
    });
    MainWindow& window = *desktop.window;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect available = window.screen()->availableGeometry();
    QVERIFY(window.frameGeometry().width() <= available.width());
    QVERIFY(window.frameGeometry().height() <= available.height());
    QVERIFY(desktop.session().options.zoomWidth < 999);
}

void DesktopTest::fullScreenKeepsThePictureShape() {
    // 1920 x 1080: the shape of 336 x 270 is 1344 x 1080; whole numbers give 1344 x 1080 too.
    const PictureRect shaped = fitPicture(1920, 1080, PictureFit::keepAspect);
    QCOMPARE(shaped.width, 1344);
    QCOMPARE(shaped.height, 1080);
    QCOMPARE(shaped.x, 288);
    QCOMPARE(shaped.y, 0);
    const PictureRect whole = fitPicture(1280, 1024, PictureFit::wholeNumber);
    QCOMPARE(whole.width, 1008); // 3 x 336
    QCOMPARE(whole.height, 810);
    QCOMPARE(whole.x, 136);
    QCOMPARE(whole.y, 107);
    const PictureRect tall = fitPicture(800, 1000, PictureFit::keepAspect);
    QCOMPARE(tall.width, 800);
    QCOMPARE(tall.height, 642);
    QCOMPARE(fitPicture(300, 200, PictureFit::wholeNumber).width, 248); // too small: its shape
    QCOMPARE(fitPicture(640, 480, PictureFit::stretch).width, 640);

    Desktop desktop;
    MainWindow& window = *desktop.window;
    window.setFullScreen(true);
    QCOMPARE(window.screenView()->pictureFit(), PictureFit::keepAspect);
    window.commandAction(command::wholeNumberScaling)->trigger();
    QCOMPARE(window.screenView()->pictureFit(), PictureFit::wholeNumber);
    window.setFullScreen(false);
    QCOMPARE(window.screenView()->pictureFit(), PictureFit::wholeNumber); // the window too
}

// A window resized to another shape shows the picture at its own shape, black bars around it;
// whole-number scaling gives a whole multiple of 336 x 270 there too. Checked on the window's
// own picture.
void DesktopTest::resizedWindowKeepsThePictureShape() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(window.screenView()->size(), QSize(672, 540));
    desktop.runFrames(60); // our monitor's screen: a picture that is not black all over
    window.tick();
    QTRY_VERIFY(window.screenView()->framesShown() > 0);
    const auto isBlack = [](const QImage& image, int x, int y) {
        return (image.pixel(x, y) & 0xFFFFFF) == 0;
    };
    const auto columnBlack = [&](const QImage& image, int x) {
        for (int y = 0; y < image.height(); ++y)
            if (!isBlack(image, x, y)) return false;
        return true;
    };
    const auto rowBlack = [&](const QImage& image, int y) {
        for (int x = 0; x < image.width(); ++x)
            if (!isBlack(image, x, y)) return false;
        return true;
    };
    // Wider: bars left and right, the picture 540 high and 672 wide in the middle.
    window.resize(window.size() + QSize(1000 - 672, 0));
    QTRY_COMPARE(window.screenView()->size(), QSize(1000, 540));
    QImage shot = window.screenView()->grab().toImage();
    QCOMPARE(window.screenView()->pictureRect().width, 672);
    QCOMPARE(window.screenView()->pictureRect().x, 164);
    QVERIFY(columnBlack(shot, 0) && columnBlack(shot, 163));
    QVERIFY(columnBlack(shot, 836) && columnBlack(shot, 999));
    QVERIFY(!columnBlack(shot, 500));
    // Taller: bars above and below.
    window.resize(window.size() + QSize(672 - 1000, 800 - 540));
    QTRY_COMPARE(window.screenView()->size(), QSize(672, 800));
    shot = window.screenView()->grab().toImage();
    QCOMPARE(window.screenView()->pictureRect().height, 540);
    QVERIFY(rowBlack(shot, 0) && rowBlack(shot, 129));
    QVERIFY(rowBlack(shot, 670) && rowBlack(shot, 799));
    // Whole numbers: 700 x 600 holds twice 336 x 270, centred.
    window.commandAction(command::wholeNumberScaling)->trigger();
    window.resize(window.size() + QSize(700 - 672, 600 - 800));
    QTRY_COMPARE(window.screenView()->size(), QSize(700, 600));
    const PictureRect whole = window.screenView()->pictureRect();
    QCOMPARE(whole.width, 672);
    QCOMPARE(whole.height, 540);
    QCOMPARE(whole.x, 14);
    QCOMPARE(whole.y, 30);
    shot = window.screenView()->grab().toImage();
    QVERIFY(columnBlack(shot, 13) && rowBlack(shot, 29) && rowBlack(shot, 570));
}

// View > Full screen and Alt+Enter switch full screen; Escape leaves it before anything else, and
// resets nothing.
void DesktopTest::fullScreenFromTheMenuAndAltEnter() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    QAction* item = window.commandAction(command::fullScreen);
    QVERIFY(item && item->isCheckable());
    QCOMPARE(window.menuAt(1)->title(), QString("&View"));
    QVERIFY(item->text().endsWith("\tAlt+Enter"));
    item->trigger();
    QVERIFY(window.fullScreenMode());
    QVERIFY(item->isChecked());
    desktop.machine().cpu.pc = 0x1234;
    desktop.press(Qt::Key_Escape, xkbEscape);
    QVERIFY(!window.fullScreenMode());
    QVERIFY(!item->isChecked());
    QCOMPARE(desktop.machine().cpu.pc, uint16_t{0x1234}); // no program reset

    for (const int enter : {Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent press(QEvent::KeyPress, enter, Qt::AltModifier, 36, 0, 0);
        QApplication::sendEvent(window.screenView(), &press);
        QVERIFY(window.fullScreenMode());
        QKeyEvent again(QEvent::KeyPress, enter, Qt::AltModifier, 36, 0, 0);
        QApplication::sendEvent(window.screenView(), &again);
        QVERIFY(!window.fullScreenMode());
    }
    // Out of full screen, Escape is the program reset.
    desktop.press(Qt::Key_Escape, xkbEscape);
    QCOMPARE(desktop.machine().cpu.pc, uint16_t{0x0033});
}

void DesktopTest::pauseIsShownInTheTitle() {
    Desktop desktop(Language::french);
    MainWindow& window = *desktop.window;
    QVERIFY(!window.windowTitle().endsWith(" - Pause"));
    desktop.press(Qt::Key_Pause, xkbPause);
    QVERIFY(window.windowTitle().endsWith(" - Pause"));
    QVERIFY(window.windowTitle().startsWith(" KORVEX "));
    desktop.press(Qt::Key_Pause, xkbPause);
    QVERIFY(!window.windowTitle().endsWith(" - Pause"));
}

void DesktopTest::escapeThatClosedAMenuOrABoxResetsNothing() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.screenView()->setFocus();
    // Opened from the menu bar, as the user does; Escape closes it and leaves the bar highlighted.
    QMenu* menu = window.menuAt(0);
    QTest::mouseClick(window.menuBar(), Qt::LeftButton, {},
                      window.menuBar()->actionGeometry(menu->menuAction()).center());
    QTRY_VERIFY(menu->isVisible());
    desktop.machine().cpu.pc = 0x1234;
    QTest::keyClick(menu, Qt::Key_Escape);
    QCOMPARE(desktop.machine().cpu.pc, uint16_t{0x1234});
    QTRY_VERIFY(!menu->isVisible());
    // The window manager gives the window back its activation (the offscreen platform does not).
    window.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&window));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.screenView()));
    // The next Escape leaves the highlighted bar: still no reset. The one after is the reset.
    desktop.machine().cpu.pc = 0x1234;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(desktop.machine().cpu.pc, uint16_t{0x1234});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(desktop.machine().cpu.pc, uint16_t{0x0033}); // the program reset

    // A menu closed by Escape, then another key: Escape is the reset again at once.
    QTest::mouseClick(window.menuBar(), Qt::LeftButton, {},
                      window.menuBar()->actionGeometry(menu->menuAction()).center());
    QTRY_VERIFY(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    window.activateWindow();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.screenView()));
    desktop.press(Qt::Key_Q, xkbQ);
    desktop.machine().cpu.pc = 0x1234;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(desktop.machine().cpu.pc, uint16_t{0x0033});

    // The Escape that closes a box, while it is held, is no reset either.
    auto* box = new QMessageBox(QMessageBox::Information, "box", "text", QMessageBox::Ok, &window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    QTRY_VERIFY(box->isVisible());
    desktop.machine().cpu.pc = 0x1234;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, xkbEscape, 0, 0);
    QApplication::sendEvent(box, &press);
    QTRY_VERIFY(!box->isVisible());
    desktop.key(QEvent::KeyPress, Qt::Key_Escape, xkbEscape); // the same press, passed on
    QCOMPARE(desktop.machine().cpu.pc, uint16_t{0x1234});
    desktop.key(QEvent::KeyRelease, Qt::Key_Escape, xkbEscape);
    desktop.press(Qt::Key_Escape, xkbEscape);
    QCOMPARE(desktop.machine().cpu.pc, uint16_t{0x0033});
}

void DesktopTest::boxesAreWideEnoughForTheirCaption() {
    for (const int caption : {132, 135, 137}) {
        for (const Language language : {Language::french, Language::english}) {
            const QString title = qtext(messageText(caption, language));
            QMessageBox box(QMessageBox::Information, title, "C:/x.bmp", QMessageBox::Ok);
            widenForCaption(box);
            QVERIFY2(box.sizeHint().width() > box.fontMetrics().horizontalAdvance(title) + 100,
                     title.toUtf8().constData());
        }
    }
}

void DesktopTest::textNamedAtStartUpWaitsForThePrompt() {
    // Our monitor built to read the keyboard for a while as it boots, as BASIC 1.1: a file named
    // on the command line, with Linux line ends, arrives whole at the prompt.
    const std::vector<uint8_t> slowBoot = readBytes(KORVEX_SLOW_BOOT_MONITOR);
    QCOMPARE(slowBoot.size(), size_t{16384});
    Desktop desktop(Language::english, false, [&](PersistedSettings&, StartSettings& start) {
        const std::string folder = start.programFolder;
        std::filesystem::create_directories(folder + "firmware");
        writeBytes(folder + "firmware/basic11.rom", slowBoot);
        writeBytes(folder + "prog.txt", {'P', 'R', 'I', 'N', 'T', ' ', '6', '*', '7', '\n'});
        start.files.push_back(folder + "prog.txt");
    });
    Machine& m = desktop.machine();
    QVERIFY(m.firmware.basic11Supplied);
    for (int ticks = 0; ticks < 2000 && desktop.session().typing.state != TypingState::idle; ++ticks)
        desktop.window->tick();
    QCOMPARE(desktop.session().typing.state, TypingState::idle);
    desktop.runFrames(5);
    bool shown = false;
    for (const std::string& line : screenText(m.renderer, m.ef9345)) shown |= line == "> PRINT 6*7";
    QVERIFY(shown);
}

QTEST_MAIN(DesktopTest)
#include "main_window_test.moc"
