// The menus, their texts and states, and the commands they run.
#include "desktop/main_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QLibraryInfo>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTranslator>

#include "chips/sd_card.h"
#include "chips/tape.h"
#include "desktop/debugger_dialog.h"
#include "desktop/dialog_helpers.h"
#include "desktop/graphic_keyboard.h"
#include "desktop/key_map_dialog.h"
#include "desktop/keyboard_simulation_dialog.h"
#include "desktop/tape_unit_dialog.h"
#include "driver/driver.h"
#include "formats/screenshot.h"
#include "frontend/recent_files_rules.h"
#include "frontend/version.h"
#include "machine/live_keys.h"
#include "machine/machine.h"
#include "machine/snapshot.h"

namespace korvex {

namespace {

// Menu texts align their shortcut names with runs of spaces: a tab puts them in the menu's own
// shortcut column instead, where they line up whatever the font.
QString menuText(const QString& text) {
    static const QRegularExpression spacesBeforeShortcut(QStringLiteral("\\s{2,}(\\S+)$"));
    QString aligned = text;
    aligned.replace(spacesBeforeShortcut, QStringLiteral("\t\\1"));
    return aligned;
}

} // namespace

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

// ---- Texts and menu states ------------------------------------------------------------------

void MainWindow::applyLanguage() {
    const Language language = session().options.language;
    // Qt's own texts (standard buttons, the file dialog) in the same language.
    if (!qtTranslator) qtTranslator = new QTranslator(this);
    QCoreApplication::removeTranslator(qtTranslator);
    if (language == Language::french &&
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
        const SnapshotBox box = restoreSnapshotAs(m, s, fullScreen, hardResetWithFiles);
        if (box.done) snapshotDone(); // cancelled: the window keeps the size the user gave it
        if (box.show) showBoxResult(box);
        break;
    }
    case command::pause: setPause(m, s, !s.paused); break;
    case command::programReset: driver().reset(); break;
    case command::hardReset: driver().hardReset(); break;
    case command::typeByCharacter:
        releaseLiveKeys(m.keyMatrix, m.joysticks, liveKeys);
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
} // namespace korvex
