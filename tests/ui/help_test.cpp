// The help window and the About box.
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QtTest>

#include "desktop/help_dialogs.h"
#include "frontend/firmware_texts.h"
#include "frontend/help.h"
#include "frontend/messages.h"
#include "frontend/version.h"

namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

class HelpDialogsTest : public QObject {
    Q_OBJECT
  private slots:
    void helpShowsEveryLineOfTheLanguage() {
        for (korvex::Language language : {korvex::Language::french, korvex::Language::english}) {
            korvex::HelpDialog help(language);
            const std::vector<std::string> lines = korvex::helpLines(korvex::helpText(language));
            QCOMPARE(help.windowTitle(), fromUtf8(korvex::messageText(8, language)));
            QCOMPARE(help.lines()->count(), static_cast<int>(lines.size()));
            for (int i = 0; i < help.lines()->count(); ++i)
                QCOMPARE(help.lines()->item(i)->text(), fromUtf8(lines[static_cast<size_t>(i)]));
        }
    }

    // Both help texts open wide enough for their longest line: no sideways scrolling at first.
    void helpOpensWideEnoughForItsLines() {
        for (const korvex::Language language : {korvex::Language::english, korvex::Language::french}) {
            korvex::HelpDialog help(language);
            help.show();
            QVERIFY(QTest::qWaitForWindowExposed(&help));
            int widest = 0;
            const QFontMetrics metrics(help.lines()->font());
            for (int i = 0; i < help.lines()->count(); ++i)
                widest = std::max(widest, metrics.horizontalAdvance(help.lines()->item(i)->text()));
            QVERIFY2(help.lines()->viewport()->width() >= widest,
                     qPrintable(QString("%1 < %2").arg(help.lines()->viewport()->width()).arg(widest)));
        }
    }

    void listFillsTheWindowWhenResized() {
        korvex::HelpDialog help(korvex::Language::english);
        help.show();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        for (QSize size : {QSize(300, 200), QSize(900, 700)}) {
            help.resize(size);
            help.layout()->activate();
            QCOMPARE(help.lines()->geometry(), help.rect());
        }
    }

    void oneHelpWindowAndTheLanguageOfItsOpening() {
        QPointer<korvex::HelpDialog> window;
        korvex::HelpDialog* first = korvex::openHelp(window, korvex::Language::french, nullptr);
        QCOMPARE(korvex::openHelp(window, korvex::Language::english, nullptr), first);
        QCOMPARE(first->windowTitle(), QStringLiteral(" KORVEX - Aide")); // the open window keeps its text
        first->close();
        QTRY_VERIFY(window.isNull()); // deleted on close, which forgets it
        korvex::HelpDialog* second = korvex::openHelp(window, korvex::Language::english, nullptr);
        QCOMPARE(second->windowTitle(), QStringLiteral(" KORVEX - Help"));
        second->close();
        QTRY_VERIFY(window.isNull());
    }

    void aboutShowsVersionPlatformsAndLicence() {
        korvex::AboutDialog about(korvex::Language::english);
        QCOMPARE(about.windowTitle(), QStringLiteral(" About KORVEX"));
        QStringList labels;
        for (const QLabel* label : about.findChildren<QLabel*>()) labels << label->text();
        QVERIFY(labels.contains("KORVEX - Version " + fromUtf8(korvex::versionString())));
        QVERIFY(labels.contains(fromUtf8(korvex::messageText(3, korvex::Language::english))));
        const auto* licence = about.findChild<QPlainTextEdit*>("licence");
        QVERIFY(licence);
        QVERIFY(licence->isReadOnly());
        QVERIFY(licence->toPlainText().endsWith(fromUtf8(korvex::licenceText())));
        bool licenceBox = false;
        for (const QGroupBox* box : about.findChildren<QGroupBox*>()) licenceBox |= box->title() == "License";
        QVERIFY(licenceBox);

        korvex::AboutDialog french(korvex::Language::french);
        QCOMPARE(french.windowTitle(), QStringLiteral(" A propos de KORVEX"));
        QVERIFY(!french.findChild<QLabel*>("firmware")); // not known yet at the first start
    }

    void aboutNamesTheFirmwareThatRuns() {
        korvex::FirmwareImages firmware;
        firmware.origins[1] = {korvex::FirmwareStatus::badDump, "/roms/vg5k11.bin", "", ""};
        const std::string text = korvex::firmwareOriginText(firmware, korvex::Language::english);
        korvex::AboutDialog about(korvex::Language::english, nullptr, text);
        const auto* label = about.findChild<QLabel*>("firmware");
        QVERIFY(label);
        QVERIFY(label->text().contains("BASIC 1.1: /roms/vg5k11.bin (known bad dump)"));
    }
};

QTEST_MAIN(HelpDialogsTest)
#include "help_test.moc"
