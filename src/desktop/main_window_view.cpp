// What the window shows around the picture: the status bar, the window's size for the zoom, and
// full-screen mode.
#include "desktop/main_window.h"

#include <QAction>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>

#include "chips/render.h"
#include "desktop/dialog_helpers.h"
#include "desktop/screen_view.h"
#include "frontend/firmware_texts.h"
#include "frontend/status_texts.h"
#include "machine/machine.h"

namespace korvex {

// ---- Status bar -----------------------------------------------------------------------------

QString MainWindow::statusText(int part) const {
    return status->text(part);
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

void MainWindow::redrawScreen() {
    Machine& m = machine();
    korvex::redrawScreen(m.renderer, m.ef9345);
    presentFrame(m.renderer.screen);
}
} // namespace korvex
