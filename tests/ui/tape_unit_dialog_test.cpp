// The tape unit dialog wired to the window and the deck, its picture, and a save from the monitor
// landing in the .k7 file once its write box is ticked.
#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <filesystem>

#include "chips/tape.h"
#include "desktop/main_window.h"
#include "desktop/tape_recorder_picture.h"
#include "desktop/tape_unit_dialog.h"
#include "formats/wav_file.h"
#include "frontend/messages.h"
#include "machine/machine.h"
#include "machine/screen_text.h"
#include "machine/typing.h"

#include "desktop_fixture.h"

using namespace korvex;
using namespace korvex::uitest;

namespace {

TapeUnitDialog* openDialog(MainWindow& window) {
    window.commandAction(command::tapeUnit)->trigger();
    return window.tapeUnit();
}

bool screenShows(Machine& machine, const std::string& text) {
    for (const std::string& line : screenText(machine.renderer, machine.ef9345))
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// Types through the keyboard routine, as the keyboard simulation does.
void typeText(Machine& machine, TypingText& typing, const std::string& text) {
    loadClipboardText(typing, text);
    for (int step = 0; step < 2000 && typingStep(machine, typing) != TypingStepResult::idle; ++step) {
    }
}

// Mean difference per channel between two pictures of the same size.
double meanDifference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

} // namespace

class TapeUnitDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void oneDialogAtATime();
    void windButtonsOnAThousandByteTape();
    void aRecordingCountsSeconds();
    void boxesFollowAndSetTheDeck();
    void loadAndUnloadFromTheDialog();
    void monitorSaveLandsInTheTapeFile();
    void pictureScalesCleanly();
    void controlsSitOnTheirPartsOfThePicture();
};

void TapeUnitDialogTest::oneDialogAtATime() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    QVERIFY(window.commandAction(command::tapeUnit)->isEnabled());
    TapeUnitDialog* dialog = openDialog(window);
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->windowTitle(), qtext(messageText(140, Language::english)));
    QCOMPARE(openDialog(window), dialog);
    QCOMPARE(window.findChildren<TapeUnitDialog*>().size(), qsizetype{1});
    // A language chosen in the settings reaches the open dialog.
    desktop.session().options.language = Language::french;
    window.applyLanguage();
    QCOMPARE(dialog->windowTitle(), qtext(messageText(140, Language::french)));
    QCOMPARE(dialog->fileNameText(), qtext(messageText(21, Language::french)));
    QCOMPARE(dialog->button(QStringLiteral("load"))->text(), qtext(messageText(142, Language::french)));
    dialog->close();
    QTRY_VERIFY(!window.tapeUnit());
    QVERIFY(openDialog(window) != nullptr);
}

void TapeUnitDialogTest::windButtonsOnAThousandByteTape() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    Machine& machine = desktop.machine();
    const std::string path = desktop.folderPath + "thousand.k7";
    writeBytes(path, std::vector<uint8_t>(1000, 0x55));
    window.openFile(path);
    TapeUnitDialog& dialog = *openDialog(window);
    QCOMPARE(dialog.counterText(), QStringLiteral("0000"));
    QCOMPARE(dialog.fileNameText(), QStringLiteral("thousand.k7"));
    machine.tape.position = 800;
    clickButton(dialog, "forward");
    QCOMPARE(machine.tape.position, 1000);
    QCOMPARE(dialog.counterText(), QStringLiteral("0001"));
    QCOMPARE(window.statusText(1), QStringLiteral("0001/0001 (R) thousand.k7"));
    clickButton(dialog, "back");
    QCOMPARE(machine.tape.position, 488);
    QCOMPARE(dialog.counterText(), QStringLiteral("0000"));
    clickButton(dialog, "toEnd");
    QCOMPARE(machine.tape.position, 1000);
    clickButton(dialog, "toStart");
    QCOMPARE(machine.tape.position, 0);
}

void TapeUnitDialogTest::aRecordingCountsSeconds() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    Machine& machine = desktop.machine();
    const std::string path = desktop.folderPath + "rec.wav";
    QVERIFY(writeWavFile(path, std::vector<uint8_t>(28000, signalLow), 8000, 8)); // 3.5 s
    window.openFile(path);
    TapeUnitDialog& dialog = *openDialog(window);
    QCOMPARE(dialog.counterText(), QStringLiteral("0000"));
    QCOMPARE(window.statusText(1), QStringLiteral("0000/0003 s (R) rec.wav"));
    clickButton(dialog, "forward"); // a second
    QCOMPARE(machine.tape.position, 8000);
    QCOMPARE(dialog.counterText(), QStringLiteral("0001"));
    QCOMPARE(window.statusText(1), QStringLiteral("0001/0003 s (R) rec.wav"));
    clickButton(dialog, "toEnd");
    clickButton(dialog, "back");
    QCOMPARE(machine.tape.position, 20000);
    QCOMPARE(dialog.counterText(), QStringLiteral("0002"));
}

void TapeUnitDialogTest::boxesFollowAndSetTheDeck() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    Machine& machine = desktop.machine();
    const std::string path = desktop.folderPath + "game.k7";
    writeBytes(path, std::vector<uint8_t>(4096, 0));
    window.openFile(path);
    TapeUnitDialog& dialog = *openDialog(window);
    QVERIFY(!dialog.writeBox()->isChecked());
    QCOMPARE(window.statusText(1), QStringLiteral("0000/0008 (R) game.k7"));
    // Ticking the write box allows writing: (R) becomes (W).
    QTest::mouseClick(dialog.writeBox(), Qt::LeftButton, {}, dialog.writeBox()->rect().center());
    QVERIFY(!machine.tape.writeProtected);
    QCOMPARE(window.statusText(1), QStringLiteral("0000/0008 (W) game.k7"));
    QTest::mouseClick(dialog.actualSpeedBox(), Qt::LeftButton, {},
                      QPoint(6, dialog.actualSpeedBox()->height() / 2));
    QVERIFY(machine.tape.actualSpeed);
    // Changes made elsewhere (the settings dialog) show in the boxes.
    machine.tape.writeProtected = true;
    machine.tape.actualSpeed = false;
    window.refreshStatusBar();
    QVERIFY(!dialog.writeBox()->isChecked());
    QVERIFY(!dialog.actualSpeedBox()->isChecked());
}

void TapeUnitDialogTest::loadAndUnloadFromTheDialog() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    Machine& machine = desktop.machine();
    TapeUnitDialog& dialog = *openDialog(window);
    QCOMPARE(dialog.fileNameText(), qtext(messageText(21, Language::english)));

    // A tape with one file header at offset 1000: listed as block 0002.
    std::vector<uint8_t> bytes(1200, 0);
    std::fill_n(bytes.begin() + 1000, 10, 0xD3);
    bytes[1010] = 0x20;
    bytes[1011] = 'G';
    bytes[1012] = 'A';
    bytes[1032] = bytes[1041] = 0xD6;
    const std::string path = desktop.folderPath + "listed.k7";
    writeBytes(path, bytes);
    window.fileChooser = [&](FileKind kind) { return kind == FileKind::tape ? path : std::string(); };
    clickButton(dialog, "load");
    QVERIFY(machine.tape.loaded);
    QCOMPARE(dialog.fileNameText(), QStringLiteral("listed.k7"));
    QCOMPARE(dialog.directoryLines(), QStringList{QStringLiteral("0002 : GA\t20")});
    QCOMPARE(window.statusText(1), QStringLiteral("0000/0002 (R) listed.k7"));

    // Ejected from the menu: the dialog follows.
    machine.tape.writeProtected = false;
    window.runCommand(command::unloadTape);
    QCOMPARE(dialog.fileNameText(), qtext(messageText(21, Language::english)));
    QCOMPARE(dialog.counterText(), QStringLiteral("0000"));
    QVERIFY(dialog.directoryLines().isEmpty());
    QVERIFY(!dialog.writeBox()->isChecked());
    QVERIFY(!dialog.actualSpeedBox()->isChecked());

    // Mounted from the menu, then loading from the dialog or the menu with the chooser
    // cancelled: the tape stays, and the dialog with it.
    window.openFile(path);
    QCOMPARE(dialog.fileNameText(), QStringLiteral("listed.k7"));
    window.fileChooser = [](FileKind) { return std::string(); };
    clickButton(dialog, "load");
    QVERIFY(machine.tape.loaded);
    QCOMPARE(machine.tape.path, path);
    QCOMPARE(dialog.fileNameText(), QStringLiteral("listed.k7"));
    QCOMPARE(dialog.directoryLines(), QStringList{QStringLiteral("0002 : GA\t20")});
    window.runCommand(command::loadTape);
    QVERIFY(machine.tape.loaded);
    QCOMPARE(window.statusText(1), QStringLiteral("0000/0002 (R) listed.k7"));

    clickButton(dialog, "unload");
    QVERIFY(!machine.tape.loaded);
    QCOMPARE(dialog.fileNameText(), qtext(messageText(21, Language::english)));
}

// The monitor's S command with the write box ticked: the save moves the dialog's counter as it
// goes, is in the file as soon as the motor stops, and the directory shows it at once.
void TapeUnitDialogTest::monitorSaveLandsInTheTapeFile() {
    Desktop desktop;
    MainWindow& window = *desktop.window;
    Machine& machine = desktop.machine();
    machine.tape.audibleOutput = false; // each byte at once, without playing it out
    const std::string path = desktop.folderPath + "saved.k7";
    window.fileChooser = [&](FileKind kind) { return kind == FileKind::tape ? path : std::string(); };
    TapeUnitDialog& dialog = *openDialog(window);
    clickButton(dialog, "load"); // a new name: an empty tape
    QVERIFY(machine.tape.loaded);
    QCOMPARE(machine.tape.length, 0);
    QTest::mouseClick(dialog.writeBox(), Qt::LeftButton, {}, dialog.writeBox()->rect().center());
    QVERIFY(!machine.tape.writeProtected);

    runFrames(machine, 100);
    for (uint16_t i = 0; i < 0x400; ++i)
        machine.writeMemory(static_cast<uint16_t>(0x5000 + i), static_cast<uint8_t>(i * 3));
    typeText(machine, desktop.session().typing, "s demo 5000 400\r");
    for (int frame = 0; frame < 500 && !screenShows(machine, "Saved demo"); ++frame) runFrames(machine, 1);
    QVERIFY(screenShows(machine, "Saved demo"));
    QVERIFY(desktop.warnings.empty());
    QVERIFY(machine.tape.length > 0x400);
    QCOMPARE(dialog.counterText(), QStringLiteral("0002")); // refreshed by the deck at 512 and 1024
    QCOMPARE(window.statusText(1).left(14), QStringLiteral("0002/0002 (W) "));
    QCOMPARE(dialog.directoryLines(), QStringList{QStringLiteral("0000 : demo\t4d")});
    QVERIFY(!machine.tape.modified);

    const auto length = static_cast<size_t>(machine.tape.length);
    const std::vector<uint8_t> file = readBytes(path); // on disk with the tape still in the deck
    QCOMPARE(file.size(), length);
    const std::vector<std::string> listing = scanTapeDirectory(file);
    QCOMPARE(listing.size(), size_t{1});
    QCOMPARE(qtext(listing[0]), QStringLiteral("0000 : demo\t4d"));
    // The data follows the 42-byte header.
    for (size_t i = 0; i < 0x400; ++i) QCOMPARE(file[42 + i], static_cast<uint8_t>(i * 3));
}

void TapeUnitDialogTest::pictureScalesCleanly() {
    const auto render = [](int scale) {
        QImage image(300 * scale, 440 * scale, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        paintTapeRecorder(painter, QRectF(0, 0, image.width(), image.height()));
        return image;
    };
    const QImage single = render(1);
    const QImage twice = render(2);
    // The picture at 200 %, brought back to 100 %, is the same picture: no pixel art stretched.
    const QImage reduced = twice.scaled(single.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QVERIFY2(meanDifference(single, reduced) < 6.0,
             qPrintable(QString::number(meanDifference(single, reduced))));
    // Not blank, and the record key is red while the others are not.
    const QPointF record = recorderKeyRect(RecorderKey::record).center();
    const QPointF play = recorderKeyRect(RecorderKey::play).center();
    const QRgb red = twice.pixel(int(record.x() * 2), int(record.y() * 2 - 8));
    const QRgb grey = twice.pixel(int(play.x() * 2), int(play.y() * 2 - 8));
    QVERIFY(qRed(red) > qGreen(red) + 60);
    QVERIFY(std::abs(qRed(grey) - qGreen(grey)) < 20);
    QVERIFY(single.pixel(150, 60) != single.pixel(150, 120)); // grille and counter panel differ
}

void TapeUnitDialogTest::controlsSitOnTheirPartsOfThePicture() {
    Desktop desktop;
    TapeUnitDialog& dialog = *openDialog(*desktop.window);
    const QSizeF scale(dialog.width() / tapeRecorderGrid.width(),
                       dialog.height() / tapeRecorderGrid.height());
    const auto onPicture = [&](RecorderKey key) {
        const QRectF r = recorderKeyRect(key);
        return QRectF(r.x() * scale.width(), r.y() * scale.height(), r.width() * scale.width(),
                      r.height() * scale.height());
    };
    QVERIFY(onPicture(RecorderKey::record).contains(QRectF(dialog.writeBox()->geometry()).center()));
    // The write box's label, visible above it and in the language.
    QVERIFY(dialog.writeBoxLabel()->isVisible());
    QCOMPARE(dialog.writeBoxLabel()->text(), QStringLiteral("Write"));
    QVERIFY(dialog.writeBoxLabel()->geometry().bottom() <= dialog.writeBox()->geometry().top());
    QVERIFY(dialog.writeBoxLabel()->width() >= dialog.writeBoxLabel()->sizeHint().width());
    QVERIFY(onPicture(RecorderKey::rewind)
                .contains(QRectF(dialog.button(QStringLiteral("back"))->geometry()).center()));
    QVERIFY(onPicture(RecorderKey::fastForward)
                .contains(QRectF(dialog.button(QStringLiteral("forward"))->geometry()).center()));
    // 200 x 271 dialog units.
    QVERIFY(std::abs(dialog.width() / 200.0 / (dialog.height() / 271.0) - 1.5 / 1.625) < 0.35);
}

QTEST_MAIN(TapeUnitDialogTest)
#include "tape_unit_dialog_test.moc"
