#include "desktop/keyboard_simulation_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "desktop/dialog_helpers.h"
#include "desktop/main_window.h"
#include "formats/atomic_file.h"
#include "frontend/keyboard_simulation_rules.h"
#include "frontend/messages.h"
#include "machine/machine.h"
#include "machine/typing.h"

namespace korvex {

namespace {

// The clipboard's text, or nothing when the clipboard cannot be reached.
std::optional<std::string> clipboardText() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data) return std::nullopt;
    return data->hasText() ? toUtf8(data->text()) : std::string();
}

} // namespace

KeyboardSimulationDialog::KeyboardSimulationDialog(MainWindow& owner) : QDialog(&owner), shell(owner) {
    setModal(false);
    const Language language = shell.session().options.language;
    const auto text = [language](int n) { return toQString(messageText(n, language)); };
    setWindowTitle(text(message::simulationCaption));

    auto* fileGroup = new QGroupBox(text(message::simulationFileGroup), this);
    path = new QLineEdit(toQString(shell.session().typingFilePath), fileGroup);
    path->setMinimumWidth(path->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 48);
    QPushButton* browse = namedButton(text(message::simulationBrowse), QStringLiteral("browse"), fileGroup);
    auto* fileLayout = new QHBoxLayout(fileGroup);
    fileLayout->addWidget(path, 1);
    fileLayout->addWidget(browse);

    auto* explanation = new QLabel(text(message::simulationExplanation), this);
    explanation->setWordWrap(true);
    explanation->setTextFormat(Qt::PlainText);
    everyKeystroke = new QRadioButton(text(message::simulationEveryKey), this);
    everyLine = new QRadioButton(text(message::simulationEveryLine), this);
    everyLine->setChecked(true);
    shell.session().typing.stepLimit = typingStepLimit(false);

    QPushButton* quit = namedButton(text(message::simulationQuit), QStringLiteral("quit"), this);
    QPushButton* stop = namedButton(text(message::stopTyping), QStringLiteral("stop"), this);
    QPushButton* clipboard =
        namedButton(text(message::simulationFromClipboard), QStringLiteral("clipboard"), this);
    QPushButton* file = namedButton(text(message::simulationFromFile), QStringLiteral("file"), this);
    file->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(quit);
    buttons->addWidget(stop);
    buttons->addStretch();
    buttons->addWidget(clipboard);
    buttons->addWidget(file);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fileGroup);
    layout->addWidget(explanation);
    layout->addWidget(everyKeystroke);
    layout->addWidget(everyLine);
    layout->addLayout(buttons);

    connect(everyKeystroke, &QRadioButton::toggled, this,
            [this](bool on) { shell.session().typing.stepLimit = typingStepLimit(on); });
    connect(browse, &QPushButton::clicked, this, [this] {
        const std::string chosen = shell.chooseFile(FileKind::text);
        if (chosen.empty()) return;
        shell.session().typingFilePath = chosen;
        path->setText(toQString(chosen));
    });
    connect(file, &QPushButton::clicked, this, &KeyboardSimulationDialog::typeFile);
    connect(clipboard, &QPushButton::clicked, this, &KeyboardSimulationDialog::typeClipboard);
    connect(stop, &QPushButton::clicked, this, [this] { stopTyping(shell.session().typing); });
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    readClipboard = [] { return clipboardText(); };
}

QPushButton* KeyboardSimulationDialog::button(const QString& objectName) const {
    return findChild<QPushButton*>(objectName);
}

void KeyboardSimulationDialog::typeFile() {
    Session& session = shell.session();
    session.typingFilePath = toUtf8(path->text());
    ReadResult why;
    if (startFileTyping(session.typing, session.typingFilePath, &why) == TypingStart::unreadable)
        shell.postWarning({0, session.typingFilePath, why.reason, why.systemError}); // as a dropped file
}

void KeyboardSimulationDialog::typeClipboard() {
    if (startClipboardTyping(shell.session().typing, readClipboard()) != TypingStart::noAccess) return;
    const Language language = shell.session().options.language;
    shell.warningBox({std::string(messageText(message::warningCaption, language)),
                      std::string(messageText(messageClipboardError, language))});
}

void KeyboardSimulationDialog::done(int result) {
    stopTyping(shell.session().typing);
    QDialog::done(result);
    shell.updateMenuStates(); // hidden by now: the settings commands come back
}

KeyboardSimulationDialog* openKeyboardSimulation(QPointer<KeyboardSimulationDialog>& window,
                                                 MainWindow& shell) {
    showModeless(window, [&shell] { return new KeyboardSimulationDialog(shell); });
    shell.updateMenuStates();
    return window;
}

} // namespace korvex
