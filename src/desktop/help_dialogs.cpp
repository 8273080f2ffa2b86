#include "desktop/help_dialogs.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "desktop/dialog_helpers.h"
#include "frontend/help.h"
#include "frontend/messages.h"

namespace korvex {

namespace {

constexpr int helpColumns = 82; // the help text's lines are at most 78 characters
constexpr int licenceColumns = 80;

} // namespace

HelpDialog::HelpDialog(Language language, QWidget* owner) : QDialog(owner), list_(new QListWidget(this)) {
    setWindowTitle(toQString(messageText(message::helpTitle, language)));
    setSizeGripEnabled(true);
    // The tables in the help are aligned in columns.
    list_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setSortingEnabled(false);
    for (const std::string& line : helpLines(helpText(language))) list_->addItem(toQString(line));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);

    // As wide as the longest line, with the list's frame, its scroll bar and the items' margins.
    const QFontMetrics metrics(list_->font());
    int widest = metrics.horizontalAdvance(QLatin1Char('M')) * helpColumns;
    for (int i = 0; i < list_->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(list_->item(i)->text()));
    const int around = 2 * list_->frameWidth() +
                       style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_) +
                       2 * metrics.horizontalAdvance(QLatin1Char('M'));
    resize(widest + around, metrics.lineSpacing() * 36);
}

HelpDialog* openHelp(QPointer<HelpDialog>& window, Language language, QWidget* owner) {
    if (!window) {
        window = new HelpDialog(language, owner);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setModal(false);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

AboutDialog::AboutDialog(Language language, QWidget* owner, const std::string& firmware) : QDialog(owner) {
    const AboutTexts texts = aboutTexts(language);
    setWindowTitle(toQString(texts.title));

    auto* program = new QGroupBox(this);
    auto* programLayout = new QVBoxLayout(program);
    for (const std::string* line : {&texts.version, &texts.platforms, &texts.webPage}) {
        auto* label = new QLabel(toQString(*line), program);
        label->setAlignment(Qt::AlignHCenter);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        programLayout->addWidget(label);
    }
    if (!firmware.empty()) {
        auto* label = new QLabel(toQString(firmware), program);
        label->setObjectName(QStringLiteral("firmware"));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        programLayout->addWidget(label);
    }

    auto* licence = new QGroupBox(toQString(texts.licenceTitle), this);
    auto* licenceText = new QPlainTextEdit(toQString(texts.licence), licence);
    licenceText->setObjectName(QStringLiteral("licence"));
    licenceText->setReadOnly(true);
    const QFontMetrics metrics(licenceText->font());
    licenceText->setMinimumSize(metrics.horizontalAdvance(QLatin1Char('x')) * licenceColumns,
                                metrics.lineSpacing() * 14);
    auto* licenceLayout = new QVBoxLayout(licence);
    licenceLayout->addWidget(licenceText);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->setCenterButtons(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(program);
    layout->addWidget(licence, 1);
    layout->addWidget(buttons);
}

void showAbout(Language language, QWidget* owner, const std::string& firmware) {
    AboutDialog dialog(language, owner, firmware);
    dialog.exec();
}

} // namespace korvex
