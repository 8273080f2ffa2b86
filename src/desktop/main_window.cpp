#include "desktop/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QRegularExpression>
#include <QScreen>
#include <QSpacerItem>
#include <QStatusBar>
#include <QTranslator>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "chips/render.h"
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
#include "formats/screenshot.h"
#include "frontend/firmware_texts.h"
#include "frontend/recent_files_rules.h"
#include "frontend/start_rules.h"
#include "frontend/status_texts.h"
#include "frontend/version.h"
#include "machine/firmware_files.h"
#include "machine/keyboard.h"
#include "machine/live_keys.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "machine/snapshot.h"
#include "machine/typing.h"

namespace korvex {

namespace {

// The timer ticks every millisecond while typing or a fast run wants every tick it can get.
// Otherwise it only has to poll the sound device, whose buffers hold 25.6 ms each: a tick every
// 5 ms keeps eight of them queued and wakes the program a fifth as often.
constexpr int busyTickMilliseconds = 1;
constexpr int idleTickMilliseconds = 5;
// The status bar's word that there is no sound stays this long.
constexpr int noSoundMessageMilliseconds = 15000;

// Windows reports AltGr as Ctrl + Alt: with a character, that is a key of the layout (the @ or
// the { of many European keyboards), not a menu key or CTRL + a letter.
bool isAltGr(const QKeyEvent& event) {
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::AltModifier;
    const QString text = event.text();
    return (event.modifiers() & both) == both && !text.isEmpty() && text.front().isPrint();
}

bool isDeadKey(const QKeyEvent& event) {
    return event.key() >= Qt::Key_Dead_Grave && event.key() <= Qt::Key_Dead_Longsolidusoverlay;
}

// The character the host's layout gives for a key press, for typing by character: 0 for none (a
// key that gives no text). Control codes count only with CTRL, as CTRL + a letter; some
// platforms give no text then, the letter comes from the key.
uint32_t typedCharacter(const QKeyEvent& event) {
    const bool ctrl = (event.modifiers() & Qt::ControlModifier) != 0 && !isAltGr(event);
    const QList<uint> characters = event.text().toUcs4();
    const uint32_t character = characters.isEmpty() ? 0 : characters.front();
    if (ctrl && event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z)
        return static_cast<uint32_t>(event.key() - Qt::Key_A + 1);
    if (character < 0x20 || character == 0x7F) return 0;
    return character;
}

// Menu texts align their shortcut names with runs of spaces: a tab puts them in the menu's own
// shortcut column instead, where they line up whatever the font.
QString menuText(const QString& text) {
    static const QRegularExpression spacesBeforeShortcut(QStringLiteral("\\s{2,}(\\S+)$"));
    QString aligned = text;
    aligned.replace(spacesBeforeShortcut, QStringLiteral("\t\\1"));
    return aligned;
}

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

const std::vector<MenuDefinition>& menuDefinitions() {
    static const std::vector<MenuDefinition> menus = {
        {message::menuFile,
         {{command::loadTape, message::menuLoadTape},
          {command::newTape, message::newTape},
          {command::unloadTape, message::menuUnloadTape},
          {command::loadSd, message::menuLoadSd},
          {command::unloadSd, message::menuUnloadSd},
          {command::simulateKeyboard, message::menuSimulateKeyboard},
          {0, 0},
          {command::screenshotAs, message::menuScreenshot},
          {command::snapshotAs, message::menuSnapshot},
          {command::restoreSnapshotAs, message::menuRestoreSnapshot},
          {0, 0},
          {command::pause, message::menuPause},
          {command::programReset, message::menuProgramReset},
          {command::hardReset, message::menuHardReset},
          {command::fastForward, message::fastForward},
          {0, 0},
          {command::exit, message::menuExit}}},
        {message::viewMenu,
         {{command::fullScreen, message::fullScreen},
          {command::wholeNumberScaling, message::wholeNumberView}}},
        {message::menuOptions,
         {{command::settings, message::menuSettings},
          {command::keyboardMapping, message::menuKeyboardMapping},
          {0, 0},
          {command::typeByCharacter, message::typeByCharacter}}},
        {message::menuTools,
         {{command::graphicKeyboard, message::menuGraphicKeyboard},
          {command::tapeUnit, message::menuTapeUnit},
          {command::debugger, message::menuDebugger}}},
        {message::menuHelp, {{command::help, message::menuHelpText}, {command::about, message::menuAbout}}},
    };
    return menus;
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

    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(busyTickMilliseconds);
    connect(&timer, &QTimer::timeout, this, &MainWindow::tick);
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

void MainWindow::buildMenus() {
    for (const MenuDefinition& definition : menuDefinitions()) {
        QMenu* menu = menuBar()->addMenu(QStringLiteral(" "));
        menus.push_back(menu);
        for (const MenuItem& item : definition.items) {
            if (item.command == 0) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QStringLiteral(" "));
            const int commandNumber = item.command;
            connect(action, &QAction::triggered, this, [this, commandNumber] { runCommand(commandNumber); });
            actions[commandNumber] = action;
        }
    }
    // File > Recent files, after the snapshot items; filled each time it opens.
    recentMenu = new QMenu(QStringLiteral(" "), this);
    menus[0]->insertMenu(actions[command::pause], recentMenu);
    menus[0]->insertSeparator(actions[command::pause]);
    connect(recentMenu, &QMenu::aboutToShow, this, &MainWindow::fillRecentMenu);
    actions[command::pause]->setCheckable(true);
    actions[command::typeByCharacter]->setCheckable(true);
    actions[command::wholeNumberScaling]->setCheckable(true);
    actions[command::fullScreen]->setCheckable(true);
    actions[command::fastForward]->setCheckable(true);
    actions[command::unloadTape]->setEnabled(false);
    actions[command::unloadSd]->setEnabled(false);
}

QAction* MainWindow::commandAction(int command) const {
    const auto found = actions.find(command);
    return found == actions.end() ? nullptr : found->second;
}

QMenu* MainWindow::menuAt(int position) const {
    return position >= 0 && position < static_cast<int>(menus.size()) ? menus[position] : nullptr;
}

GraphicKeyboardDialog* MainWindow::graphicKeyboardDialog() const {
    return graphicKeyboard;
}

KeyMapDialog* MainWindow::keyMapDialog() const {
    return keyMapWindow;
}

QString MainWindow::statusText(int part) const {
    return status->text(part);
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
    configureHardware(m, s); // the printer's file in the data folder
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
    hardReset(m, s);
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

// ---- Texts, menu, status bar ----------------------------------------------------------------

void MainWindow::applyLanguage() {
    const int32_t language = session().options.language;
    // Qt's own texts (standard buttons, the file dialog) in the same language.
    if (!qtTranslator) qtTranslator = new QTranslator(this);
    QCoreApplication::removeTranslator(qtTranslator);
    if (language == languageFrench &&
        qtTranslator->load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTranslator);
    updateTitle();
    const auto& definitions = menuDefinitions();
    for (size_t position = 0; position < definitions.size(); ++position) {
        menus[position]->setTitle(text(definitions[position].titleMessage));
        for (const MenuItem& item : definitions[position].items)
            if (item.command != 0) actions[item.command]->setText(menuText(text(item.message)));
    }
    recentMenu->setTitle(text(message::recentFiles));
    fillRecentMenu();
    if (graphicKeyboard) graphicKeyboard->applyLanguage();
    if (keyMapWindow) keyMapWindow->applyLanguage();
    if (tapeWindow) tapeWindow->applyLanguage();
}

void MainWindow::updateTitle() {
    const Session& s = session();
    std::string title = korvex::windowTitle(s.options.language, versionString());
    if (s.paused) title += " - " + std::string(messageText(message::paused, s.options));
    setWindowTitle(toQString(title));
}

void MainWindow::updateMenuStates() {
    const Machine& m = machine();
    const Session& s = session();
    actions[command::loadTape]->setEnabled(true);
    actions[command::loadSd]->setEnabled(true);
    actions[command::unloadTape]->setEnabled(m.tape.loaded);
    actions[command::unloadSd]->setEnabled(!m.sd.path.empty());
    actions[command::pause]->setChecked(s.paused);
    // The settings would reset the key map under the mapping dialog, or the machine under a typing.
    for (const int grayed : {command::settings, command::keyboardMapping})
        actions[grayed]->setEnabled(!keyboardDialogOpen());
}

void MainWindow::updateStatusBar() {
    const Machine& m = machine();
    const Session& s = session();
    status->setText(0, toQString(machineStatusText(s.options, m.firmware)));
    status->setText(1, toQString(tapeStatusText(m.tape)));
    status->setText(2, toQString(sdStatusText(m.sd)));
    const std::string origins = firmwareOriginText(m.firmware, s.options.language);
    const std::string notice = firmwareNotice();
    status->setText(3, toQString(runningFirmwareText(m.firmware, s.options.romChoice, s.options.language)),
                    toQString(notice.empty() ? origins : origins + "\n\n" + notice));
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

void MainWindow::refreshStatusBar() {
    if (!fullScreen) updateStatusBar();
    updateMenuStates();
    if (tapeWindow) tapeWindow->refresh(); // the deck reports its changes here
}

// ---- Presentation ---------------------------------------------------------------------------

QSize MainWindow::chromeSize() const {
    const int menuHeight = menuBar()->isVisibleTo(this) || !isVisible() ? menuBar()->sizeHint().height() : 0;
    return {0, menuHeight + statusBar()->sizeHint().height()};
}

void MainWindow::sizeWindow() {
    Options& options = session().options;
    // A zoom that would make the window larger than the desktop is cut down to what fits.
    if (const QScreen* desktop = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect available = desktop->availableGeometry();
        // The window manager's frame, once the window has one; before that, room for a usual one.
        const QSize measured = frameGeometry().size() - geometry().size();
        const QSize frame = measured.isEmpty() ? QSize(16, 48) : measured;
        const QSize around = chromeSize() + frame;
        const ZoomFactors fits =
            zoomThatFits({options.zoomWidth, options.zoomHeight}, {available.width(), available.height()},
                         {around.width(), around.height()});
        options.zoomWidth = fits.width;
        options.zoomHeight = fits.height;
    }
    const PictureSize picture = pictureSizeForZoom(options.zoomWidth, options.zoomHeight);
    normalPicture = picture;
    applyPictureFit();
    if (fullScreen) { // taken up when full-screen mode ends
        resizeAfterFullScreen = true;
        return;
    }
    if (isMaximized()) showNormal();
    const QSize chrome = chromeSize();
    resize(picture.width + chrome.width(), picture.height + chrome.height());
    // The menu bar may wrap in a narrow window: correct by what the layout actually gave.
    if (QLayout* windowLayout = layout()) windowLayout->activate();
    const QSize shown = view->size();
    if (isVisible() && (shown.width() != picture.width || shown.height() != picture.height))
        resize(size() + QSize(picture.width - shown.width(), picture.height - shown.height()));
    normalPicture = picture;
}

// The picture keeps its shape in a resized window as in full screen, bars around it; whole-number
// scaling in both when chosen.
void MainWindow::applyPictureFit() {
    view->setFit(preferences.wholeNumberScaling ? PictureFit::wholeNumber : PictureFit::keepAspect);
}

ZoomFactors MainWindow::measureZoom() const {
    return zoomForPictureSize(normalPicture.width, normalPicture.height);
}

void MainWindow::setFullScreen(bool on) {
    if (QAction* item = commandAction(command::fullScreen)) item->setChecked(on);
    if (on == fullScreen) return;
    fullScreen = on;
    if (on) {
        menuBar()->hide();
        statusBar()->hide();
        applyPictureFit();
        showFullScreen();
    } else {
        applyPictureFit();
        menuBar()->show();
        statusBar()->show();
        showNormal();
        updateStatusBar(); // not kept up to date while hidden
        if (resizeAfterFullScreen) {
            resizeAfterFullScreen = false;
            sizeWindow();
        }
    }
}

void MainWindow::presentFrame(const ScreenBuffer& screen) {
    if (inputSeen) return; // input is waiting: keep the window responsive, show the next frame
    // Dozens of frames a tick: showing each would cost more than running them.
    if (driver().runningFast() && !driver().frameDueWhileFast(nowMicroseconds())) return;
    if (!pictureChanged(screen, shownChanges)) return; // the same picture: no repaint
    view->showFrame(screen);
}

void MainWindow::redrawScreen() {
    Machine& m = machine();
    korvex::redrawScreen(m.renderer, m.ef9345);
    presentFrame(m.renderer.screen);
}

// ---- Timer ----------------------------------------------------------------------------------

void MainWindow::tick() {
    if (shutDownDone) return;
    Machine& m = machine();
    if (driver().soundDevice() && sound.lost()) {
        // No buffer would come back and the machine would stop: the clock paces it from now on.
        std::fprintf(stderr, "korvex: the sound device was lost; running without sound\n");
        sound.close();
        driver().setSoundDevice(nullptr);
    }
    joysticks.poll(m);
    driver().setFastForward(fastKeyHeld || fastLatched);
    const bool busy = driver().tick();
    const int interval = busy ? busyTickMilliseconds : idleTickMilliseconds;
    if (timer.interval() != interval) timer.setInterval(interval);
    inputSeen = false;
}

std::uint64_t MainWindow::nowMicroseconds() {
    return static_cast<std::uint64_t>(clock.nsecsElapsed() / 1000);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        // An Escape that a menu or a box takes closes it; it is no program reset afterwards.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && !key->isAutoRepeat() && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            const QWidget* window = widget->window();
            if (event->type() == QEvent::KeyRelease) {
                escapeHeldByBox = false;
            } else if (qobject_cast<QMenu*>(widget)) {
                escapeLeavesMenuBar = true;
            } else if (qobject_cast<QMenuBar*>(widget)) {
                escapeLeavesMenuBar = false; // the bar left its highlight itself
            } else if (window != this && window != graphicKeyboard.data()) { // the graphic keyboard types
                escapeHeldByBox = true;
            }
        }
    }
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        if (event->spontaneous()) inputSeen = true;
        if (event->type() == QEvent::MouseButtonPress && watched == view) escapeLeavesMenuBar = false;
        break;
    case QEvent::FocusOut:
    case QEvent::WindowDeactivate:
        // The releases of keys held now go to another window or to the menu bar and would never
        // reach the key map: let go of every key here, or it stays down in the matrix.
        if ((watched == view && event->type() == QEvent::FocusOut) ||
            (watched == this && event->type() == QEvent::WindowDeactivate)) {
            releaseLiveKeys(machine(), liveKeys);
            fastKeyHeld = false; // its release goes elsewhere too
            machine().renderer.monochromeView = false;
        }
        break;
    case QEvent::Resize:
        // The picture area the user gave the window, for the zoom saved at exit.
        if (watched == view && !fullScreen && !isMaximized() && isVisible())
            normalPicture = {view->width(), view->height()};
        break;
    default: break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Keys -----------------------------------------------------------------------------------

bool MainWindow::handleKey(QKeyEvent* event) {
    if (event->isAutoRepeat()) return true; // ignored completely
    Machine& m = machine();
    Session& s = session();
    const int32_t code = pcKeyCode(*event);
    rememberKeyName(*event); // for the mapping dialog, which can only learn names from events
    if (event->type() == QEvent::KeyRelease) {
        // Every release reaches the key map, Alt held or not: a key pressed before Alt went down
        // would stay down in the matrix otherwise. The menu bar still sees its own releases.
        liveKeyEvent(m, liveKeys, code, 0, false);
        m.renderer.monochromeView = false; // any release ends the F1 view
        if (event->key() == Qt::Key_F2) fastKeyHeld = false;
        return !isSystemKey(*event);
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier) {
        setFullScreen(!fullScreen);
        return true;
    }
    if (isSystemKey(*event) && !isAltGr(*event)) return false;
    if (event->key() != Qt::Key_Escape) escapeLeavesMenuBar = false;
    switch (event->key()) {
    case Qt::Key_Pause: setPause(m, s, !s.paused); return true;
    case Qt::Key_Escape:
        // Escape leaves full screen first, and after one that closed a menu, the next one leaves
        // the menu bar: neither is the user's program reset.
        if (fullScreen) {
            setFullScreen(false);
        } else if (escapeLeavesMenuBar || escapeHeldByBox) {
            escapeLeavesMenuBar = false;
        } else {
            m.programReset();
        }
        return true;
    case Qt::Key_PageUp: setFullScreen(true); return true;
    case Qt::Key_PageDown: setFullScreen(false); return true;
    case Qt::Key_F1: m.renderer.monochromeView = true; return true;
    case Qt::Key_F2: fastKeyHeld = true; return true; // fast forward while held
    case Qt::Key_F8: {
        ScopedPause hold(m, s);
        if (restoreLastSnapshot(m, s)) snapshotDone(); // no F11 snapshot yet: nothing at all
        return true;
    }
    case Qt::Key_F9: runCommand(command::debugger); return true;
    case Qt::Key_F11: {
        ScopedPause hold(m, s);
        const SnapshotBox box = snapshotFast(m, s, fullScreen);
        if (box.show) showBoxResult(box);
        return true;
    }
    case Qt::Key_F12: screenshotFast(); return true;
    default: break;
    }
    setPause(m, s, false);
    // A dead key only waits for the next key: typing by character it presses nothing, where its
    // place would type another character (the US-international apostrophe is the AZERTY u grave,
    // the VG5000's divide key).
    if (liveKeys.mode == KeyboardMode::byCharacter && isDeadKey(*event)) return true;
    liveKeyEvent(m, liveKeys, code, typedCharacter(*event), true);
    return true;
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(event)) QMainWindow::keyPressEvent(event);
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
    if (!handleKey(event)) QMainWindow::keyReleaseEvent(event);
}

// ---- Commands -------------------------------------------------------------------------------

void MainWindow::runCommand(int commandNumber) {
    Machine& m = machine();
    Session& s = session();
    switch (commandNumber) {
    case command::loadTape: loadTape(m.tape, true, *this); break;
    case command::newTape:
        if (const std::string path = newTapeChooser(); !path.empty() && mountNewTape(m.tape, path, *this))
            rememberRecent(path);
        break;
    case command::unloadTape: unloadTape(m.tape, *this); break;
    case command::loadSd: chooseSdImage(m.sd, *this); break;
    case command::unloadSd: unloadSdImage(m.sd, *this); break;
    case command::simulateKeyboard: openKeyboardSimulation(typingWindow, *this); break;
    case command::screenshotAs: screenshotAs(); break;
    case command::snapshotAs: {
        ScopedPause hold(m, s);
        const SnapshotBox box = snapshotAs(m, s, fullScreen);
        if (box.show) showBoxResult(box);
        break;
    }
    case command::restoreSnapshotAs: {
        ScopedPause hold(m, s);
        const SnapshotBox box = restoreSnapshotAs(m, s, fullScreen);
        if (box.done) snapshotDone(); // cancelled: the window keeps the size the user gave it
        if (box.show) showBoxResult(box);
        break;
    }
    case command::pause: setPause(m, s, !s.paused); break;
    case command::programReset: m.programReset(); break;
    case command::hardReset: hardReset(m, s); break;
    case command::typeByCharacter:
        releaseLiveKeys(m, liveKeys);
        liveKeys.mode = actions[command::typeByCharacter]->isChecked() ? KeyboardMode::byCharacter
                                                                       : KeyboardMode::byPosition;
        preferences.keyboardMode = liveKeys.mode;
        savePreferencesNow();
        break;
    case command::wholeNumberScaling:
        preferences.wholeNumberScaling = actions[command::wholeNumberScaling]->isChecked();
        applyPictureFit();
        savePreferencesNow();
        break;
    case command::fullScreen: setFullScreen(!fullScreen); break;
    case command::fastForward:
        fastLatched = !fastLatched;
        actions[command::fastForward]->setChecked(fastLatched);
        break;
    case command::exit: QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); break;
    case command::settings:
        if (!keyboardDialogOpen()) settingsBox();
        break;
    case command::tapeUnit: openTapeUnit(tapeWindow, *this); break;
    case command::keyboardMapping: openKeyMapDialog(); break;
    case command::graphicKeyboard: openGraphicKeyboard(); break;
    case command::debugger: showModeless(debuggerWindow, [this] { return new DebuggerDialog(*this); }); break;
    case command::help: helpBox(); break;
    case command::about: aboutBox(); break;
    default: break;
    }
    updateMenuStates();
}

// After a snapshot was restored (or not): the window follows the restored zoom, the picture and
// the status bar the restored machine.
void MainWindow::snapshotDone() {
    sizeWindow();
    redrawScreen();
    refreshStatusBar();
    if (tapeWindow) tapeWindow->refreshAll(); // the restored tape replaced the one read at the reset
}

void MainWindow::openKeyMapDialog() {
    if (keyMapWindow) {
        keyMapWindow->initTexts();
        keyMapWindow->raise();
        return;
    }
    keyMapWindow = new KeyMapDialog(machine(), session(), keyMapSelection, this);
    connect(keyMapWindow, &QDialog::finished, this, &MainWindow::updateMenuStates);
    keyMapWindow->show();
}

void MainWindow::openGraphicKeyboard() {
    if (graphicKeyboard) return; // already open: nothing
    graphicKeyboard = new GraphicKeyboardDialog(machine(), session().options, this);
    graphicKeyboard->keyHandler = [this](QKeyEvent* event) { return handleKey(event); };
    graphicKeyboard->show();
}

void MainWindow::fillRecentMenu() {
    recentMenu->clear();
    for (size_t n = 0; n < preferences.recentFiles.size(); ++n) {
        const std::string path = preferences.recentFiles[n];
        QAction* item = recentMenu->addAction(toQString(recentFileItemText(n, path)));
        item->setToolTip(toQString(path));
        item->setData(toQString(path));
        connect(item, &QAction::triggered, this, [this, path] { openFile(path); });
    }
    if (!preferences.recentFiles.empty()) recentMenu->addSeparator();
    QAction* clear = recentMenu->addAction(text(message::clearRecentFiles));
    clear->setEnabled(!preferences.recentFiles.empty());
    connect(clear, &QAction::triggered, this, [this] {
        preferences.recentFiles.clear();
        savePreferencesNow();
        fillRecentMenu();
    });
    recentMenu->setEnabled(true);
}

void MainWindow::rememberRecent(const std::string& path) {
    if (!isRecentFileKind(path)) return;
    const std::vector<std::string> before = preferences.recentFiles;
    rememberRecentFile(preferences.recentFiles, path);
    if (preferences.recentFiles == before) return;
    if (started) savePreferencesNow(); // at start-up the files named are saved with the rest
    fillRecentMenu();
}

void MainWindow::savePreferencesNow() {
    preferences.keyboardMode = liveKeys.mode;
    preferences.tableTiming = !machine().m1Wait;
    if (preferencesRefused) return;
    if (const WriteResult saved = savePreferences(preferences, preferencesPath); !saved)
        std::fprintf(stderr, "korvex: preferences not saved to %s: %s\n", toUtf8(preferencesPath).c_str(),
                     saved.error.c_str());
}

void MainWindow::showBoxResult(const SnapshotBox& box) {
    const std::string reason = reasonText(box.reason, box.systemError, session().options.language);
    showBoxResult(box.caption, box.textMessage, reason.empty() ? box.text : box.text + '\n' + reason);
}

void MainWindow::showBoxResult(int caption, int textMessage, const std::string& detail) {
    informationBox(text(caption), textMessage ? text(textMessage) : toQString(detail));
}

void MainWindow::screenshotFast() {
    Machine& m = machine();
    Session& s = session();
    ScopedPause hold(m, s);
    int caption = message::screenshotError;
    int textMessage = message::screenshotNumbersUsed;
    std::string detail;
    if (const std::optional<std::string> name = findFreeNumber(s.outputFolder(), ".bmp")) {
        textMessage = 0;
        const WriteResult written = writeBitmap(*name, m.renderer.screen, m.renderer.config.pixelRepeat);
        caption = written ? message::screenshotSaved : message::screenshotError;
        detail = written ? *name
                         : *name + "\n" + reasonText(written.reason, written.systemError, s.options.language);
    }
    if (!fullScreen) showBoxResult(caption, textMessage, detail);
}

void MainWindow::screenshotAs() {
    Machine& m = machine();
    Session& s = session();
    const std::string path = chooseFile(FileKind::screenshot);
    if (path.empty()) return;
    const WriteResult written = writeScreenshot(path, m.renderer.screen, m.renderer.config.pixelRepeat);
    showBoxResult(
        written ? message::screenshotSaved : message::screenshotError, 0,
        written ? path : path + "\n" + reasonText(written.reason, written.systemError, s.options.language));
}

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
        if (restoreSnapshot(m, s, path)) {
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

// ---- Host -----------------------------------------------------------------------------------

void MainWindow::postWarning(const Warning& warning) {
    // Shown from the event loop, never from inside the emulation.
    if (warnings.post(warning))
        QMetaObject::invokeMethod(this, &MainWindow::showPendingWarning, Qt::QueuedConnection);
}

void MainWindow::showPendingWarning() {
    if (korvex::showWarning(warnings, session().options.language, warningBox) && !fullScreen)
        updateStatusBar();
}

void MainWindow::pauseChanged(bool paused) {
    if (QAction* action = commandAction(command::pause)) action->setChecked(paused);
    updateTitle();
}

std::string MainWindow::chooseFile(FileKind kind) {
    std::string chosen = fileChooser(kind);
    if (kind == FileKind::tape || kind == FileKind::snapshot || kind == FileKind::text)
        rememberRecent(chosen);
    return chosen;
}

bool MainWindow::offerWriteBack(FileKind kind, const WriteResult& failure) {
    // A signal during the box (or its file chooser) ends the asking.
    const auto ask = [this](const WriteBackBoxText& box) {
        return signalled ? WriteBackChoice::closed : writeBackBox(box);
    };
    return !signalled && settleWriteBack(machine(), session(), kind, failure, ask, fileChooser);
}

void MainWindow::closeOnSignal() {
    signalled = true;
    // Boxes run nested event loops; each must end for the close to go on.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) dialog->reject();
    if (!shutDownDone) close();
}

bool MainWindow::confirm(int message) {
    return confirmPaused(machine(), session(), message, confirmBox);
}

} // namespace korvex
