#include "desktop/key_map_dialog.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>

#include "desktop/dialog_helpers.h"
#include "desktop/dialog_units.h"
#include "desktop/key_art.h"
#include "desktop/key_events.h"
#include "machine/machine.h"

namespace korvex {

namespace {

// A read-only field that never takes the focus: every key belongs to the mapping.
QLabel* makeField(QWidget* parent, const QRect& geometry) {
    auto* field = new QLabel(parent);
    field->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    field->setAutoFillBackground(true);
    field->setBackgroundRole(QPalette::Base);
    field->setTextFormat(Qt::PlainText);
    field->setAttribute(Qt::WA_TransparentForMouseEvents);
    field->setGeometry(geometry);
    return field;
}

QLabel* makeText(QWidget* parent, const QRect& geometry, Qt::Alignment alignment = Qt::AlignLeft) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setGeometry(geometry);
    return label;
}

} // namespace

KeyMapDialog::KeyMapDialog(Machine& machineRecord, const Session& run, KeyMapSelection& keptSelection,
                           QWidget* parent)
    : QDialog(parent), machine(machineRecord), session(run), selection(keptSelection) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    const DialogUnits units{QFontMetricsF(font())};
    setFixedSize(units.size(keyMapDialogSize.width, keyMapDialogSize.height));

    const auto group = [&](int x, int y, int width, int height) {
        auto* box = new QGroupBox(this);
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setGeometry(units.rect(x, y, width, height));
        return box;
    };
    groups = {group(5, 3, 287, 110), group(295, 60, 85, 53), group(295, 3, 85, 53)};

    for (const KeyPlace& place : keyMapDialogPlaces()) {
        auto* button = new KeyFaceButton(place.key, faceKey(place.key), this);
        button->setGeometry(units.rect(place.x, place.y, place.width, place.height));
        buttons[place.key] = button;
        const int key = place.key;
        connect(button, &QAbstractButton::clicked, this, [this, key] { keyClicked(key); });
    }

    scancodeLabel = makeText(this, units.rect(2, 141, 65, 8), Qt::AlignRight);
    fields[0] = makeField(this, units.rect(70, 140, 13, 10));
    makeText(this, units.rect(88, 141, 10, 8))->setText(QStringLiteral("PC"));
    fields[1] = makeField(this, units.rect(100, 140, 17, 10));
    fields[2] = makeField(this, units.rect(120, 140, 95, 11));
    hints = {makeText(this, units.rect(5, 116, 370, 8)), makeText(this, units.rect(5, 126, 370, 8))};

    const auto push = [&](int x, int width) {
        auto* button = new QPushButton(this);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoDefault(false);
        button->setGeometry(units.rect(x, 140, width, 11));
        return button;
    };
    defaults = push(220, 70);
    cancel = push(295, 40);
    ok = push(340, 40);
    ok->setText(QStringLiteral("OK"));
    connect(defaults, &QPushButton::clicked, this, &KeyMapDialog::restoreDefaults);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &KeyMapDialog::saveAndClose);

    askBox = [this](const MessageBoxText& box) {
        QMessageBox question(QMessageBox::Warning, toQString(box.caption), toQString(box.text),
                             QMessageBox::Ok | QMessageBox::Cancel, this);
        return question.exec() == QMessageBox::Ok;
    };
    initTexts();
}

QString KeyMapDialog::text(int message) const {
    return toQString(messageText(message, session.options));
}

void KeyMapDialog::initTexts() {
    applyLanguage();
    highlight(-1);
    clearFields();
}

void KeyMapDialog::applyLanguage() {
    setWindowTitle(text(message::keyMapCaption));
    scancodeLabel->setText(text(message::keyMapScancode));
    hints[0]->setText(text(message::keyMapHowTo));
    hints[1]->setText(text(message::keyMapKeysToAvoid));
    for (size_t n = 0; n < groups.size(); ++n)
        groups[n]->setTitle(text(message::keyMapFirstGroup + static_cast<int>(n)));
    defaults->setText(text(message::keyMapDefaults));
    cancel->setText(text(message::keyMapCancel));
    if (const int shown = highlightedKey(); shown >= 0) showKeyInfo(shown); // "not emulated"...
}

KeyFaceButton* KeyMapDialog::keyButton(int key) const {
    const auto found = buttons.find(key);
    return found == buttons.end() ? nullptr : found->second;
}

QString KeyMapDialog::field(int index) const {
    return fields[static_cast<size_t>(index)]->text();
}

int KeyMapDialog::highlightedKey() const {
    for (const auto& [key, button] : buttons)
        if (button->shownDown()) return key;
    return -1;
}

void KeyMapDialog::highlight(int key) {
    for (const auto& [number, button] : buttons) button->setShownDown(number == key);
}

void KeyMapDialog::clearFields() {
    for (QLabel* field : fields) field->clear();
}

void KeyMapDialog::showKeyInfo(int key) {
    const KeyInfoFields info = keyInfoFields(machine.keyMap, key);
    fields[0]->setText(QString::fromStdString(info.matrixCode));
    fields[1]->setText(QString::fromStdString(info.pcKeyCode));
    if (!info.emulated) {
        fields[2]->setText(text(message::keyNotEmulated));
    } else {
        const QString name = pcKeyName(machine.keyMap.codes[static_cast<size_t>(key)]);
        fields[2]->setText(name.isEmpty() ? text(message::keyTextUnknown) : name);
    }
}

void KeyMapDialog::keyClicked(int key) {
    highlight(key);
    selection.key = key;
    showKeyInfo(key);
    setFocus(); // the next PC key comes here
}

void KeyMapDialog::pcKeyPressed(int32_t code) {
    if (code == 0) return; // a key the platform gives no PC code: nothing to store
    const int holder = conflictingKey(machine.keyMap, selection.key, code);
    if (holder >= 0) {
        const Language language = session.options.language;
        const MessageBoxText box{
            std::string(messageText(message::warningCaption, language)),
            keyInUseText(language, KeyTable[static_cast<size_t>(holder)].matrixCode, keyNameUtf8(holder))};
        if (!askBox(box)) return;
    }
    assignPcKey(machine.keyMap, selection.key, code);
    highlight(selection.key);
    showKeyInfo(selection.key);
}

bool KeyMapDialog::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // No shortcut while mapping: the key comes as a key press.
        if (!isSystemKey(*static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (isSystemKey(*key)) break; // the main window never passes these to the machine either
        rememberKeyName(*key);
        pcKeyPressed(pcKeyCode(*key));
        return true;
    }
    case QEvent::KeyRelease: return true;
    default: break;
    }
    return QDialog::event(event);
}

void KeyMapDialog::mousePressEvent(QMouseEvent* event) {
    backgroundClicked();
    event->accept();
}

void KeyMapDialog::backgroundClicked() {
    highlight(-1);
    clearFields(); // the selected key number stays: a PC key pressed now still goes to it
}

void KeyMapDialog::restoreDefaults() {
    if (const WriteResult removed = restoreDefaultKeyMap(machine.keyMap, session.keyMapPath); !removed)
        machine.host.postWarning(
            {message::keyMapNotSaved, session.keyMapPath, removed.reason, removed.systemError});
    backgroundClicked();
}

void KeyMapDialog::saveAndClose() {
    if (const WriteResult saved = saveKeyMap(machine.keyMap, session.keyMapPath); !saved)
        machine.host.postWarning(
            {message::keyMapNotSaved, session.keyMapPath, saved.reason, saved.systemError});
    accept();
}

} // namespace korvex
