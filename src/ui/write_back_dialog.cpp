#include "ui/write_back_dialog.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace korvex {

WriteBackChoice askWriteBack(QWidget* parent, const WriteBackBoxText& box) {
    const auto text = [](const std::string& s) {
        return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    };
    QMessageBox message(QMessageBox::Warning, text(box.caption), text(box.text), QMessageBox::NoButton,
                        parent);
    QPushButton* retry = message.addButton(text(box.retry), QMessageBox::AcceptRole);
    QPushButton* saveAs = message.addButton(text(box.saveAs), QMessageBox::ActionRole);
    QPushButton* discard = message.addButton(text(box.discard), QMessageBox::DestructiveRole);
    message.setDefaultButton(saveAs);
    message.setWindowFlag(Qt::WindowStaysOnTopHint);
    message.exec();
    const QAbstractButton* clicked = message.clickedButton();
    if (clicked == retry) return WriteBackChoice::retry;
    if (clicked == saveAs) return WriteBackChoice::saveAs;
    if (clicked == discard) return WriteBackChoice::discard;
    return WriteBackChoice::closed;
}

} // namespace korvex
