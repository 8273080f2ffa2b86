// The file chooser: each kind's dialog set-up, and a user choosing, cancelling, and answering
// the question asked before a missing file is created.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <vector>

#include "desktop/file_chooser.h"
#include "frontend/file_kinds.h"
#include "frontend/messages.h"

using korvex::FileKind;

namespace {

// The user's side: each step acts on the next modal dialog of its type, once the dialog the
// previous step acted on is no longer the active one (the dialogs run their own event loops, so
// the steps run from a timer).
class UserScript : public QObject {
  public:
    template <class T> UserScript& then(std::function<void(T*)> act) {
        steps.push_back([act](QWidget* widget) {
            auto* typed = qobject_cast<T*>(widget);
            if (!typed) return false;
            act(typed);
            return true;
        });
        return *this;
    }
    void start() {
        connect(&poll, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (next >= steps.size() || !modal || (previous && modal == previous.data())) return;
            if (steps[next](modal)) {
                previous = modal;
                ++next;
            }
        });
        poll.start(5);
    }
    bool finished() const { return next == steps.size(); }

  private:
    std::vector<std::function<bool(QWidget*)>> steps;
    size_t next = 0;
    QPointer<QWidget> previous;
    QTimer poll;
};

std::function<void(QFileDialog*)> choose(const QString& path) {
    return [path](QFileDialog* dialog) {
        // Typed into the name field: selectFile() alone is undone when the folder's listing
        // arrives first, and the dialog then offers the folder itself.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(path);
        static_cast<QDialog*>(dialog)->accept(); // as the Open button does
    };
}
std::function<void(QFileDialog*)> cancel() {
    return [](QFileDialog* dialog) { dialog->reject(); };
}
std::function<void(QMessageBox*)> answer(QMessageBox::StandardButton button, QString* seenText = nullptr) {
    return [button, seenText](QMessageBox* box) {
        if (seenText) *seenText = box->text();
        box->button(button)->click();
    };
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

} // namespace

class FileChooserTest : public QObject {
    Q_OBJECT
  private slots:
    void dialogIsPreparedForTheKind() {
        QFileDialog dialog;
        korvex::prepareFileDialog(dialog, FileKind::tape, korvex::Language::english, QString(), dir.path());
        QCOMPARE(dialog.nameFilters(),
                 QStringList({"All tapes (*.k7 *.wav *.K7 *.WAV)", "K7 Files (*.k7 *.K7)",
                              "WAV Files (*.wav *.WAV)", "All Files (*)"}));
        QCOMPARE(dialog.selectedNameFilter(), QStringLiteral("All tapes (*.k7 *.wav *.K7 *.WAV)"));
        QCOMPARE(dialog.defaultSuffix(), QStringLiteral("k7"));
        QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(dialog.fileMode(), QFileDialog::AnyFile);
        QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(QDir(dialog.directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
    }

    void screenshotShowsBitmapsAndPngsAndSuggestsTheProgramFolder() {
        QFileDialog dialog;
        const QString suggestion =
            QString::fromStdString(korvex::initialFileName(FileKind::screenshot, utf8(dir.path()) + "/", ""));
        korvex::prepareFileDialog(dialog, FileKind::screenshot, korvex::Language::english, suggestion,
                                  QDir::homePath());
        QCOMPARE(dialog.nameFilters(),
                 QStringList({"Bitmap Files (*.bmp *.BMP)", "PNG Files (*.png *.PNG)"}));
        QCOMPARE(QDir(dialog.directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
        QCOMPARE(QFileInfo(dialog.selectedFiles().value(0)).fileName(), QStringLiteral("korvex.bmp"));
    }

    void existingFileIsReturned() {
        const QString game = dir.filePath("game.k7");
        QFile file(game);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        UserScript user;
        user.then(choose(game)).start();
        QCOMPARE(korvex::chooseFile(nullptr, FileKind::tape, korvex::Language::english,
                                    utf8(dir.path()) + "/", ""),
                 utf8(game));
        QVERIFY(user.finished());
    }

    void cancelReturnsNothing() {
        UserScript user;
        user.then(cancel()).start();
        QCOMPARE(korvex::chooseFile(nullptr, FileKind::tape, korvex::Language::english,
                                    utf8(dir.path()) + "/", ""),
                 std::string());
    }

    void missingFileAsksBeforeCreating() {
        QString question;
        UserScript user;
        user.then(choose(dir.filePath("new"))) // no extension typed
            .then(answer(QMessageBox::Yes, &question))
            .start();
        QCOMPARE(korvex::chooseFile(nullptr, FileKind::tape, korvex::Language::english,
                                    utf8(dir.path()) + "/", ""),
                 utf8(dir.filePath("new.k7")));
        QVERIFY(question.contains("This file does not exist"));
        QVERIFY(!QFile::exists(dir.filePath("new.k7"))); // creating it is the caller's business
    }

    void refusingToCreateGoesBackToTheChooser() {
        UserScript user;
        user.then(choose(dir.filePath("other.vud"))).then(answer(QMessageBox::No)).then(cancel()).start();
        QCOMPARE(korvex::chooseFile(nullptr, FileKind::snapshot, korvex::Language::french,
                                    utf8(dir.path()) + "/", ""),
                 std::string());
        QVERIFY(user.finished()); // the chooser came back after the refusal
    }

  private:
    QTemporaryDir dir;
};

QTEST_MAIN(FileChooserTest)
#include "file_chooser_test.moc"
