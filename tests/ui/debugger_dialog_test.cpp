// The debugger dialog wired to the window: F9 opens it and pauses, closing puts the pause back,
// the buttons drive the machine and refresh the views, the fields are kept, the copy reaches the
// clipboard. The decisions themselves are tested in tests/core/debugger_test.cpp.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include "desktop/debugger_dialog.h"
#include "desktop/main_window.h"
#include "desktop/screen_view.h"
#include "frontend/messages.h"
#include "machine/debugger.h"
#include "machine/machine.h"

#include "desktop_fixture.h"

using namespace korvex;
using namespace korvex::uitest;

namespace {

constexpr quint32 xkbF9 = 75, xkbPause = 127;

DebuggerDialog* openWithF9(Desktop& desktop) {
    desktop.press(Qt::Key_F9, xkbF9);
    return desktop.window->debuggerDialog();
}

// Closed as the close box and Escape close it; the deferred deletion is carried out.
void closeDialog(DebuggerDialog* dialog) {
    dialog->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void patch(Machine& machine, uint16_t address, std::vector<uint8_t> bytes) {
    patchMemory(machine, address, bytes);
}

} // namespace

class DebuggerDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void f9OpensItPausedAndClosingRestoresThePause();
    void stepRefreshesRegistersListsAndPicture();
    void runStopsAtTheBreakpointOrOnStop();
    void patchPanelAndFieldsKeptForTheNextOpening();
    void copyAfterConfirmation();
    void frenchTexts();
    void smallWindowKeepsEveryLineReachable();
    void resetElsewhereShownOnComingBack();
};

void DebuggerDialogTest::f9OpensItPausedAndClosingRestoresThePause() {
    Desktop desktop;
    Machine& machine = desktop.machine();
    QVERIFY(desktop.window->commandAction(command::debugger)->isEnabled());
    QVERIFY(!desktop.session().paused);

    DebuggerDialog* dialog = openWithF9(desktop);
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->windowTitle(), qtext(messageText(90, Language::english)));
    QVERIFY(desktop.session().paused);
    QVERIFY(desktop.window->commandAction(command::pause)->isChecked());

    // Neither the Pause key nor the menu command nor an emulated key changes the pause.
    desktop.press(Qt::Key_Pause, xkbPause);
    QVERIFY(desktop.session().paused);
    desktop.window->runCommand(command::pause);
    QVERIFY(desktop.session().paused);
    QVERIFY(desktop.window->commandAction(command::pause)->isChecked());
    desktop.press(Qt::Key_Q, 24 + 14);
    QVERIFY(desktop.session().paused);
    // Asked for again, the same dialog.
    desktop.window->runCommand(command::debugger);
    QCOMPARE(desktop.window->debuggerDialog(), dialog);
    // The machine does not run behind it.
    const uint16_t pc = machine.cpu.pc;
    for (int i = 0; i < 20; ++i) desktop.window->tick();
    QCOMPARE(machine.cpu.pc, pc);

    closeDialog(dialog);
    QVERIFY(!desktop.window->debuggerDialog());
    QVERIFY(!desktop.session().paused);

    // Opened while paused, it leaves the machine paused.
    desktop.press(Qt::Key_Pause, xkbPause);
    QVERIFY(desktop.session().paused);
    dialog = openWithF9(desktop);
    closeDialog(dialog);
    QVERIFY(desktop.session().paused);
}

void DebuggerDialogTest::stepRefreshesRegistersListsAndPicture() {
    Desktop desktop;
    Machine& machine = desktop.machine();
    patch(machine, 0x4000, {0x3E, 0x42, 0xCD, 0x00, 0x50}); // LD A,42h; CALL 5000h
    patch(machine, 0x5000, {0xC9});                         // RET
    machine.cpu.pc = 0x4000;
    machine.cpu.sp = 0x7000;
    DebuggerDialog* dialog = openWithF9(desktop);
    QCOMPARE(dialog->cpuField(0)->text(), QStringLiteral("4000"));
    QVERIFY(dialog->cpuField(0)->isReadOnly());
    QCOMPARE(dialog->pcList()->count(), 20);
    // Shown with its tabs at every eighth column; the line itself kept for the copy.
    QCOMPARE(dialog->pcList()->item(0)->text(), QStringLiteral("4000  3E42      LD      A,42H"));
    QCOMPARE(dialog->pcList()->item(0)->data(Qt::UserRole).toString(),
             QStringLiteral("4000  3E42     \tLD     \tA,42H"));

    const int frames = desktop.window->screenView()->framesShown();
    QTest::mouseClick(dialog->stepButton(), Qt::LeftButton);
    QCOMPARE(machine.cpu.pc, uint16_t{0x4002});
    QCOMPARE(dialog->cpuField(0)->text(), QStringLiteral("4002"));
    QCOMPARE(dialog->cpuField(5)->text().left(2), QStringLiteral("42"));
    QCOMPARE(dialog->cycleField(0)->text(), QString::number(machine.clock.frameCycles));
    QCOMPARE(dialog->pcList()->item(0)->data(Qt::UserRole).toString(),
             QStringLiteral("4002  CD0050   \tCALL   \t5000H"));
    QVERIFY(desktop.window->screenView()->framesShown() > frames);

    // Over the CALL: a run that stops after the subroutine.
    QTest::mouseClick(dialog->stepOverButton(), Qt::LeftButton);
    QVERIFY(dialog->running());
    dialog->runStep();
    QVERIFY(!dialog->running());
    QCOMPARE(machine.cpu.pc, uint16_t{0x4005});
    QCOMPARE(dialog->cpuField(0)->text(), QStringLiteral("4005"));
    QVERIFY(dialog->pcList()->item(0)->text().startsWith(QStringLiteral("4005")));
    closeDialog(dialog);
}

void DebuggerDialogTest::runStopsAtTheBreakpointOrOnStop() {
    Desktop desktop;
    Machine& machine = desktop.machine();
    patch(machine, 0x4000, {0x00, 0x00, 0x18, 0xFC}); // NOP; NOP; JR -04h
    machine.cpu.pc = 0x4000;
    DebuggerDialog* dialog = openWithF9(desktop);
    dialog->breakpointField()->setText(QStringLiteral("4002"));
    QTest::mouseClick(dialog->runButton(), Qt::LeftButton);
    QVERIFY(dialog->running());
    QCOMPARE(desktop.session().debugger.shownBreakpoint, 0x4002);
    dialog->runStep();
    QVERIFY(!dialog->running());
    QCOMPARE(dialog->cpuField(0)->text(), QStringLiteral("4002"));

    // Disabled: it runs until Stop, through the timer.
    dialog->disabledBox()->setChecked(true);
    QTest::mouseClick(dialog->runButton(), Qt::LeftButton);
    QVERIFY(dialog->running());
    const int32_t before = machine.clock.frameCycles;
    QTRY_VERIFY(machine.clock.frameCycles != before);
    dialog->runStep();
    QVERIFY(dialog->running());
    QTest::mouseClick(dialog->stopButton(), Qt::LeftButton);
    QVERIFY(!dialog->running());
    const uint16_t pc = machine.cpu.pc;
    QTest::qWait(250);
    QCOMPARE(machine.cpu.pc, pc);
    QVERIFY(dialog->pcList()->item(0)->text().startsWith(dialog->cpuField(0)->text().toUpper()));

    // Enter in the breakpoint field runs too.
    dialog->disabledBox()->setChecked(false);
    dialog->breakpointField()->setText(QStringLiteral("4001"));
    QTest::keyClick(dialog->breakpointField(), Qt::Key_Return);
    QVERIFY(dialog->running());
    closeDialog(dialog);
    QVERIFY(!desktop.session().debuggerState.running);
}

void DebuggerDialogTest::patchPanelAndFieldsKeptForTheNextOpening() {
    Desktop desktop;
    Machine& machine = desktop.machine();
    DebuggerDialog* dialog = openWithF9(desktop);
    QCOMPARE(dialog->loadAddressField()->text(), QStringLiteral("4000"));
    QCOMPARE(dialog->fillByteField()->text(), QStringLiteral("ff"));
    QCOMPARE(dialog->videoRamList()->count(), 1024);

    // Modify writes into the ROM image and moves on to the next byte.
    dialog->dumpAddressField()->setText(QStringLiteral("1000"));
    dialog->valueField()->setText(QStringLiteral("a5"));
    QTest::mouseClick(dialog->modifyButton(), Qt::LeftButton);
    QCOMPARE(machine.rom.image->at(0x1000), uint8_t{0xA5});
    QCOMPARE(dialog->dumpAddressField()->text(), QStringLiteral("1001"));
    QCOMPARE(dialog->valueField()->text(), QString::asprintf("%02x", machine.readMemory(0x1001)));
    QVERIFY(dialog->dumpList()->item(0)->data(Qt::UserRole).toString().startsWith(QStringLiteral("1001\t")));

    // A binary file from the chooser, at the load address.
    const std::string binary = desktop.folderPath + "code.bin";
    writeBytes(binary, {0x11, 0x22, 0x33});
    desktop.window->fileChooser = [&](FileKind kind) {
        return kind == FileKind::binary ? binary : std::string();
    };
    dialog->loadAddressField()->setText(QStringLiteral("5000"));
    QTest::mouseClick(dialog->loadButton(), Qt::LeftButton);
    QCOMPARE(machine.readMemory(0x5002), uint8_t{0x33});
    // The 4 KB fill.
    dialog->loadAddressField()->setText(QStringLiteral("6000"));
    dialog->fillByteField()->setText(QStringLiteral("aa"));
    QTest::mouseClick(dialog->fillButton(), Qt::LeftButton);
    QCOMPARE(machine.readMemory(0x6FFF), uint8_t{0xAA});

    // Typed into the fields before closing, they come back at the next opening.
    dialog->dumpAddressField()->setText(QStringLiteral("f800"));
    dialog->loadAddressField()->setText(QStringLiteral("zz"));
    dialog->fillByteField()->setText(QStringLiteral("12"));
    closeDialog(dialog);
    dialog = openWithF9(desktop);
    QCOMPARE(dialog->dumpAddressField()->text(), QStringLiteral("f800"));
    QCOMPARE(dialog->loadAddressField()->text(), QStringLiteral("0000")); // not a number
    QCOMPARE(dialog->fillByteField()->text(), QStringLiteral("12"));
    QVERIFY(
        dialog->dumpList()->item(dialog->dumpList()->count() - 1)->text().startsWith(QStringLiteral("fff0")));

    // And across a restart: the main window closes with the dialog open.
    dialog->dumpAddressField()->setText(QStringLiteral("1234"));
    desktop.window->close();
    QVERIFY(!desktop.session().debuggerOpen);
    QuietHost host;
    Machine restarted(host);
    Session restartedSession;
    QCOMPARE(loadOptions(restarted, restartedSession, desktop.folderPath + optionsFileName),
             OptionsRead::taken);
    QCOMPARE(restartedSession.debugger.dumpAddress, 0x1234);
    QCOMPARE(restartedSession.debugger.fillByte, 0x12);
}

void DebuggerDialogTest::copyAfterConfirmation() {
    Desktop desktop;
    Machine& machine = desktop.machine();
    for (int p = 0; p < 16; ++p)
        machine.ioPorts[static_cast<size_t>(0xC0 + p)] = static_cast<uint8_t>(0x41 + p);
    DebuggerDialog* dialog = openWithF9(desktop);
    QListWidget* ports = dialog->portList();
    QCOMPARE(ports->count(), 3);
    QApplication::clipboard()->setText(QStringLiteral("before"));

    ports->selectAll();
    desktop.confirmAnswer = false;
    dialog->copySelection(ports);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    QCOMPARE(desktop.confirms.size(), size_t{1});
    QCOMPARE(qtext(desktop.confirms[0].text), qtext(messageText(25, Language::english)));
    QCOMPARE(qtext(desktop.confirms[0].caption), qtext(messageText(12, Language::english)));
    QVERIFY(desktop.session().paused); // still held by the debugger

    desktop.confirmAnswer = true;
    emit ports->itemDoubleClicked(ports->item(1));
    const QString copied = QApplication::clipboard()->text();
    const QStringList lines = copied.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 4); // three lines, each ended by CR LF
    QVERIFY(lines[0].startsWith(QStringLiteral("0080 ff ff")));
    QVERIFY(lines[1].startsWith(QStringLiteral("00a0 ")));
    QCOMPARE(lines[2],
             QStringLiteral("00c0 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50  ABCDEFGHIJKLMNOP"));
    QCOMPARE(lines[3], QString());
    QVERIFY(!copied.contains(QLatin1Char('\t')));
    closeDialog(dialog);
}

void DebuggerDialogTest::frenchTexts() {
    Desktop desktop(Language::french);
    DebuggerDialog* dialog = openWithF9(desktop);
    QCOMPARE(dialog->windowTitle(), qtext(messageText(90, Language::french)));
    QCOMPARE(dialog->stepButton()->text(), qtext(messageText(102, Language::french)));
    QCOMPARE(dialog->disabledBox()->text(), qtext(messageText(100, Language::french)));
    bool cycles = false;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        cycles = cycles || label->text() == qtext(messageText(message::debuggerIrqCycle, Language::french));
    QVERIFY(cycles);
    closeDialog(dialog);
}

void DebuggerDialogTest::smallWindowKeepsEveryLineReachable() {
    Desktop desktop;
    Machine& machine = desktop.machine();
    // A short first line, then a long one: the rows all take the first row's size.
    patch(machine, 0x4000, {0x00, 0xDD, 0x36, 0x05, 0x12});
    desktop.session().debugger.dumpAddress = 0x4000;
    DebuggerDialog* dialog = openWithF9(desktop);
    auto* scroll = dialog->findChild<QScrollArea*>();
    const QSize wanted = scroll->widget()->sizeHint();

    // Lower than it asks for: the lists give up rows, the dialog does not scroll.
    dialog->resize(wanted.width(), wanted.height() * 3 / 4);
    QCoreApplication::processEvents();
    QVERIFY(!scroll->verticalScrollBar()->isVisible());

    // Narrower: the lists scroll sideways as far as their longest line.
    dialog->resize(wanted.width() * 3 / 4, wanted.height());
    QCoreApplication::processEvents();
    QListWidget* list = dialog->disassemblyList();
    const QString longest = list->item(1)->text();
    QVERIFY(longest.contains(QStringLiteral("(IX+05H),12H")));
    const int needed = list->fontMetrics().horizontalAdvance(longest);
    QVERIFY(list->viewport()->width() < needed);
    QTRY_VERIFY(list->horizontalScrollBar()->maximum() + list->viewport()->width() >= needed);
    closeDialog(dialog);
}

void DebuggerDialogTest::resetElsewhereShownOnComingBack() {
    Desktop desktop;
    Machine& machine = desktop.machine();
    machine.cpu.pc = 0x4000;
    DebuggerDialog* dialog = openWithF9(desktop);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QCOMPARE(dialog->cpuField(0)->text(), QStringLiteral("4000"));
    // To the main window and back.
    auto leave = [&] {
        desktop.window->windowHandle()->requestActivate();
        QTRY_VERIFY(!dialog->isActiveWindow());
    };
    auto comeBack = [&] {
        dialog->windowHandle()->requestActivate();
        QTRY_VERIFY(dialog->isActiveWindow());
    };

    // Nothing changed meanwhile: the lines the user selected stay selected.
    dialog->pcList()->setCurrentRow(3);
    leave();
    comeBack();
    QCOMPARE(dialog->pcList()->currentRow(), 3);

    // A reset from the main window: shown on coming back.
    leave();
    desktop.window->runCommand(command::programReset);
    const QString pc = QString::asprintf("%04x", machine.cpu.pc);
    QVERIFY(pc != QStringLiteral("4000"));
    comeBack();
    QCOMPARE(dialog->cpuField(0)->text(), pc);
    QVERIFY(dialog->pcList()->item(0)->text().startsWith(pc.toUpper()));
    QVERIFY(desktop.session().paused);
    closeDialog(dialog);
}

QTEST_MAIN(DebuggerDialogTest)
#include "debugger_dialog_test.moc"
