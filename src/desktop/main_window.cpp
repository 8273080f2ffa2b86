#include "desktop/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QSpacerItem>
#include <QStatusBar>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "chips/sd_card.h"
#include "chips/tape.h"
#include "desktop/debugger_dialog.h"
#include "desktop/dialog_helpers.h"
#include "desktop/file_chooser.h"
#include "desktop/graphic_keyboard.h"
#include "desktop/help_dialogs.h"
#include "desktop/key_events.h"
#include "desktop/key_map_dialog.h"
#include "desktop/keyboard_simulation_dialog.h"
#include "desktop/screen_view.h"
#include "desktop/settings_dialog.h"
#include "desktop/signal_close.h"
#include "desktop/tape_unit_dialog.h"
#include "desktop/write_back_dialog.h"
#include "driver/driver.h"
#include "formats/file_name.h"
#include "frontend/firmware_texts.h"
#include "frontend/start_rules.h"
#include "frontend/version.h"
#include "machine/firmware_files.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "machine/typing.h"

namespace korvex {

namespace {

// The status bar's word that there is no sound stays this long.
constexpr int noSoundMessageMilliseconds = 15000;

bool isTextFileExtension(const std::string& extension) {
    return extension.empty() || extension == ".txt" || extension == ".bas" || extension == ".lst" ||
           extension == ".asc";
}

} // namespace

void widenForCaption(QMessageBox& box) {
    // The title bar's buttons and icon take about this much beside the caption.
    constexpr int titleBarExtra = 160;
    const int needed = box.fontMetrics().horizontalAdvance(box.windowTitle()) + titleBarExtra;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(),
                      0, 1, grid->columnCount());
}

// ---- Window -------------------------------------------------------------------------------

MainWindow::MainWindow(StartSettings settings, QWidget* parent)
    : QMainWindow(parent), startSettings(std::move(settings)) {
    clock.start();
    machineRecord = std::make_unique<Machine>(*this);
    driverRecord = std::make_unique<Driver>(*machineRecord);

    view = new ScreenView(this);
    view->keyHandler = [this](QKeyEvent* event) { return handleKey(event); };
    view->installEventFilter(this);
    setCentralWidget(view);
    status = new StatusParts(this);
    statusBar()->addWidget(status, 1);
    statusBar()->setSizeGripEnabled(false);
    buildMenus();
    setAcceptDrops(true);
    qApp->installEventFilter(this);

    // The default boxes; tests put their own in place.
    warningBox = [](const MessageBoxText& box) {
        QMessageBox message(QMessageBox::Warning, toQString(box.caption), toQString(box.text),
                            QMessageBox::Ok);
        message.setWindowFlag(Qt::WindowStaysOnTopHint);
        widenForCaption(message);
        message.exec();
    };
    confirmBox = [](const MessageBoxText& box) {
        QMessageBox message(QMessageBox::Warning, toQString(box.caption), toQString(box.text),
                            QMessageBox::Ok | QMessageBox::Cancel);
        message.setWindowFlag(Qt::WindowStaysOnTopHint);
        widenForCaption(message);
        return message.exec() == QMessageBox::Ok;
    };
    informationBox = [](const QString& caption, const QString& text) {
        QMessageBox message(QMessageBox::Information, caption, text, QMessageBox::Ok);
        widenForCaption(message);
        message.exec();
    };
    writeBackBox = [this](const WriteBackBoxText& box) { return askWriteBack(this, box); };
    aboutBox = [this] {
        showAbout(session().options.language, this,
                  firmwareLoaded ? firmwareOriginText(machine().firmware, session().options.language) : "");
    };
    // The help window is modeless: one instance, brought forward when asked for again.
    helpBox = [this] { openHelp(helpWindow, session().options.language, this); };
    settingsBox = [this] { showSettings(*this); };
    fileChooser = [this](FileKind kind) {
        const Machine& m = machine();
        const Session& s = session();
        const std::string current = kind == FileKind::tape      ? m.tape.path
                                    : kind == FileKind::sdImage ? m.sd.path
                                    : kind == FileKind::text    ? s.typingFilePath
                                                                : std::string();
        // Snapshots and screenshots are offered in their folder; the user's own files are looked
        // for where the program was started (the home folder, from a menu).
        const bool ours = kind == FileKind::snapshot || kind == FileKind::screenshot;
        return korvex::chooseFile(this, kind, s.options.language, ours ? s.outputFolder() : startingFolder(),
                                  current);
    };
    newTapeChooser = [this] {
        return korvex::chooseNewTape(this, session().options.language, startingFolder());
    };

    // After a menu closed, Escape and the other keys go to the machine again, not to the menu bar.
    for (QMenu* menu : menus)
        connect(menu, &QMenu::aboutToHide, this, [this] {
            QMetaObject::invokeMethod(
                this, [this] { view->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
        });

    connectTimer();
}

Session& MainWindow::session() const {
    return driverRecord->session();
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    if (started) shutDown();
    sound.close(); // before the buffers it reads go away
}

DebuggerDialog* MainWindow::debuggerDialog() const {
    return debuggerWindow;
}

QString MainWindow::text(int message) const {
    return toQString(messageText(message, session().options));
}

GraphicKeyboardDialog* MainWindow::graphicKeyboardDialog() const {
    return graphicKeyboard;
}

KeyMapDialog* MainWindow::keyMapDialog() const {
    return keyMapWindow;
}

TapeUnitDialog* MainWindow::tapeUnit() const {
    return tapeWindow;
}

KeyboardSimulationDialog* MainWindow::keyboardSimulation() const {
    return typingWindow;
}

bool MainWindow::keyboardDialogOpen() const {
    return (typingWindow && typingWindow->isVisible()) || (keyMapWindow && keyMapWindow->isVisible());
}

// ---- Start-up and shut-down -----------------------------------------------------------------

void MainWindow::start() {
    Machine& m = machine();
    Session& s = session();
    std::string folder =
        startSettings.programFolder.empty() ? currentProgramFolder() : startSettings.programFolder;
    if (!folder.empty() && folder.back() != static_cast<char>(std::filesystem::path::preferred_separator))
        folder += static_cast<char>(std::filesystem::path::preferred_separator);

    const SettingsStart settings = initSettings(m, s, folder);
    s.dataFolder = startSettings.dataFolder.empty() ? folder : startSettings.dataFolder;
    s.keyMapPath = folder + keyMapFileName;
    preferencesPath = startSettings.preferencesFile.empty() ? defaultPreferencesFile()
                                                            : toQString(startSettings.preferencesFile);
    ReadResult preferencesRead;
    preferences = loadPreferences(preferencesPath, &preferencesRead);
    // Whatever stands there in place of our small file (a FIFO, a huge file) is not ours to replace.
    preferencesRefused = !preferencesRead && preferencesRead.status != ReadStatus::missing;
    if (preferencesRefused)
        std::fprintf(stderr, "korvex: preferences not read from %s (it %s); they are not saved in this run\n",
                     toUtf8(preferencesPath).c_str(), preferencesRead.error.c_str());
    if (!preferences.keyboardModeChosen) preferences.keyboardMode = hostKeyboardMode();
    liveKeys.mode = preferences.keyboardMode;
    m.m1Wait = !preferences.tableTiming;
    actions[command::typeByCharacter]->setChecked(liveKeys.mode == KeyboardMode::byCharacter);
    actions[command::wholeNumberScaling]->setChecked(preferences.wholeNumberScaling);
    if (settings.firstRun) { // no korvex.ini yet: the system's language
        const std::string locale =
            startSettings.localeName.empty() ? toUtf8(QLocale::system().name()) : startSettings.localeName;
        s.options.language = languageForLocale(locale);
    }
    applyLanguage();
    loadFirmwareImages();

    // The display is the picture widget, which exists with the window.
    const bool soundOpened = sound.open();
    driver().setSoundDevice(soundOpened ? &sound : nullptr); // without sound the clock paces the machine
    if (!soundOpened)
        std::fprintf(stderr, "korvex: no sound device (%s); running without sound\n", sound.error().c_str());
    if (settings.firstRun) {
        // One note before the machine is seen: what the About box says, how to type, what runs in
        // place of a missing BASIC, and a missing sound device.
        sizeWindow();
        show();
        const std::vector<FirmwareKind> missing =
            missingFirmware(neededFirmware(s.options.romChoice, s.options.sdInterface), m.firmware);
        const bool basicMissing =
            std::find(missing.begin(), missing.end(), FirmwareKind::basic10) != missing.end() ||
            std::find(missing.begin(), missing.end(), FirmwareKind::basic11) != missing.end();
        const FirstRunNote note = firstRunNote(s.options.language, liveKeys.mode == KeyboardMode::byCharacter,
                                               std::string(versionString()), basicMissing, firmwareNotice(),
                                               !soundOpened, sound.error());
        informationBox(toQString(note.caption), toQString(note.text));
    } else if (!soundOpened) {
        statusBar()->showMessage(toQString(noSoundStatusText(s.options.language, sound.error())),
                                 noSoundMessageMilliseconds);
    }
    if (shutDownDone) return; // closed while the first-run note was open
    joysticks.capture();
    sizeWindow();
    show();
    view->setFocus();
    timer.start();
    driver().hardReset();
    updateMenuStates();
    started = true;

    for (const std::string& file : startSettings.files) openFile(file);
}

std::string MainWindow::firmwareNotice() const {
    const Machine& m = *machineRecord;
    const Session& s = session();
    const auto folders = defaultFirmwareFolders(startingFolder(), startSettings.executableFolder);
    // The user's own data folder: found whatever folder the program starts in.
    const std::string folder = folders.empty() ? std::string("firmware") : folders.back().string();
    return korvex::firmwareNotice(
        missingFirmware(neededFirmware(s.options.romChoice, s.options.sdInterface), m.firmware), folder,
        s.options.language);
}

// The folder current at start-up: the firmware folders keep their order whatever folder holds the
// settings (its firmware/ first), and the user's own files are looked for there.
std::string MainWindow::startingFolder() const {
    return startSettings.startFolder.empty() ? session().programFolder : startSettings.startFolder;
}

void MainWindow::loadFirmwareImages() {
    Machine& m = machine();
    Session& s = session();
    FirmwarePaths paths;
    paths.folders = defaultFirmwareFolders(startingFolder(), startSettings.executableFolder);
    const FirmwareReport report = loadFirmware(m.firmware, paths);
    firmwareLoaded = true;
    if (!report.problems.empty()) {
        std::string detail;
        for (const Warning& problem : report.problems) {
            if (!detail.empty()) detail += '\n';
            detail += warningLine(problem, s.options.language);
        }
        postWarning({0, detail});
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    shutDown();
    event->accept();
    emit closed();
}

// Options first (with the zoom of the window as the user left it), then the tape, then the SD
// image: the order in which a failure costs the least.
void MainWindow::shutDown() {
    if (shutDownDone) return;
    shutDownDone = true;
    savingFilesAtExit();                         // a second signal must not cut the writing short
    if (debuggerWindow) debuggerWindow->close(); // its fields go into the options, its pause ends
    timer.stop();
    stopTyping(session().typing); // a typing under way ends with the program
    // Measured before leaving full screen: until the window manager has given the window its
    // normal size back, the picture area still has the screen's size.
    const ZoomFactors zoom = measureZoom();
    if (fullScreen) setFullScreen(false);
    Machine& m = machine();
    Session& s = session();
    if (const WriteResult saved = saveSettings(m, s, zoom.width, zoom.height); !saved)
        std::fprintf(stderr, "korvex: options not saved: %s\n", saved.error.c_str());
    savePreferencesNow();
    // An image that cannot be written gets the box (unless a signal ends the program).
    const std::string tapeBefore = m.tape.path, sdBefore = m.sd.path;
    const Machine::WriteBack written = m.writeBackImages();
    if (m.tape.path != tapeBefore || m.sd.path != sdBefore) { // saved under another name
        if (const WriteResult saved = saveSettings(m, s, zoom.width, zoom.height); !saved)
            std::fprintf(stderr, "korvex: options not saved: %s\n", saved.error.c_str());
    }
    if (!written.tape) {
        std::fprintf(stderr, "korvex: tape not written back to %s: %s\n", m.tape.path.c_str(),
                     written.tape.error.c_str());
        exitCode = 1;
    }
    if (!written.sd) {
        std::fprintf(stderr, "korvex: SD image not written back to %s: %s\n", m.sd.path.c_str(),
                     written.sd.error.c_str());
        exitCode = 1;
    }
    sound.close();
}

void MainWindow::savePreferencesNow() {
    preferences.keyboardMode = liveKeys.mode;
    preferences.tableTiming = !machine().m1Wait;
    if (preferencesRefused) return;
    if (const WriteResult saved = savePreferences(preferences, preferencesPath); !saved)
        std::fprintf(stderr, "korvex: preferences not saved to %s: %s\n", toUtf8(preferencesPath).c_str(),
                     saved.error.c_str());
}

void MainWindow::closeOnSignal() {
    signalled = true;
    // Boxes run nested event loops; each must end for the close to go on.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) dialog->reject();
    if (!shutDownDone) close();
}

// ---- Files opened ---------------------------------------------------------------------------

void MainWindow::openFile(const std::string& name) {
    // A relative name from the command line becomes a full path: the status bar shows the name
    // after the last separator, and the options file keeps the path for the next start.
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(name, error);
    const std::string path = error ? name : full.lexically_normal().string();
    Machine& m = machine();
    Session& s = session();
    const std::string extension = lowerCaseExtension(path);
    // A name on the command line or dropped must be a file that exists: a typing mistake must not
    // create an empty tape or SD image (creating one is what "Load tape..." is for).
    if (const InputFile file(path, 0, true); !file.result()) {
        postWarning({0, path, file.result().reason, file.result().systemError});
        refreshStatusBar();
        return;
    }
    if (extension == ".k7" || extension == ".wav") {
        if (mountTape(m.tape, path, *this)) rememberRecent(path); // says itself why it cannot
    } else if (extension == ".vud") {
        ScopedPause hold(m, s);
        if (driver().loadSnapshot(path)) {
            snapshotDone();
            rememberRecent(path);
        }
    } else if (extension == ".sd") {
        mountSdImage(m.sd, path, *this); // says itself why a file cannot be loaded
    } else if (isTextFileExtension(extension)) {
        typeFile(path);
    } else {
        postWarning({0, formatMessage(message::unknownFile, s.options.language, path)});
    }
    refreshStatusBar();
}

void MainWindow::typeFile(const std::string& path) {
    Session& s = session();
    ReadResult why;
    if (!loadFileText(s.typing, path, &why)) {
        postWarning({0, path, why.reason, why.systemError});
        return;
    }
    s.typingFilePath = path;
    rememberRecent(path);
    // Named on the command line or dropped, perhaps while the machine boots: typed once it reads a
    // line. At a prompt the wait is one second of emulated time, run at typing speed.
    typeOnceReady(s.typing);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) openFile(toUtf8(url.toLocalFile()));
    event->acceptProposedAction();
}
} // namespace korvex
