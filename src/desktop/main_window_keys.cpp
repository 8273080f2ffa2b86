// The keys of the window and of its widgets, and the events that end a held key or an Escape.
#include "desktop/main_window.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include "chips/render.h"
#include "desktop/graphic_keyboard.h"
#include "desktop/key_events.h"
#include "desktop/screen_view.h"
#include "driver/driver.h"
#include "machine/live_keys.h"
#include "machine/machine.h"
#include "machine/snapshot.h"

namespace korvex {

namespace {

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

} // namespace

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
            releaseLiveKeys(machine().keyMatrix, machine().joysticks, liveKeys);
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
            driver().reset();
        }
        return true;
    case Qt::Key_PageUp: setFullScreen(true); return true;
    case Qt::Key_PageDown: setFullScreen(false); return true;
    case Qt::Key_F1: m.renderer.monochromeView = true; return true;
    case Qt::Key_F2: fastKeyHeld = true; return true; // fast forward while held
    case Qt::Key_F8: {
        ScopedPause hold(m, s);
        if (restoreLastSnapshot(m, s, hardResetWithFiles))
            snapshotDone(); // no F11 snapshot yet: nothing at all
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
} // namespace korvex
