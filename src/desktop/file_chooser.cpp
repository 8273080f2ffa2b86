#include "desktop/file_chooser.h"

#include <algorithm>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

#include "desktop/dialog_helpers.h"
#include "frontend/file_kinds.h"
#include "frontend/messages.h"

namespace korvex {

namespace {

std::filesystem::path toPath(const QString& name) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(name.toUtf8().constData())));
}

QString fromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(text.data()), static_cast<qsizetype>(text.size()));
}

// Where the last choice was made: the next chooser without a name of its own opens there.
QString& lastFolder() {
    static QString folder;
    return folder;
}

} // namespace

void prepareFileDialog(QFileDialog& dialog, FileKind kind, Language language, const QString& startName,
                       const QString& fallbackFolder) {
    const FileKindInfo& info = fileKindInfo(kind);
    // The toolkit's own dialog on every platform: the native ones refuse names of missing files
    // in open mode, and the create question is part of the chooser.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const std::string& filter : dialogNameFilters(kind, language)) filters << toQString(filter);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.front());
    dialog.setDefaultSuffix(toQString(info.extension));

    const QFileInfo start(startName);
    if (!startName.isEmpty() && !start.path().isEmpty() && start.path() != QStringLiteral(".")) {
        dialog.setDirectory(start.absolutePath());
        dialog.selectFile(start.fileName());
    } else {
        dialog.setDirectory(fallbackFolder);
        if (!startName.isEmpty()) dialog.selectFile(startName);
    }
}

std::string chooseFile(QWidget* parent, FileKind kind, Language language, const std::string& programFolder,
                       const std::string& current) {
    QString name = toQString(initialFileName(kind, programFolder, current));
    const QString folder = lastFolder().isEmpty() ? toQString(programFolder) : lastFolder();
    for (;;) {
        QFileDialog dialog(parent);
        prepareFileDialog(dialog, kind, language, name, folder);
        if (dialog.exec() != QDialog::Accepted) return {};
        const QStringList files = dialog.selectedFiles();
        if (files.isEmpty()) return {};
        const std::filesystem::path chosen =
            withDefaultExtension(toPath(QDir::cleanPath(files.front())), kind,
                                 static_cast<size_t>(std::max<qsizetype>(
                                     0, dialog.nameFilters().indexOf(dialog.selectedNameFilter()))));
        name = fromPath(chosen);
        switch (chosenFileAction(chosen)) {
        case ChosenFileAction::accept: break;
        case ChosenFileAction::askCreate: {
            const QMessageBox::StandardButton answer =
                QMessageBox::question(parent, toQString(messageText(message::confirmCaption, language)),
                                      toQString(createFilePrompt(chosen, language)),
                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
            if (answer != QMessageBox::Yes) continue; // back to the chooser, with the typed name
            break;
        }
        case ChosenFileAction::reject: continue;
        }
        lastFolder() = QFileInfo(name).absolutePath();
        const std::u8string text = chosen.u8string();
        return std::string(text.begin(), text.end());
    }
}

std::string chooseNewTape(QWidget* parent, Language language, const std::string& folder) {
    QFileDialog dialog(parent);
    prepareFileDialog(dialog, FileKind::tape, language, QString(),
                      lastFolder().isEmpty() ? toQString(folder) : lastFolder());
    dialog.setAcceptMode(QFileDialog::AcceptSave); // asks before replacing a file
    dialog.setWindowTitle(toQString(messageText(message::newTape, language)).remove(QStringLiteral("...")));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const std::filesystem::path chosen =
        withDefaultExtension(toPath(QDir::cleanPath(dialog.selectedFiles().front())), FileKind::tape,
                             static_cast<size_t>(std::max<qsizetype>(
                                 0, dialog.nameFilters().indexOf(dialog.selectedNameFilter()))));
    if (chosenFileAction(chosen) == ChosenFileAction::reject) return {};
    lastFolder() = QFileInfo(fromPath(chosen)).absolutePath();
    const std::u8string text = chosen.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace korvex
