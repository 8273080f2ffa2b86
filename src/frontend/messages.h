// The program's texts and the logic of its message boxes, without any UI toolkit, so that the
// desktop program and the headless program share them.
//
// Every caption, menu text and message exists in French and in English: entry n of the message
// table is a pair of UTF-8 texts, French first. Texts holding "%s" (0, 2, 161) or "%02xh" and
// "%s" (39) are formatted by the helpers below. Entries that hold "?" are never shown.
//
// Warnings raised inside the emulation are deferred to the event loop and shown one at a time,
// each with a fixed hint appended; `WarningGuard` keeps that order. Fatal errors and
// confirmations are formatted here; the front end only shows the boxes.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "chips/host.h"
#include "formats/options.h"

namespace korvex {

struct Machine;
struct Session;

inline constexpr int messageCount = 400;

// Numbers of the entries the message boxes and the About box use.
namespace message {
inline constexpr int windowTitle = 0; // " KORVEX %s - ..." with the version
inline constexpr int aboutTitle = 1;
inline constexpr int aboutVersion = 2; // "KORVEX - Version %s"
inline constexpr int aboutPlatforms = 3;
inline constexpr int aboutWebPage = 4;
inline constexpr int aboutLicence = 5; // group box title
inline constexpr int licenceIntro = 6; // shown above the licence text
inline constexpr int helpTitle = 8;
inline constexpr int warningCaption = 10;
inline constexpr int fatalCaption = 11;
inline constexpr int confirmCaption = 12;
inline constexpr int warningHint = 16; // appended to every warning
inline constexpr int keyInUse = 39;    // "%02xh (%s)"
// Why a file could not be written or read (fileReason of formats/atomic_file.h).
inline constexpr int reasonNotRegular = 150;
inline constexpr int reasonReadOnly = 151;
inline constexpr int reasonHardLinks = 152;
inline constexpr int reasonCannotWrite = 153;
inline constexpr int reasonCannotRead = 154;
inline constexpr int reasonNotFound = 155;
inline constexpr int reasonTooLarge = 156;
inline constexpr int reasonFromSnapshot = 157;
inline constexpr int reasonCannotRemove = 277;
inline constexpr int imageNotWrittenBack = 158;
inline constexpr int sdNoMemory = 159;
inline constexpr int sdCannotLoad = 160;
inline constexpr int snapshotTapeWithoutName = 161;
inline constexpr int snapshotTapeChanged = 162;
inline constexpr int snapshotTapePathTooLong = 163;
// The box of a write-back that failed at exit.
inline constexpr int writeBackCaption = 164;
inline constexpr int writeBackText = 165; // followed by the file and the reason
inline constexpr int writeBackRetry = 166;
inline constexpr int writeBackSaveAs = 167;
inline constexpr int writeBackDiscard = 168;
inline constexpr int writeBackConsent = 169; // for a restored tape: write to the file it names
// The keyboard simulation dialog's button that stops a typing without closing the dialog.
inline constexpr int stopTyping = 200;
inline constexpr int keyMapNotSaved = 208;
inline constexpr int fastForward = 230;         // menu item, with its key
inline constexpr int recordingUnreadable = 231; // a .wav tape, followed by the file and the reason
inline constexpr int firmwareInUse = 240;       // heading of the firmware lines
inline constexpr int knownDump = 241;
inline constexpr int badDump = 242;
inline constexpr int unknownImage = 243;
inline constexpr int ownFirmware = 244;
inline constexpr int diskRomName = 245;
inline constexpr int characterSetName = 246;
inline constexpr int tableTiming = 310;        // the choice of the plain timing, without the M1 wait state
inline constexpr int firmwareIgnored = 248;    // firmwareIgnoredMessage of machine/firmware_files.h
inline constexpr int wrongSize = 249;          // its reason, wrongSizeReason
inline constexpr int typeByCharacter = 170;    // menu item
inline constexpr int wholeNumberScaling = 171; // menu item
inline constexpr int paused = 172;             // shown after the window title
inline constexpr int firmwareMissing = 173;    // first line of the firmware notice
inline constexpr int firmwareLine = 174;       // "%1 (%2): put it in %3": file, what it is, folder
inline constexpr int sdInterface = 175;        // the settings' check box
inline constexpr int noSoundDevice = 177;      // "%s": the reason
inline constexpr int unknownFile = 178;        // "%s": the path
inline constexpr int monitorName = 181;
inline constexpr int keyboardCaption = 182;
inline constexpr int typingByCharacter = 183; // how to type, in each keyboard mode
inline constexpr int typingByPosition = 184;
inline constexpr int firstFilterName = 185; // 185-193: the file chooser's filter names (file_kinds.cpp)
// The debugger's counters group: its title and the three labels.
inline constexpr int debuggerCycles = 215;
inline constexpr int debuggerIrqCycle = 216;
inline constexpr int debuggerLineCycle = 217;
inline constexpr int debuggerLineNumber = 218;
// The menus and their items.
inline constexpr int menuLoadSd = 46;
inline constexpr int menuUnloadSd = 47;
inline constexpr int menuFile = 48;
inline constexpr int menuLoadTape = 49;
inline constexpr int menuUnloadTape = 50;
inline constexpr int menuSimulateKeyboard = 51;
inline constexpr int menuScreenshot = 52;
inline constexpr int menuSnapshot = 53;
inline constexpr int menuRestoreSnapshot = 54;
inline constexpr int menuPause = 55;
inline constexpr int menuProgramReset = 56;
inline constexpr int menuHardReset = 57;
inline constexpr int menuExit = 58;
inline constexpr int menuOptions = 59;
inline constexpr int menuSettings = 60;
inline constexpr int menuKeyboardMapping = 61;
inline constexpr int menuTools = 62;
inline constexpr int menuGraphicKeyboard = 63;
inline constexpr int menuTapeUnit = 64;
inline constexpr int menuDebugger = 65;
inline constexpr int menuHelp = 66;
inline constexpr int menuHelpText = 67;
inline constexpr int menuAbout = 68;
// The dialogs' texts.
inline constexpr int debuggerCopyQuestion = 25;
inline constexpr int keyMapCaption = 30;
inline constexpr int keyMapScancode = 31;
inline constexpr int keyMapHowTo = 32;
inline constexpr int keyMapKeysToAvoid = 33;
inline constexpr int keyMapFirstGroup = 34; // 34-36: keyboard, joystick #0, joystick #1
inline constexpr int keyMapDefaults = 37;
inline constexpr int keyMapCancel = 38;
inline constexpr int keyNotEmulated = 40;
inline constexpr int keyTextUnknown = 41;
inline constexpr int settingsCaption = 70;
inline constexpr int settingsLanguage = 71;
inline constexpr int settingsFrench = 72;
inline constexpr int settingsEnglish = 73;
inline constexpr int settingsTape = 74;
inline constexpr int settingsAudibleOutput = 75;
inline constexpr int settingsWriteEnabled = 76;
inline constexpr int settingsFrequency = 77;
inline constexpr int settingsVolume = 78;
inline constexpr int settingsZoom = 79;
inline constexpr int settingsZoomWidth = 80;
inline constexpr int settingsWidthUnit = 81;
inline constexpr int settingsZoomHeight = 82;
inline constexpr int settingsHeightUnit = 83;
inline constexpr int settingsCancel = 84;
inline constexpr int settingsDefaults = 85;
inline constexpr int settingsApply = 86;
inline constexpr int settingsOk = 87;
inline constexpr int settingsActualSpeed = 88;
inline constexpr int settingsDevices = 89;
inline constexpr int debuggerCaption = 90;
inline constexpr int debuggerRegisters = 91;
inline constexpr int debuggerPorts = 94;
inline constexpr int debuggerPcDisassembly = 95;
inline constexpr int debuggerExecution = 96;
inline constexpr int debuggerBreakpoint = 97;
inline constexpr int debuggerStop = 99;
inline constexpr int debuggerDisabled = 100;
inline constexpr int debuggerRun = 101;
inline constexpr int debuggerStep = 102;
inline constexpr int debuggerStepOver = 103;
inline constexpr int debuggerLowerPanel = 104;
inline constexpr int debuggerAddress = 105;
inline constexpr int debuggerValue = 106;
inline constexpr int debuggerRefresh = 107;
inline constexpr int debuggerModify = 108;
inline constexpr int debuggerLoad = 109;
inline constexpr int debuggerByte = 110;
inline constexpr int debuggerFill = 111;
inline constexpr int debuggerHint = 112;
inline constexpr int simulationCaption = 120;
inline constexpr int simulationFileGroup = 121;
inline constexpr int simulationBrowse = 122;
inline constexpr int simulationExplanation = 123;
inline constexpr int simulationEveryKey = 124;
inline constexpr int simulationEveryLine = 125;
inline constexpr int simulationQuit = 127;
inline constexpr int simulationFromClipboard = 128;
inline constexpr int simulationFromFile = 129;
inline constexpr int graphicKeyboardCaption = 130;
inline constexpr int screenshotSaved = 132;
inline constexpr int screenshotNumbersUsed = 133;
inline constexpr int screenshotError = 134;
// The desktop as installed.
inline constexpr int allTapesFilter = 320; // the tape chooser's first filter name
inline constexpr int newTape = 321;        // menu item
inline constexpr int recentFiles = 322;    // submenu
inline constexpr int clearRecentFiles = 323;
inline constexpr int viewMenu = 324;
inline constexpr int fullScreen = 325; // menu item, with its key
inline constexpr int firstRunCaption = 326;
inline constexpr int freeMonitorRuns = 327;  // the first-run note without a BASIC image
inline constexpr int noSoundStatus = 328;    // "%s": the reason, in the status bar
inline constexpr int tapeWriteAllowed = 329; // the tape unit's write box
inline constexpr int wholeNumberView = 330;  // menu item: in a window and in full screen
} // namespace message

// Entry n in a language. A number outside the table gives "?", like the unused entries.
std::string_view messageText(int n, Language language);
std::string_view messageText(int n, const Options& options);

// A file failure's reason in a language: the reason message, then the system's reason (the
// common ones in that language, the rare others in the system's own words).
std::string reasonText(int reason, int systemError, Language language);

// Both languages of an entry, for tests and tools.
struct MessageEntry {
    const char* french;
    const char* english;
};
const MessageEntry& messageEntry(int n);

// Entry n with each "%s" replaced by `value`.
std::string formatMessage(int n, Language language, std::string_view value);
// Message 0: the main window's title.
std::string windowTitle(Language language, std::string_view version);
// Message 39: a PC key already assigned to the VG5000 key with matrix code `code`.
std::string keyInUseText(Language language, int code, std::string_view keyName);

// A message box's caption and text, ready to show.
struct MessageBoxText {
    std::string caption;
    std::string text;
};

// The warning box: the message (or only the detail for message 0), the detail on its own line
// (or in place of the message's "%s", as in 161), a blank line and the hint of message 16, under
// caption 10.
MessageBoxText warningBox(const Warning& warning, Language language);
// A warning on one line: the message, the detail and the reason, joined by ": ".
std::string warningLine(const Warning& warning, Language language);
// The fatal-error box: "<message>\nError #<code>" under caption 11; `errorCode` is the system's
// last error, read before anything else.
MessageBoxText fatalErrorBox(int n, Language language, int errorCode);
// The OK/Cancel box of a confirmation, caption 12.
MessageBoxText confirmBox(int n, Language language);

// Warnings posted from inside the emulation wait here for the event loop, in the order posted,
// and are shown one box at a time. A warning equal to one already open or waiting is dropped:
// when the same warning keeps coming, the user gets one box, whose hint says to reset or change
// the options. Past `limit` waiting warnings the newest are dropped too.
class WarningQueue {
  public:
    static constexpr size_t limit = 16;

    // From the emulation (Host::postWarning). True when the warning was kept: the front end then
    // wakes its event loop, which calls `takeForBox`. False when it was dropped.
    bool post(const Warning& warning);
    // From the event loop: the warning to show now, if any. Nothing while a box is open, until
    // `boxClosed`.
    std::optional<Warning> takeForBox();
    void boxClosed();

    bool boxOpen() const { return open_.has_value(); }
    bool pending() const { return !waiting_.empty(); }
    int droppedCount() const { return dropped_; }

  private:
    std::deque<Warning> waiting_;
    std::optional<Warning> open_;
    int dropped_ = 0;
};

// Shows the waiting warnings, if any, one after the other through `showBox` (which returns when
// the user clicked OK); warnings posted while a box is open come after it. A call made while a
// box is open (from its nested event loop) shows nothing. Returns whether a box was shown; the
// front end then refreshes the status bar unless it is in full-screen mode.
bool showWarning(WarningQueue& queue, Language language,
                 const std::function<void(const MessageBoxText&)>& showBox);

// Asks through `askBox` (true for OK) with the processor paused during the box, then restores
// the pause state it had. While the debugger is open the pause does not change at all.
bool confirmPaused(Machine& machine, Session& session, int n,
                   const std::function<bool(const MessageBoxText&)>& askBox);

} // namespace korvex
