// The settings dialog wired to the window: what it shows on opening, its buttons, Apply, OK and
// Cancel. The decisions themselves are tested in tests/messages/settings_rules_test.cpp.
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "desktop/main_window.h"
#include "desktop/preferences.h"
#include "desktop/screen_view.h"
#include "desktop/settings_dialog.h"
#include "frontend/messages.h"
#include "machine/machine.h"

#include "desktop_fixture.h"

using namespace korvex;
using namespace korvex::uitest;

namespace {

// The dialog's radio button or check box that reads `text`.
template <class Button> Button* buttonWithText(QDialog& dialog, const QString& text) {
    for (Button* button : dialog.findChildren<Button*>())
        if (button->text() == text) return button;
    return nullptr;
}

QRadioButton* radioNamed(QDialog& dialog, const QString& text) {
    return buttonWithText<QRadioButton>(dialog, text);
}

QCheckBox* boxNamed(QDialog& dialog, const QString& text) {
    return buttonWithText<QCheckBox>(dialog, text);
}

} // namespace

class SettingsDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void openingShowsTheSettingsAndTheDraggedZoom();
    void frequencyZoomAndVolumeButtons();
    void applyStoresLimitedValuesAndTheNewLanguage();
    void refusedRebootKeepsRamWhileTheLanguageApplies();
    void okAfterAConfirmedRebootRebuildsTheMachine();
    void defaultsThenCancelChangeNothing();
    void zeroZoomLeavesNoPictureArea();
    void menuCommandOpensItModal();
    void tableTimingAppliesAtOnceAndIsKeptInThePreferences();
};

void SettingsDialogTest::openingShowsTheSettingsAndTheDraggedZoom() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    Machine& machine = desktop.machine();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    desktop.session().options.frequencyKHz = 3579;
    desktop.session().options.volume = 2;
    machine.tape.writeProtected = false;
    // The user drags the window to a 500 x 400 picture area: 149 % x 148 %.
    window.resize(window.size() + QSize(500, 400) - window.screenView()->size());
    QTRY_COMPARE(window.screenView()->size(), QSize(500, 400));

    SettingsDialog dialog(window);
    QCOMPARE(dialog.windowTitle(), qtext(messageText(70, Language::english)));
    QVERIFY(radioNamed(dialog, qtext(messageText(73, Language::english)))->isChecked()); // English
    QVERIFY(radioNamed(dialog, QStringLiteral("Standard (16K)"))->isChecked());
    QVERIFY(radioNamed(dialog, QStringLiteral("Basic 1.1"))->isChecked());
    QVERIFY(boxNamed(dialog, qtext(messageText(76, Language::english)))->isChecked()); // write enabled
    QVERIFY(!boxNamed(dialog, QStringLiteral("VY5040 (SD Card)"))->isChecked());
    QCOMPARE(dialog.frequencyField()->text(), QStringLiteral("3579"));
    QCOMPARE(dialog.zoomWidthField()->text(), QStringLiteral("149"));
    QCOMPARE(dialog.zoomHeightField()->text(), QStringLiteral("148"));
    QCOMPARE(dialog.volumeBarField()->text(), QString(16, QLatin1Char('|')));

    // OK sizes the window from those values: the dragged size, to within a pixel.
    clickButton(dialog, "ok");
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(desktop.session().options.zoomWidth, 149);
    QCOMPARE(desktop.session().options.zoomHeight, 148);
    QTRY_VERIFY(std::abs(window.screenView()->width() - 500) <= 1);
    QVERIFY(std::abs(window.screenView()->height() - 400) <= 1);
}

void SettingsDialogTest::frequencyZoomAndVolumeButtons() {
    Desktop desktop;
    SettingsDialog dialog(*desktop.window);
    QLineEdit* frequency = dialog.frequencyField();
    frequency->setText(QStringLiteral("401"));
    clickButton(dialog, "frequency<", 2);
    QCOMPARE(frequency->text(), QStringLiteral("400"));
    clickButton(dialog, "frequency<<");
    QCOMPARE(frequency->text(), QStringLiteral("400"));
    clickButton(dialog, "frequency>>", 7); // 400 * 2^7 passes 40000
    QCOMPARE(frequency->text(), QStringLiteral("40000"));
    clickButton(dialog, "frequency>");
    QCOMPARE(frequency->text(), QStringLiteral("40000"));
    clickButton(dialog, "frequency100%");
    QCOMPARE(frequency->text(), QStringLiteral("4000"));
    // The field takes digits only.
    frequency->clear();
    QTest::keyClicks(frequency, QStringLiteral("12a-3"));
    QCOMPARE(frequency->text(), QStringLiteral("123"));

    clickButton(dialog, "zoom300");
    QCOMPARE(dialog.zoomWidthField()->text(), QStringLiteral("300"));
    QCOMPARE(dialog.zoomHeightField()->text(), QStringLiteral("300"));

    // From 0, nine presses of ">" give 72 bars; the tenth changes nothing.
    clickButton(dialog, "volume<", 6);
    QCOMPARE(dialog.volumeBarField()->text(), QString());
    for (int press = 1; press <= 10; ++press) {
        clickButton(dialog, "volume>");
        QCOMPARE(dialog.volumeBarField()->text().size(), qsizetype{8} * std::min(press, 9));
    }
    QCOMPARE(dialog.form().volume, 9);
    QVERIFY(!dialog.volumeBarField()->isEnabled());
    // Nothing took effect without Apply.
    QCOMPARE(desktop.session().options.volume, 4);
    QCOMPARE(desktop.session().options.frequencyKHz, 4000);
}

void SettingsDialogTest::applyStoresLimitedValuesAndTheNewLanguage() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    Machine& machine = desktop.machine();
    machine.writeMemory(0x5000, 0x5A);
    SettingsDialog dialog(window);
    dialog.show();
    dialog.frequencyField()->setText(QStringLiteral("50000"));
    radioNamed(dialog, qtext(messageText(72, Language::english)))->setChecked(true); // French
    boxNamed(dialog, qtext(messageText(76, Language::english)))->setChecked(true);
    clickButton(dialog, "apply");
    QVERIFY(dialog.isVisible()); // Apply leaves the dialog open
    QCOMPARE(desktop.session().options.frequencyKHz, 40000);
    QCOMPARE(dialog.frequencyField()->text(), QStringLiteral("50000")); // until reopened
    QCOMPARE(desktop.session().options.language, Language::french);
    QVERIFY(!machine.tape.writeProtected);
    QVERIFY(desktop.confirms.empty());          // no reboot for these
    QCOMPARE(machine.readMemory(0x5000), 0x5A); // nor a reset
    QVERIFY(window.statusText(0).endsWith(QStringLiteral("40000kHz")));
    // The dialog's texts, the title and the menus follow the new language.
    QCOMPARE(dialog.windowTitle(), qtext(messageText(70, Language::french)));
    QVERIFY(boxNamed(dialog, qtext(messageText(76, Language::french))));
    QVERIFY(boxNamed(dialog, QStringLiteral("VY5040 (carte SD)")));
    QCOMPARE(window.menuAt(0)->title(), qtext(messageText(48, Language::french)));
    QCOMPARE(dialog.button(QStringLiteral("apply"))->text(), qtext(messageText(86, Language::french)));
}

void SettingsDialogTest::refusedRebootKeepsRamWhileTheLanguageApplies() {
    Desktop desktop;
    Machine& machine = desktop.machine();
    machine.writeMemory(0x5000, 0x5A);
    desktop.confirmAnswer = false;
    SettingsDialog dialog(*desktop.window);
    radioNamed(dialog, QStringLiteral("16K + 32K"))->setChecked(true);
    radioNamed(dialog, qtext(messageText(72, Language::english)))->setChecked(true); // French
    clickButton(dialog, "apply");
    QCOMPARE(desktop.confirms.size(), size_t{1});
    // Asked in the language just chosen.
    QCOMPARE(qtext(desktop.confirms[0].text), qtext(messageText(15, Language::french)));
    QCOMPARE(desktop.session().options.ramSize, 0);
    QCOMPARE(machine.memory.ramTop, 0x7FFF);
    QCOMPARE(machine.readMemory(0x5000), 0x5A);
    QCOMPARE(desktop.session().options.language, Language::french);
    QVERIFY(!desktop.session().paused); // the pause held during the box is given back
    // The radio button still shows the refused choice.
    QVERIFY(radioNamed(dialog, QStringLiteral("16K + 32K"))->isChecked());
    QVERIFY(desktop.window->statusText(0).contains(QStringLiteral("16K")));
}

void SettingsDialogTest::okAfterAConfirmedRebootRebuildsTheMachine() {
    Desktop desktop;
    Machine& machine = desktop.machine();
    machine.writeMemory(0x5000, 0x5A);
    SettingsDialog dialog(*desktop.window);
    radioNamed(dialog, QStringLiteral("16K + 16K"))->setChecked(true);
    radioNamed(dialog, QStringLiteral("Basic 1.0"))->setChecked(true);
    clickButton(dialog, "ok");
    QCOMPARE(desktop.confirms.size(), size_t{1});
    QCOMPARE(desktop.session().options.ramSize, 1);
    QCOMPARE(desktop.session().options.romChoice, RomChoice::basic10);
    QCOMPARE(machine.memory.ramTop, 0xBFFF);
    QVERIFY(machine.readMemory(0x5000) != 0x5A);
    // No BASIC 1.0 image in the test folders: our monitor runs, and the status bar says so.
    QCOMPARE(desktop.window->statusText(0), QStringLiteral("KORVEX monitor  32K  4000kHz"));
}

void SettingsDialogTest::defaultsThenCancelChangeNothing() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    Machine& machine = desktop.machine();
    desktop.session().options.frequencyKHz = 8000;
    desktop.session().options.volume = 7;
    desktop.session().options.ramSize = 0;
    machine.tape.writeProtected = false;
    machine.tape.actualSpeed = true;
    const Options before = desktop.session().options;
    SettingsDialog dialog(window);
    clickButton(dialog, "defaults");
    // Only the controls changed.
    QVERIFY(radioNamed(dialog, qtext(messageText(72, Language::english)))->isChecked());
    QCOMPARE(dialog.frequencyField()->text(), QStringLiteral("4000"));
    QCOMPARE(dialog.zoomWidthField()->text(), QStringLiteral("200"));
    QCOMPARE(dialog.volumeBarField()->text(), QString(32, QLatin1Char('|')));
    QVERIFY(!boxNamed(dialog, qtext(messageText(76, Language::english)))->isChecked());
    QCOMPARE(desktop.session().options.frequencyKHz, 8000);
    clickButton(dialog, "cancel");
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(desktop.session().options.frequencyKHz, before.frequencyKHz);
    QCOMPARE(desktop.session().options.volume, before.volume);
    QCOMPARE(desktop.session().options.language, before.language);
    QCOMPARE(desktop.session().options.zoomWidth, before.zoomWidth);
    QVERIFY(!machine.tape.writeProtected);
    QVERIFY(machine.tape.actualSpeed);
    QCOMPARE(window.menuAt(0)->title(), qtext(messageText(48, Language::english)));
}

// Nothing rejects a zoom of 0: the window keeps its menu and status bar and shows no picture.
void SettingsDialogTest::zeroZoomLeavesNoPictureArea() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    SettingsDialog dialog(window);
    dialog.zoomWidthField()->setText(QStringLiteral("0"));
    dialog.zoomHeightField()->setText(QStringLiteral("0"));
    clickButton(dialog, "apply");
    QCOMPARE(desktop.session().options.zoomWidth, 0);
    QCOMPARE(desktop.session().options.zoomHeight, 0);
    QTRY_VERIFY(window.screenView()->height() <= 1);
    window.redrawScreen();
    window.screenView()->repaint();
    clickButton(dialog, "zoom100");
    clickButton(dialog, "ok");
    QTRY_COMPARE(window.screenView()->size(), QSize(336, 270));
}

void SettingsDialogTest::menuCommandOpensItModal() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    QVERIFY(window.commandAction(command::settings)->isEnabled());
    bool seen = false;
    QTimer::singleShot(0, &window, [&] {
        auto* dialog = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget());
        seen = dialog != nullptr;
        if (dialog) dialog->reject();
    });
    window.commandAction(command::settings)->trigger();
    QVERIFY(seen);
}

void SettingsDialogTest::tableTimingAppliesAtOnceAndIsKeptInThePreferences() {
    {
        Desktop desktop;
        Machine& machine = desktop.machine();
        QVERIFY(machine.m1Wait); // the real VG5000's timing on a first start
        machine.writeMemory(0x5000, 0x5A);
        SettingsDialog dialog(*desktop.window);
        QCheckBox* box = boxNamed(dialog, qtext(messageText(message::tableTiming, Language::english)));
        QVERIFY(box);
        QVERIFY(!box->isChecked());
        box->setChecked(true);
        clickButton(dialog, "apply");
        QVERIFY(!machine.m1Wait);
        QVERIFY(desktop.confirms.empty());          // no reboot
        QCOMPARE(machine.readMemory(0x5000), 0x5A); // nor a reset
        QVERIFY(loadPreferences(QString::fromStdString(desktop.folderPath + "preferences.ini")).tableTiming);
        clickButton(dialog, "defaults");
        QVERIFY(!box->isChecked());
    }
    // Read back at the next start; a file of before, which always said realTiming=false, leaves the
    // real timing on.
    for (const bool table : {true, false}) {
        Desktop desktop(Language::english, false, [table](PersistedSettings&, StartSettings& start) {
            const std::string text =
                table ? "[machine]\ntableTiming=true\n" : "[machine]\nrealTiming=false\n";
            QVERIFY(writeFileAtomic(start.preferencesFile,
                                    {reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
        });
        QCOMPARE(desktop.machine().m1Wait, !table);
    }
}

QTEST_MAIN(SettingsDialogTest)
#include "settings_dialog_test.moc"
