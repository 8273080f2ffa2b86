// The graphic keyboard and the key-mapping dialog in the desktop window: the menu, the mouse on
// the keys, the conflict question, the files, and the drawn artwork at two display scalings.
// Runs on Qt's offscreen platform with SDL's dummy audio driver.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "desktop/graphic_keyboard.h"
#include "desktop/key_art.h"
#include "desktop/key_events.h"
#include "desktop/key_map_dialog.h"
#include "desktop/main_window.h"
#include "desktop/screen_view.h"
#include "driver/driver.h"
#include "frontend/messages.h"
#include "machine/key_buttons.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/settings.h"

using namespace korvex;

namespace {

QString qtext(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// X11 key codes (evdev + 8) and PC codes of the keys the tests press.
constexpr quint32 xkbA = 24, xkbZ = 25;
constexpr int32_t pcA = 0x010, pcZ = 0x011;
constexpr int ctrlKey = 0, aKey = 22, zKey = 23, eKey = 24, shiftLeft = 58, shiftRight = 60;

// A started window in its own folder, with korvex.key there too, and the boxes answered here.
struct Desktop {
    explicit Desktop(Language language = Language::english) {
        folderPath = folder.path().toStdString() + "/";
        PersistedSettings settings;
        settings.options.language = language;
        const auto bytes = serializeOptions(settings);
        std::ofstream(folderPath + optionsFileName, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        StartSettings start;
        start.programFolder = folderPath;
        window = std::make_unique<MainWindow>(start);
        window->aboutBox = [] {};
        window->warningBox = [this](const MessageBoxText& box) { warnings.push_back(box); };
        window->informationBox = [](const QString&, const QString&) {};
        window->start();
        session().keyMapPath = folderPath + keyMapFileName;
    }

    Machine& machine() { return window->machine(); }
    Session& session() { return window->session(); }
    uint8_t port(uint8_t p) { return machine().keyMatrix.rows.at(p - keyboardRowPort); }

    GraphicKeyboardDialog& keyboard() {
        window->runCommand(command::graphicKeyboard);
        return *window->graphicKeyboardDialog();
    }
    KeyMapDialog& mapping() {
        window->runCommand(command::keyboardMapping);
        KeyMapDialog* dialog = window->keyMapDialog();
        dialog->askBox = [this](const MessageBoxText& box) {
            questions.push_back(box);
            return answer;
        };
        return *dialog;
    }

    QTemporaryDir folder;
    std::string folderPath;
    std::unique_ptr<MainWindow> window;
    std::vector<MessageBoxText> warnings;
    std::vector<MessageBoxText> questions;
    bool answer = true;
};

void sendKey(QWidget* target, QEvent::Type type, int qtKey, quint32 nativeCode, const QString& text = {},
             bool autoRepeat = false) {
    QKeyEvent event(type, qtKey, Qt::NoModifier, nativeCode, 0, 0, text, autoRepeat);
    QApplication::sendEvent(target, &event);
}

void pressKey(QWidget* target, int qtKey, quint32 nativeCode, const QString& text = {},
              bool autoRepeat = false) {
    sendKey(target, QEvent::KeyPress, qtKey, nativeCode, text, autoRepeat);
}

// A release away from the button: Qt then reports no click.
void pressAndLeave(QAbstractButton* button) {
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-20, -20));
}

// The face of key n drawn into an image at a device pixel ratio.
QImage drawnFace(int key, bool down, QSize size, qreal ratio) {
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintKeyFace(painter, QRectF(QPointF(0, 0), QSizeF(size)), key, down);
    return image;
}

QImage drawnKeyboard(QSize size, qreal ratio) {
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    paintKeyboardPicture(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

// How many device pixels of a 2x picture differ from the pixel-doubled 1x picture: a picture
// drawn at the device's own resolution has finer edges than a stretched one.
int differenceFromDoubling(const QImage& single, const QImage& twice) {
    int differing = 0;
    for (int y = 0; y < twice.height(); ++y)
        for (int x = 0; x < twice.width(); ++x)
            if (twice.pixel(x, y) != single.pixel(x / 2, y / 2)) ++differing;
    return differing;
}

} // namespace

class KeyDialogsTest : public QObject {
    Q_OBJECT

  private slots:
    void graphicKeyboardOpensOnceWithTheKeysInPlace();
    void clickingTypesAndReleasingOutsideLatches();
    void bothShiftKeysShareOneBit();
    void pcKeysStillTypeWhileTheKeyboardIsInFront();
    void latchedKeysComeBackWithTheKeyboard();
    void mappingDialogGraysTheMenuWhileOpen();
    void mappingConflictTakesTheKeyAwayAfterOk();
    void theSelectedKeysOwnPcKeyAsksNothing();
    void escapeTabAndReturnAreMappingsToo();
    void selectionIsKeptAcrossClosingAndBackgroundClicks();
    void okSavesTheFileAndDefaultValuesDeletesIt();
    void aFileThatCannotBeWrittenIsReported();
    void informationFieldsNameThePcKey();
    void artworkIsDrawnAtTheDisplaysResolution();
};

void KeyDialogsTest::graphicKeyboardOpensOnceWithTheKeysInPlace() {
    Desktop desktop;
    GraphicKeyboardDialog& keyboard = desktop.keyboard();
    QVERIFY(keyboard.isVisible());
    QCOMPARE(keyboard.windowTitle(), qtext(messageText(130, Language::english)));
    desktop.window->runCommand(command::graphicKeyboard);
    QCOMPARE(desktop.window->graphicKeyboardDialog(), &keyboard); // still the one

    // Every key where the layout puts it, scaled to the window, also after a resize.
    for (const QSize size : {keyboard.size(), QSize(924, 332)}) {
        keyboard.resize(size);
        const double sx = keyboard.width() / 462.0, sy = keyboard.height() / 166.0;
        for (const KeyPlace& place : graphicKeyboardPlaces()) {
            const QRect shown = keyboard.keyButton(place.key)->geometry();
            QVERIFY2(std::abs(shown.x() - place.x * sx) <= 1 && std::abs(shown.y() - place.y * sy) <= 1,
                     qPrintable(QString::number(place.key)));
            QVERIFY(std::abs(shown.width() - place.width * sx) <= 1.5);
            QVERIFY(std::abs(shown.height() - place.height * sy) <= 1.5);
        }
    }
    for (int key = 0; key < buttonKeyCount; ++key)
        QVERIFY(!keyboard.latches().down[static_cast<size_t>(key)]);

    // The language follows the window's.
    desktop.session().options.language = Language::french;
    desktop.window->applyLanguage();
    QCOMPARE(keyboard.windowTitle(), qtext(messageText(130, Language::french)));
}

void KeyDialogsTest::clickingTypesAndReleasingOutsideLatches() {
    Desktop desktop;
    GraphicKeyboardDialog& keyboard = desktop.keyboard();
    KeyFaceButton* ctrl = keyboard.keyButton(ctrlKey);

    QTest::mousePress(ctrl, Qt::LeftButton);
    QCOMPARE(desktop.port(0x80) & 0x40, 0);
    QTest::mouseRelease(ctrl, Qt::LeftButton);
    QCOMPARE(desktop.port(0x80), 0xFF);
    QVERIFY(!ctrl->drawnDown());

    pressAndLeave(ctrl);
    QCOMPARE(desktop.port(0x80) & 0x40, 0);
    QVERIFY(ctrl->drawnDown());                                  // the face shows it down
    QTest::mouseClick(keyboard.keyButton(aKey), Qt::LeftButton); // CTRL-A
    QCOMPARE(desktop.port(0x80) & 0x40, 0);
    QVERIFY(!keyboard.keyButton(aKey)->drawnDown());
    QTest::mouseClick(ctrl, Qt::LeftButton);
    QCOMPARE(desktop.port(0x80), 0xFF);
    QVERIFY(!ctrl->drawnDown());

    // Closing leaves a latched key pressed in the matrix.
    pressAndLeave(keyboard.keyButton(eKey));
    keyboard.close();
    QCOMPARE(desktop.port(0x83) & 0x02, 0);
    QTRY_VERIFY(desktop.window->graphicKeyboardDialog() == nullptr);
    QVERIFY(desktop.keyboard().latches().down == KeyLatches{}.down); // all up when it opens again
}

void KeyDialogsTest::bothShiftKeysShareOneBit() {
    Desktop desktop;
    GraphicKeyboardDialog& keyboard = desktop.keyboard();
    pressAndLeave(keyboard.keyButton(shiftLeft));
    pressAndLeave(keyboard.keyButton(shiftRight));
    QTest::mouseClick(keyboard.keyButton(shiftRight), Qt::LeftButton);
    QCOMPARE(desktop.port(0x80) & 0x04, 0);
    QVERIFY(keyboard.keyButton(shiftLeft)->drawnDown());
    QTest::mouseClick(keyboard.keyButton(shiftLeft), Qt::LeftButton);
    QCOMPARE(desktop.port(0x80), 0xFF);
}

void KeyDialogsTest::pcKeysStillTypeWhileTheKeyboardIsInFront() {
    Desktop desktop;
    GraphicKeyboardDialog& keyboard = desktop.keyboard();
    sendKey(&keyboard, QEvent::KeyPress, Qt::Key_A, xkbA, "a");
    QCOMPARE(desktop.port(0x81) & 0x80, 0);
    sendKey(&keyboard, QEvent::KeyRelease, Qt::Key_A, xkbA, "a");
    QCOMPARE(desktop.port(0x81), 0xFF);
    // Escape is the program reset, not the dialog's own Escape, which would close it.
    pressAndLeave(keyboard.keyButton(ctrlKey));
    desktop.machine().cpu.pc = 0x1234;
    sendKey(&keyboard, QEvent::KeyPress, Qt::Key_Escape, 9);
    sendKey(&keyboard, QEvent::KeyRelease, Qt::Key_Escape, 9);
    QVERIFY(keyboard.isVisible());
    QCOMPARE(desktop.port(0x80), 0xFF); // the reset let go of every key
    QCOMPARE(desktop.machine().cpu.pc, 0x0033);
}

void KeyDialogsTest::latchedKeysComeBackWithTheKeyboard() {
    Desktop desktop;
    GraphicKeyboardDialog& keyboard = desktop.keyboard();
    pressAndLeave(keyboard.keyButton(ctrlKey));
    // What the main window does when it loses the focus to the keyboard.
    releaseAllInputs(desktop.machine().keyMatrix, desktop.machine().joysticks);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&keyboard, &activate);
    QCOMPARE(desktop.port(0x80) & 0x40, 0);
    QVERIFY(keyboard.keyButton(ctrlKey)->drawnDown());
}

void KeyDialogsTest::mappingDialogGraysTheMenuWhileOpen() {
    Desktop desktop(Language::french);
    MainWindow& window = *desktop.window;
    QVERIFY(window.commandAction(command::keyboardMapping)->isEnabled());
    KeyMapDialog& mapping = desktop.mapping();
    QVERIFY(mapping.isVisible());
    QVERIFY(!window.commandAction(command::keyboardMapping)->isEnabled());
    QVERIFY(!window.commandAction(command::settings)->isEnabled());
    QCOMPARE(mapping.windowTitle(), qtext(messageText(30, Language::french)));
    QCOMPARE(mapping.defaultsButton()->text(), QString("Valeurs par défaut"));
    QCOMPARE(mapping.cancelButton()->text(), QString("Annuler"));
    QCOMPARE(mapping.okButton()->text(), QString("OK"));
    QCOMPARE(mapping.highlightedKey(), -1);
    for (int n = 0; n < 3; ++n) QVERIFY(mapping.field(n).isEmpty());
    QVERIFY(mapping.keyButton(63) && mapping.keyButton(73));
    QVERIFY(!mapping.keyButton(68) && !mapping.keyButton(74));

    // Asked for again while open: the texts start over, still one dialog.
    QTest::mouseClick(mapping.keyButton(aKey), Qt::LeftButton);
    window.runCommand(command::keyboardMapping);
    QCOMPARE(window.keyMapDialog(), &mapping);
    QVERIFY(mapping.field(0).isEmpty());

    QTest::mouseClick(mapping.cancelButton(), Qt::LeftButton);
    QVERIFY(window.commandAction(command::keyboardMapping)->isEnabled());
    QTRY_VERIFY(window.keyMapDialog() == nullptr);
}

void KeyDialogsTest::mappingConflictTakesTheKeyAwayAfterOk() {
    Desktop desktop;
    KeyMapDialog& mapping = desktop.mapping();
    QTest::mouseClick(mapping.keyButton(aKey), Qt::LeftButton);
    QCOMPARE(mapping.highlightedKey(), aKey);
    QCOMPARE(mapping.field(0), QString("17"));

    // Cancel: nothing changes.
    desktop.answer = false;
    pressKey(&mapping, Qt::Key_Z, xkbZ, "z");
    QCOMPARE(desktop.questions.size(), size_t{1});
    QCOMPARE(desktop.machine().keyMap, KeyMap{});

    desktop.answer = true;
    pressKey(&mapping, Qt::Key_Z, xkbZ, "z");
    QCOMPARE(desktop.questions.size(), size_t{2});
    const MessageBoxText& question = desktop.questions.back();
    QCOMPARE(question.caption, std::string(messageText(message::warningCaption, Language::english)));
    QCOMPARE(question.text, keyInUseText(Language::english, 0x27, "Z"));
    QVERIFY(question.text.find("27h (Z)") != std::string::npos);
    QCOMPARE(desktop.machine().keyMap.codes[zKey], 0);
    QCOMPARE(desktop.machine().keyMap.codes[aKey], pcZ);
    QCOMPARE(mapping.field(1), QString("011"));
    QCOMPARE(mapping.field(2), QString("Z")); // learnt from the key press

    // The machine reads the new map at once: that PC key types A, and Z is not emulated.
    pcKeyEvent(desktop.machine(), pcZ, true);
    QCOMPARE(desktop.port(0x81) & 0x80, 0);
    QCOMPARE(desktop.port(0x82), 0xFF);
    QTest::mouseClick(mapping.keyButton(zKey), Qt::LeftButton);
    QCOMPARE(mapping.field(1), QString("000"));
    QCOMPARE(mapping.field(2), qtext(messageText(40, Language::english)));

    // A change of language keeps what is shown, in the other language.
    desktop.session().options.language = Language::french;
    desktop.window->applyLanguage();
    QCOMPARE(mapping.windowTitle(), qtext(messageText(30, Language::french)));
    QCOMPARE(mapping.highlightedKey(), zKey);
    QCOMPARE(mapping.field(2), qtext(messageText(40, Language::french)));
}

void KeyDialogsTest::theSelectedKeysOwnPcKeyAsksNothing() {
    Desktop desktop;
    KeyMapDialog& mapping = desktop.mapping();
    QTest::mouseClick(mapping.keyButton(aKey), Qt::LeftButton);
    pressKey(&mapping, Qt::Key_A, xkbA, "a");
    for (int repeat = 0; repeat < 3; ++repeat) pressKey(&mapping, Qt::Key_A, xkbA, "a", true);
    QVERIFY(desktop.questions.empty());
    QCOMPARE(desktop.machine().keyMap, KeyMap{});
    QCOMPARE(mapping.field(1), QString("010"));
    QCOMPARE(mapping.highlightedKey(), aKey);

    // A key the platform gives no PC code changes nothing either.
    pressKey(&mapping, Qt::Key_unknown, 0);
    QCOMPARE(desktop.machine().keyMap, KeyMap{});
}

void KeyDialogsTest::escapeTabAndReturnAreMappingsToo() {
    // A dialog would close on Escape, move the focus on Tab and press its default button on
    // Return: here each is a PC key like any other.
    Desktop desktop;
    KeyMapDialog& mapping = desktop.mapping();
    QTest::mouseClick(mapping.keyButton(eKey), Qt::LeftButton);
    pressKey(&mapping, Qt::Key_Escape, 9);
    QVERIFY(mapping.isVisible());
    QCOMPARE(desktop.machine().keyMap.codes[eKey], 0x001);
    desktop.answer = false;
    pressKey(&mapping, Qt::Key_Tab, 23, "\t");
    pressKey(&mapping, Qt::Key_Return, 36, "\r");
    QCOMPARE(desktop.questions.size(), size_t{2});
    QVERIFY(desktop.questions[0].text.find("10h (RUN)") != std::string::npos);
    QVERIFY(desktop.questions[1].text.find("15h (RET)") != std::string::npos);
    QVERIFY(mapping.isVisible());
    QCOMPARE(desktop.machine().keyMap.codes[eKey], 0x001);
}

void KeyDialogsTest::selectionIsKeptAcrossClosingAndBackgroundClicks() {
    Desktop desktop;
    {
        KeyMapDialog& mapping = desktop.mapping();
        QTest::mouseClick(mapping.keyButton(eKey), Qt::LeftButton);
        mapping.close();
    }
    QTRY_VERIFY(desktop.window->keyMapDialog() == nullptr);
    KeyMapDialog& mapping = desktop.mapping();
    QCOMPARE(mapping.highlightedKey(), -1);
    QVERIFY(mapping.field(0).isEmpty());
    pressKey(&mapping, Qt::Key_Z, xkbZ, "z"); // goes to E, the selection of before
    QCOMPARE(desktop.machine().keyMap.codes[eKey], pcZ);
    QCOMPARE(mapping.highlightedKey(), eKey);

    QTest::mouseClick(mapping.keyButton(aKey), Qt::LeftButton);
    QTest::mouseClick(&mapping, Qt::LeftButton, {}, QPoint(mapping.width() - 2, mapping.height() - 2));
    QCOMPARE(mapping.highlightedKey(), -1);
    for (int n = 0; n < 3; ++n) QVERIFY(mapping.field(n).isEmpty());
    pressKey(&mapping, Qt::Key_Z, xkbZ, "z");
    QCOMPARE(desktop.machine().keyMap.codes[aKey], pcZ);
    QCOMPARE(desktop.machine().keyMap.codes[eKey], 0);
}

void KeyDialogsTest::okSavesTheFileAndDefaultValuesDeletesIt() {
    Desktop desktop;
    const std::string path = desktop.session().keyMapPath;
    KeyMapDialog* mapping = &desktop.mapping();
    QTest::mouseClick(mapping->keyButton(aKey), Qt::LeftButton);
    pressKey(mapping, Qt::Key_Z, xkbZ, "z");
    QTest::mouseClick(mapping->okButton(), Qt::LeftButton);
    QVERIFY(!mapping->isVisible());
    const auto saved = keyMapBytes(desktop.machine().keyMap);
    QCOMPARE(readBytes(path), std::vector<uint8_t>(saved.begin(), saved.end()));
    QTRY_VERIFY(desktop.window->keyMapDialog() == nullptr);

    // The file is what a hard reset reads back.
    desktop.window->driver().hardReset();
    QCOMPARE(desktop.machine().keyMap.codes[aKey], pcZ);

    mapping = &desktop.mapping();
    QTest::mouseClick(mapping->keyButton(aKey), Qt::LeftButton);
    QTest::mouseClick(mapping->defaultsButton(), Qt::LeftButton);
    QVERIFY(!std::filesystem::exists(path));
    QCOMPARE(desktop.machine().keyMap, KeyMap{});
    QCOMPARE(mapping->highlightedKey(), -1);
    QVERIFY(mapping->field(0).isEmpty());
    QVERIFY(mapping->isVisible());
    QVERIFY(desktop.warnings.empty());
}

void KeyDialogsTest::aFileThatCannotBeWrittenIsReported() {
    Desktop desktop;
    const std::string blocked = desktop.folderPath + "blocked.key";
    std::filesystem::create_directories(blocked + "/inside");
    desktop.session().keyMapPath = blocked;
    KeyMapDialog& mapping = desktop.mapping();
    QTest::mouseClick(mapping.keyButton(aKey), Qt::LeftButton);
    pressKey(&mapping, Qt::Key_Z, xkbZ, "z");
    QTest::mouseClick(mapping.okButton(), Qt::LeftButton);
    QTRY_COMPARE(desktop.warnings.size(), size_t{1});
    QVERIFY(desktop.warnings[0].text.find(messageText(message::keyMapNotSaved, Language::english)) == 0);
    QCOMPARE(desktop.machine().keyMap.codes[aKey], pcZ); // the edit stays in force

    // In French, the reason too: saving over the folder and removing it are both refused.
    Desktop french(Language::french);
    const std::string folder = french.folderPath + "blocked.key";
    std::filesystem::create_directory(folder);
    french.session().keyMapPath = folder;
    const std::string expected = std::string(messageText(message::keyMapNotSaved, Language::french)) + "\n" +
                                 folder + "\nn'est pas un fichier ordinaire (dossier, périphérique ou FIFO)";
    KeyMapDialog* frenchMapping = &french.mapping();
    QTest::mouseClick(frenchMapping->keyButton(aKey), Qt::LeftButton);
    pressKey(frenchMapping, Qt::Key_Z, xkbZ, "z");
    QTest::mouseClick(frenchMapping->okButton(), Qt::LeftButton);
    QTRY_COMPARE(french.warnings.size(), size_t{1});
    QCOMPARE(french.warnings[0].text.substr(0, french.warnings[0].text.find("\n\n")), expected);
    QTRY_VERIFY(french.window->keyMapDialog() == nullptr);
    frenchMapping = &french.mapping();
    QTest::mouseClick(frenchMapping->defaultsButton(), Qt::LeftButton);
    QTRY_COMPARE(french.warnings.size(), size_t{2});
    QCOMPARE(french.warnings[1].text.substr(0, french.warnings[1].text.find("\n\n")), expected);
    QVERIFY(std::filesystem::is_directory(folder));
}

void KeyDialogsTest::informationFieldsNameThePcKey() {
    Desktop desktop;
    KeyMapDialog& mapping = desktop.mapping();
    struct Case {
        int key;
        const char* matrix;
        const char* pc;
    };
    for (const Case& c : {Case{ctrlKey, "06", "01d"}, Case{deltaKey, "ff", "00e"}, Case{63, "80", "04c"},
                          Case{73, "8a", "04e"}}) {
        QTest::mouseClick(mapping.keyButton(c.key), Qt::LeftButton);
        QCOMPARE(mapping.field(0), QString(c.matrix));
        QCOMPARE(mapping.field(1), QString(c.pc));
        QCOMPARE(mapping.field(2), pcKeyName(KeyTable[static_cast<size_t>(c.key)].defaultPcKey));
        QVERIFY(!mapping.field(2).isEmpty()); // keys of every layout have a name at once
    }
    QCOMPARE(pcKeyName(0x01D), QKeySequence(Qt::Key_Control).toString(QKeySequence::NativeText));
    QCOMPARE(pcKeyName(0x04C),
             QKeySequence(Qt::KeypadModifier | Qt::Key_5).toString(QKeySequence::NativeText));
    // A character key is named once the platform has reported it; until then it is unknown
    // (on X11 the server's keymap names it at once).
    QTest::mouseClick(mapping.keyButton(31), Qt::LeftButton); // P, not pressed in this program
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QCOMPARE(mapping.field(2), qtext(messageText(41, Language::english)));
    sendKey(desktop.window->screenView(), QEvent::KeyPress, Qt::Key_P, 33, "p");
    sendKey(desktop.window->screenView(), QEvent::KeyRelease, Qt::Key_P, 33, "p");
    QTest::mouseClick(mapping.keyButton(31), Qt::LeftButton);
    QCOMPARE(mapping.field(2), QString("P"));
}

void KeyDialogsTest::artworkIsDrawnAtTheDisplaysResolution() {
    const QSize keySize(26, 21), wideSize(70, 21), spaceSize(158, 21);
    for (const auto& [key, size] :
         {std::pair{aKey, keySize}, std::pair{ctrlKey, wideSize}, std::pair{deltaKey, wideSize},
          std::pair{55, wideSize}, std::pair{59, spaceSize}}) {
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage up = drawnFace(key, false, size, ratio);
            const QImage down = drawnFace(key, true, size, ratio);
            QVERIFY(up != down);
            // The face fills its button, wide keys included: drawn near each edge.
            const int middle = up.height() / 2;
            QVERIFY(qAlpha(up.pixel(1, middle)) > 0);
            QVERIFY(qAlpha(up.pixel(up.width() - 2, middle)) > 0);
        }
        const int finer =
            differenceFromDoubling(drawnFace(key, false, size, 1.0), drawnFace(key, false, size, 2.0));
        QVERIFY2(finer > size.width() * 2, qPrintable(QString::number(key)));
    }
    const QSize picture(693, 270);
    QVERIFY(differenceFromDoubling(drawnKeyboard(picture, 1.0), drawnKeyboard(picture, 2.0)) > 1000);
}

QTEST_MAIN(KeyDialogsTest)
#include "key_dialogs_test.moc"
