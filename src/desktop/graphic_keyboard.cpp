#include "desktop/graphic_keyboard.h"

#include <QKeyEvent>
#include <QPainter>

#include "desktop/dialog_helpers.h"
#include "desktop/dialog_units.h"
#include "desktop/key_art.h"
#include "frontend/messages.h"
#include "machine/machine.h"

namespace korvex {

GraphicKeyboardDialog::GraphicKeyboardDialog(Machine& machineRecord, const Options& runOptions,
                                             QWidget* parent)
    : QDialog(parent), machine(machineRecord), options(runOptions) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus); // the keys typed while it is in front reach `keyHandler`
    for (const KeyPlace& place : graphicKeyboardPlaces()) {
        auto* button = new KeyFaceButton(place.key, place.key, this);
        buttons[static_cast<size_t>(place.key)] = button;
        const int key = place.key;
        connect(button, &QAbstractButton::pressed, this, [this, key] {
            latchKeyPressed(latched, machine, key);
            showLatches();
        });
        connect(button, &QAbstractButton::clicked, this, [this, key] {
            latchKeyClicked(latched, machine.keyMatrix, key);
            showLatches();
        });
    }
    const DialogUnits units{QFontMetricsF(font())};
    resize(units.size(graphicKeyboardSize.width, graphicKeyboardSize.height));
    applyLanguage();
}

void GraphicKeyboardDialog::applyLanguage() {
    setWindowTitle(toQString(messageText(message::graphicKeyboardCaption, options)));
}

// The buttons follow the picture when the window is resized, so the keys stay on their places.
void GraphicKeyboardDialog::placeButtons() {
    const double sx = width() / static_cast<double>(graphicKeyboardSize.width);
    const double sy = height() / static_cast<double>(graphicKeyboardSize.height);
    for (const KeyPlace& place : graphicKeyboardPlaces()) {
        const QPoint topLeft(qRound(place.x * sx), qRound(place.y * sy));
        const QPoint bottomRight(qRound((place.x + place.width) * sx) - 1,
                                 qRound((place.y + place.height) * sy) - 1);
        buttons[static_cast<size_t>(place.key)]->setGeometry(QRect(topLeft, bottomRight));
    }
}

void GraphicKeyboardDialog::showLatches() {
    for (KeyFaceButton* button : buttons)
        button->setShownDown(latched.down[static_cast<size_t>(button->key())]);
}

bool GraphicKeyboardDialog::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Not the dialog's Enter and Escape: every key is the machine's.
        if (keyHandler && keyHandler(static_cast<QKeyEvent*>(event))) return true;
        break;
    case QEvent::WindowActivate:
        // Coming to the front, the main window has let go of every key: the latched ones (and
        // the one the mouse holds, latched already) go down again, as their faces show.
        pressLatchedKeys(latched, machine.keyMatrix);
        break;
    default: break;
    }
    return QDialog::event(event);
}

void GraphicKeyboardDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintKeyboardPicture(painter, QRectF(rect()));
}

void GraphicKeyboardDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    placeButtons();
}

} // namespace korvex
