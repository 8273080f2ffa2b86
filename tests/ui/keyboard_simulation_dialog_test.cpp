// The keyboard simulation dialog wired to the window: its sources, the step choice, Stop and
// Quit, the settings commands it grays, and a typing cut short by the end of the program.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>

#include "desktop/keyboard_simulation_dialog.h"
#include "desktop/main_window.h"
#include "frontend/messages.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "machine/typing.h"

#include "desktop_fixture.h"

using namespace korvex;
using namespace korvex::uitest;

namespace {

KeyboardSimulationDialog* openDialog(MainWindow& window) {
    window.commandAction(command::simulateKeyboard)->trigger();
    return window.keyboardSimulation();
}

// Timer ticks until the typing is over; false if it never ends.
bool tickUntilIdle(MainWindow& window, int limit = 3000) {
    for (int i = 0; i < limit; ++i) {
        if (window.session().typing.state == TypingState::idle) return true;
        window.tick();
    }
    return false;
}

} // namespace

class KeyboardSimulationDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void openingGraysTheSettingsUntilQuit();
    void editedPathIsTypedIntoTheMachine();
    void browseFillsThePath();
    void clipboardAndTheStepChoice();
    void stopAndQuitEndTheTyping();
    void unreadableFileIsReported();
    void clipboardOutOfReachSaysSo();
    void closingTheProgramWhileTyping();
};

void KeyboardSimulationDialogTest::openingGraysTheSettingsUntilQuit() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    desktop.session().typingFilePath = "/some/listing.txt";
    desktop.session().typing.stepLimit = typingStepPerKey;
    QVERIFY(window.commandAction(command::settings)->isEnabled());
    KeyboardSimulationDialog* dialog = openDialog(window);
    QVERIFY(dialog && dialog->isVisible() && !dialog->isModal());
    QCOMPARE(dialog->windowTitle(), qtext(messageText(120, Language::english)));
    QCOMPARE(dialog->pathField()->text(), QStringLiteral("/some/listing.txt"));
    QVERIFY(dialog->everyLineChoice()->isChecked());
    QCOMPARE(desktop.session().typing.stepLimit, 256);
    QCOMPARE(dialog->button(QStringLiteral("stop"))->text(),
             qtext(messageText(message::stopTyping, Language::english)));
    QVERIFY(!window.commandAction(command::settings)->isEnabled());
    QVERIFY(!window.commandAction(command::keyboardMapping)->isEnabled());
    QCOMPARE(openDialog(window), dialog); // one at a time

    clickButton(*dialog, "quit");
    QVERIFY(window.commandAction(command::settings)->isEnabled());
    QTRY_VERIFY(!window.keyboardSimulation());
    // The close box and Escape close it the same way.
    dialog = openDialog(window);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(window.commandAction(command::settings)->isEnabled());
}

void KeyboardSimulationDialogTest::editedPathIsTypedIntoTheMachine() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    Machine& machine = desktop.machine();
    const std::string path = desktop.folderPath + "poke.txt";
    // Windows line ends type one carriage return per line.
    const std::string text = "m 5000 de\r\nm 5001 ad\r\n";
    writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    KeyboardSimulationDialog& dialog = *openDialog(window);
    dialog.pathField()->setText(QString::fromStdString(path));
    clickButton(dialog, "file");
    QCOMPARE(desktop.session().typingFilePath, path);
    QCOMPARE(desktop.session().typing.state, TypingState::waiting);
    QVERIFY(tickUntilIdle(window));
    runFrames(machine, 10); // the monitor carries out the last line
    QCOMPARE(machine.readMemory(0x5000), uint8_t{0xDE});
    QCOMPARE(machine.readMemory(0x5001), uint8_t{0xAD});
}

void KeyboardSimulationDialogTest::browseFillsThePath() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    KeyboardSimulationDialog& dialog = *openDialog(window);
    dialog.pathField()->setText(QStringLiteral("typed by hand"));
    window.fileChooser = [](FileKind) { return std::string(); };
    clickButton(dialog, "browse");
    QCOMPARE(dialog.pathField()->text(), QStringLiteral("typed by hand")); // cancelled
    window.fileChooser = [](FileKind kind) {
        return kind == FileKind::text ? std::string("/x/prog.bas") : std::string();
    };
    clickButton(dialog, "browse");
    QCOMPARE(dialog.pathField()->text(), QStringLiteral("/x/prog.bas"));
    QCOMPARE(desktop.session().typingFilePath, std::string("/x/prog.bas"));
}

// A 300-character line after "After every new line": two steps, 256 characters then 44 and the
// carriage return. One character per step with the other choice.
void KeyboardSimulationDialogTest::clipboardAndTheStepChoice() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    Machine& machine = desktop.machine();
    runFrames(machine, 100); // the monitor reads the keyboard
    KeyboardSimulationDialog& dialog = *openDialog(window);
    QGuiApplication::clipboard()->setText(QString(300, QLatin1Char('x')) + QLatin1Char('\r'));
    clickButton(dialog, "clipboard");
    QCOMPARE(desktop.session().typing.length, size_t{301});
    window.tick();
    QCOMPARE(desktop.session().typing.position, size_t{256});
    QCOMPARE(desktop.session().typing.state, TypingState::waiting);
    window.tick();
    QCOMPARE(desktop.session().typing.position, size_t{301});
    window.tick();
    QCOMPARE(desktop.session().typing.state, TypingState::idle);

    QTest::mouseClick(dialog.everyKeystrokeChoice(), Qt::LeftButton, {},
                      QPoint(6, dialog.everyKeystrokeChoice()->height() / 2));
    QCOMPARE(desktop.session().typing.stepLimit, 1);
    QGuiApplication::clipboard()->setText(QStringLiteral("\u00e9t\u00e9"));
    clickButton(dialog, "clipboard");
    QCOMPARE(desktop.session().typing.text[0], uint8_t{0x12}); // é
    window.tick();
    QCOMPARE(desktop.session().typing.position, size_t{1});
    // An empty clipboard types nothing and reports nothing.
    QGuiApplication::clipboard()->setText(QString());
    clickButton(dialog, "clipboard");
    QVERIFY(!desktop.session().typing.text);
    QVERIFY(tickUntilIdle(window, 2));
    QCoreApplication::processEvents();
    QVERIFY(desktop.warnings.empty());
}

void KeyboardSimulationDialogTest::stopAndQuitEndTheTyping() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    Machine& machine = desktop.machine();
    runFrames(machine, 100);
    KeyboardSimulationDialog& dialog = *openDialog(window);
    const QString lines = QStringLiteral("m 5000 11\rm 5001 22\rm 5002 33\r");
    QGuiApplication::clipboard()->setText(lines);
    clickButton(dialog, "clipboard");
    window.tick();
    QVERIFY(desktop.session().typing.position > 0);
    clickButton(dialog, "stop");
    QCOMPARE(desktop.session().typing.state, TypingState::idle);
    QVERIFY(!desktop.session().typing.text);
    QVERIFY(dialog.isVisible()); // Stop leaves the dialog open

    clickButton(dialog, "clipboard");
    window.tick();
    QCOMPARE(desktop.session().typing.state, TypingState::waiting);
    clickButton(dialog, "quit"); // the rest is discarded at once
    QCOMPARE(desktop.session().typing.state, TypingState::idle);
    QVERIFY(!desktop.session().typing.text);
    window.tick();
    QCOMPARE(desktop.session().typing.state, TypingState::idle);
}

void KeyboardSimulationDialogTest::unreadableFileIsReported() {
    Desktop desktop(Language::french);
    MainWindow& window = *desktop.window;
    KeyboardSimulationDialog& dialog = *openDialog(window);
    QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
    clickButton(dialog, "clipboard");
    const std::string missing = desktop.folderPath + "missing.txt";
    dialog.pathField()->setText(QString::fromStdString(missing));
    clickButton(dialog, "file");
    QTRY_COMPARE(desktop.warnings.size(), size_t{1});
    QVERIFY(desktop.warnings[0].text.find(missing) != std::string::npos);
    // Why, in the user's language.
    QVERIFY(desktop.warnings[0].text.find(messageText(message::reasonNotFound, Language::french)) !=
            std::string::npos);
    QCOMPARE(desktop.session().typing.length, size_t{3}); // the clipboard's typing goes on
}

// Message 145 in its own box, in the user's language, and the typing under way goes on.
void KeyboardSimulationDialogTest::clipboardOutOfReachSaysSo() {
    Desktop desktop(Language::french);
    KeyboardSimulationDialog& dialog = *openDialog(*desktop.window);
    QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
    clickButton(dialog, "clipboard");
    dialog.readClipboard = [] { return std::nullopt; };
    clickButton(dialog, "clipboard");
    QCOMPARE(desktop.warnings.size(), size_t{1});
    QCOMPARE(desktop.warnings[0].caption,
             std::string(messageText(message::warningCaption, Language::french)));
    QCOMPARE(desktop.warnings[0].text, std::string(messageText(145, Language::french)));
    QCOMPARE(desktop.session().typing.length, size_t{3});
    QCOMPARE(desktop.session().typing.state, TypingState::waiting);
}

// The program ends in the middle of a typing: it stops, the dialog goes with the window, and the
// options keep the text file's name.
void KeyboardSimulationDialogTest::closingTheProgramWhileTyping() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    Machine& machine = desktop.machine();
    const std::string path = desktop.folderPath + "long.txt";
    std::string text;
    for (int i = 0; i < 200; ++i) text += "m 5000 " + std::to_string(i % 10) + "\r\n";
    writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    KeyboardSimulationDialog& dialog = *openDialog(window);
    dialog.pathField()->setText(QString::fromStdString(path));
    clickButton(dialog, "file");
    runFrames(machine, 100);
    for (int i = 0; i < 5; ++i) window.tick();
    QCOMPARE(desktop.session().typing.state, TypingState::waiting);
    window.close();
    QCOMPARE(desktop.session().typing.state, TypingState::idle);
    QVERIFY(!desktop.session().typing.text);
    window.tick(); // a late tick does nothing
    QCOMPARE(desktop.session().typing.state, TypingState::idle);
    PersistedSettings saved;
    const std::vector<uint8_t> file = readBytes(desktop.folderPath + optionsFileName);
    QCOMPARE(parseOptions(file, saved), OptionsRead::taken);
    QCOMPARE(saved.typingPath, path);
    desktop.window.reset(); // the dialog is destroyed with the window
}

QTEST_MAIN(KeyboardSimulationDialogTest)
#include "keyboard_simulation_dialog_test.moc"
