// The window as the machine's Host.
#include "desktop/main_window.h"

#include <QAction>
#include <QMetaObject>
#include <cstdio>

#include "desktop/screen_view.h"
#include "desktop/tape_unit_dialog.h"
#include "driver/driver.h"
#include "formats/picture.h"
#include "machine/machine.h"

namespace korvex {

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

bool MainWindow::confirm(int message) {
    return confirmPaused(machine(), session(), message, confirmBox);
}

void MainWindow::refreshStatusBar() {
    if (!fullScreen) updateStatusBar();
    updateMenuStates();
    if (tapeWindow) tapeWindow->refresh(); // the deck reports its changes here
}

void MainWindow::presentFrame(const ScreenBuffer& screen) {
    if (inputSeen) return; // input is waiting: keep the window responsive, show the next frame
    // Dozens of frames a tick: showing each would cost more than running them.
    if (driver().runningFast() && !driver().frameDueWhileFast(nowMicroseconds())) return;
    if (!pictureChanged(screen, shownChanges)) return; // the same picture: no repaint
    view->showFrame(screen);
}

void MainWindow::logLine(std::string_view line) {
    std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
}

std::uint64_t MainWindow::nowMicroseconds() {
    return static_cast<std::uint64_t>(clock.nsecsElapsed() / 1000);
}
} // namespace korvex
