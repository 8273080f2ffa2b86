// The desktop program's one top-level window: the menu, the picture, the status bar, the keys,
// the 1 ms timer that drives the emulation, and the start-up and shut-down in their fixed orders.
//
// The window is the machine's Host: warnings come back to it through the event loop, frames
// are presented into the picture widget, files are asked for through the file chooser. It adds
// no emulation of its own: everything it does to the machine goes through the library.
//
// Its code is split by part: main_window.cpp (construction, start-up, shut-down, files opened),
// main_window_menus.cpp, main_window_view.cpp (status bar, size, full screen), main_window_keys.cpp,
// main_window_timer.cpp and main_window_host.cpp.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chips/host.h"
#include "desktop/preferences.h"
#include "desktop/sdl_devices.h"
#include "desktop/status_parts.h"
#include "driver/sound.h"
#include "frontend/messages.h"
#include "frontend/presentation.h"
#include "frontend/write_back.h"
#include "machine/key_buttons.h"
#include "machine/live_keys.h"

class QAction;
class QLabel;
class QMenu;
class QKeyEvent;
class QMessageBox;
class QTranslator;

namespace korvex {

struct Machine;
struct Session;
class Driver;
struct SnapshotBox;
class ScreenView;
class HelpDialog;
class TapeUnitDialog;
class GraphicKeyboardDialog;
class KeyMapDialog;
class KeyboardSimulationDialog;
class DebuggerDialog;

// Menu command numbers.
namespace command {
inline constexpr int loadTape = 9001;
inline constexpr int unloadTape = 9002;
inline constexpr int loadSd = 9003;
inline constexpr int unloadSd = 9004;
inline constexpr int simulateKeyboard = 9009;
inline constexpr int screenshotAs = 9010;
inline constexpr int snapshotAs = 9011;
inline constexpr int restoreSnapshotAs = 9012;
inline constexpr int pause = 9020;
inline constexpr int programReset = 9021;
inline constexpr int hardReset = 9022;
inline constexpr int fastForward = 9023; // also while F2 is held
inline constexpr int exit = 9099;
inline constexpr int settings = 9101;
inline constexpr int keyboardMapping = 9102;
inline constexpr int typeByCharacter = 9103;
inline constexpr int wholeNumberScaling = 9104;
inline constexpr int newTape = 9005;
inline constexpr int fullScreen = 9110; // also Alt+Enter
inline constexpr int graphicKeyboard = 9201;
inline constexpr int tapeUnit = 9202;
inline constexpr int debugger = 9203;
inline constexpr int help = 9301;
inline constexpr int about = 9302;
} // namespace command

// One menu item: its command and the message that names it; command 0 is a separator.
struct MenuItem {
    int command;
    int message;
};
struct MenuDefinition {
    int titleMessage;
    std::vector<MenuItem> items;
};
const std::vector<MenuDefinition>& menuDefinitions();

// Makes a message box wide enough for its caption, which the title bar would cut otherwise.
void widenForCaption(QMessageBox& box);

struct StartSettings {
    std::string programFolder;      // korvex.ini and korvex.key; empty = the current directory
    std::string dataFolder;         // snapshots, screenshots, printer output; empty = programFolder
    std::string startFolder;        // its firmware/ is searched first; empty = programFolder
    std::string executableFolder;   // searched for firmware after the program folder
    std::vector<std::string> files; // tapes, snapshots, SD images or texts to open once started
    std::string preferencesFile;    // empty: preferences.ini in the platform's configuration folder
    std::string localeName;         // a first run's language; empty: the system's locale
};

class MainWindow : public QMainWindow, public Host {
    Q_OBJECT
  public:
    explicit MainWindow(StartSettings settings, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start-up sequence; the window is shown at its end, ready to run.
    void start();

    Machine& machine() { return *machineRecord; }
    Driver& driver() { return *driverRecord; }
    Session& session() const; // the run beside the machine, held by the driver
    ScreenView* screenView() const { return view; }
    QAction* commandAction(int command) const;
    QMenu* menuAt(int position) const;
    QMenu* recentFilesMenu() const { return recentMenu; }
    // A tape, snapshot or text the user opened: first in File > Recent files, kept in our
    // preferences at once.
    void rememberRecent(const std::string& path);
    DebuggerDialog* debuggerDialog() const; // null while closed
    QString statusText(int part) const;
    bool fullScreenMode() const { return fullScreen; }
    bool soundDeviceOpen() const { return sound.isOpen(); }
    TapeUnitDialog* tapeUnit() const; // while the tape unit dialog is open
    GraphicKeyboardDialog* graphicKeyboardDialog() const;
    KeyMapDialog* keyMapDialog() const;
    KeyboardSimulationDialog* keyboardSimulation() const;
    // The keyboard simulation or keyboard-mapping dialog is open: no settings meanwhile.
    bool keyboardDialogOpen() const;
    // The images the settings need and that were not found, one line each; empty when none.
    std::string firmwareNotice() const;
    const LiveKeyboard& liveKeyboard() const { return liveKeys; }
    const Preferences& currentPreferences() const { return preferences; }
    // Writes our preferences file now, with the keyboard mode and the timing as they stand.
    void savePreferencesNow();

    // The shell's operations.
    void applyLanguage();
    void updateTitle();
    void updateMenuStates();
    void updateStatusBar();
    void sizeWindow();
    void applyPictureFit();
    ZoomFactors measureZoom() const;
    void setFullScreen(bool on);
    void redrawScreen();
    void runCommand(int command);
    // A key press or release from any widget of the window; true when it was taken.
    bool handleKey(QKeyEvent* event);
    // One tick of the 1 ms timer: a typing step or the sound pump (or fast forward), and the
    // joysticks.
    void tick();
    // A tape, snapshot, SD image or text file named on the command line or dropped on the window.
    void openFile(const std::string& path);

    // The modal boxes, replaceable so that tests can answer them.
    std::function<void(const MessageBoxText&)> warningBox;
    std::function<bool(const MessageBoxText&)> confirmBox;
    std::function<void(const QString& caption, const QString& text)> informationBox;
    std::function<void()> aboutBox;
    std::function<void()> helpBox;
    std::function<void()> settingsBox; // modal
    std::function<std::string(FileKind)> fileChooser;
    std::function<std::string()> newTapeChooser; // "New tape...": a name to create
    std::function<WriteBackChoice(const WriteBackBoxText&)> writeBackBox;

    // SIGTERM, SIGINT or SIGHUP: every open box is closed and the program ends, saving what Exit
    // saves, without asking anything more.
    void closeOnSignal();
    // 0, or 1 when a modified tape or SD image could not be saved at exit.
    int exitStatus() const { return exitCode; }
    bool closedAlready() const { return shutDownDone; }

    // Host.
    void postWarning(const Warning& warning) override;
    void refreshStatusBar() override;
    void presentFrame(const ScreenBuffer& screen) override;
    void pauseChanged(bool paused) override;
    std::string chooseFile(FileKind kind) override;
    bool offerWriteBack(FileKind kind, const WriteResult& failure) override;
    bool confirm(int message) override;
    std::uint64_t nowMicroseconds() override;
    void logLine(std::string_view line) override;

  signals:
    // The window closed and shut down: the program ends, whatever other windows are open.
    void closed();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildMenus();
    void connectTimer();
    void fillRecentMenu();
    void showPendingWarning();
    void shutDown();
    void loadFirmwareImages();
    std::string startingFolder() const;
    void snapshotDone();
    void showBoxResult(int caption, int textMessage, const std::string& text);
    void showBoxResult(const SnapshotBox& box);
    void typeFile(const std::string& path);
    void screenshotFast();
    void screenshotAs();
    void openKeyMapDialog();
    void openGraphicKeyboard();
    QString text(int message) const;
    QSize chromeSize() const;

    StartSettings startSettings;
    std::unique_ptr<Machine> machineRecord;
    std::unique_ptr<Driver> driverRecord; // runs machineRecord
    ScreenView* view = nullptr;
    StatusParts* status = nullptr;
    std::vector<QMenu*> menus;
    QMenu* recentMenu = nullptr;
    std::map<int, QAction*> actions;

    WarningQueue warnings;
    SdlSoundDevice sound;
    SdlJoysticks joysticks;
    QTimer timer;
    QElapsedTimer clock;

    bool fullScreen = false;
    bool resizeAfterFullScreen = false; // the zoom changed while in full-screen mode
    bool started = false;
    bool shutDownDone = false;
    bool signalled = false; // closing on a signal: no more boxes
    int exitCode = 0;

    uint64_t shownChanges = ~uint64_t{0}; // ScreenBuffer::changes of the picture last shown

    bool inputSeen = false;           // input reached the window since the last timer tick
    bool escapeLeavesMenuBar = false; // an Escape closed a menu: the next one leaves the menu bar
    bool escapeHeldByBox = false;     // the Escape held now closed a box, not for the machine
    bool fastKeyHeld = false;         // F2 is down: run as fast as possible
    bool fastLatched = false;         // the menu's fast forward is checked
    PictureSize normalPicture;        // picture area while in normal window mode, for the exit zoom
    bool firmwareLoaded = false;      // the About box names the images once they are loaded
    LiveKeyboard liveKeys;
    Preferences preferences;
    QString preferencesPath;
    bool preferencesRefused = false;     // the file there is no preferences file: it is left alone
    QTranslator* qtTranslator = nullptr; // the standard buttons and dialogs in French
    QPointer<HelpDialog> helpWindow;
    QPointer<TapeUnitDialog> tapeWindow;
    QPointer<GraphicKeyboardDialog> graphicKeyboard;
    QPointer<KeyMapDialog> keyMapWindow;
    KeyMapSelection keyMapSelection; // kept for the run, across closing the dialog
    QPointer<KeyboardSimulationDialog> typingWindow;
    QPointer<DebuggerDialog> debuggerWindow;
};

} // namespace korvex
