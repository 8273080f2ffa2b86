// The key-mapping dialog's names on X11, read from the server's keymap for keys never pressed.
// Runs under Xvfb, whose keyboard has the US layout.
#include <QGuiApplication>
#include <QTest>

#include "ui/key_events.h"

using namespace korvex;

class X11KeyNamesCheck : public QObject {
    Q_OBJECT

  private slots:
    void characterKeysAreNamedWithoutAPress() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("not on X11");
        // PC codes by position: what the US layout prints on each.
        QCOMPARE(pcKeyName(0x010), QString("Q"));
        QCOMPARE(pcKeyName(0x011), QString("W"));
        QCOMPARE(pcKeyName(0x002), QString("1"));
        QCOMPARE(pcKeyName(0x01A), QString("["));
        QCOMPARE(pcKeyName(0x027), QString(";"));
        QCOMPARE(pcKeyName(0x01D), QKeySequence(Qt::Key_Control).toString(QKeySequence::NativeText));
        QVERIFY(pcKeyName(0x07F).isEmpty()); // no key has it
    }
};

QTEST_MAIN(X11KeyNamesCheck)
#include "x11_key_names_check.moc"
