#include "desktop/tape_unit_dialog.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>

#include "chips/tape.h"
#include "desktop/dialog_helpers.h"
#include "desktop/dialog_units.h"
#include "desktop/main_window.h"
#include "desktop/tape_recorder_picture.h"
#include "frontend/messages.h"
#include "machine/machine.h"

namespace korvex {

namespace {

constexpr int dialogWidthUnits = 200;
constexpr int dialogHeightUnits = 271;
constexpr int messageTitle = 140;
constexpr int messageActualSpeed = 88;
constexpr int messageWriteEnabled = 76;
constexpr int messageLoad = 142;
constexpr int messageUnload = 143;

// A one-line box like the list boxes of the picture's panels: framed, white, not selectable.
QLabel* lineBox(QWidget* parent) {
    auto* box = new QLabel(parent);
    box->setFrameStyle(QFrame::Box | QFrame::Plain);
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    box->setPalette(palette);
    box->setIndent(2);
    box->setTextFormat(Qt::PlainText);
    return box;
}

} // namespace

TapeUnitDialog::TapeUnitDialog(MainWindow& owner) : QDialog(&owner), shell(owner) {
    setModal(false);
    // The recorder's layout is in dialog units of this dialog's font.
    const DialogUnits units{QFontMetricsF(font())};
    setFixedSize(units.size(dialogWidthUnits, dialogHeightUnits));

    counter = lineBox(this);
    counter->setGeometry(units.rect(57, 71, 22, 10));
    addButton(QStringLiteral("|<"), QStringLiteral("toStart"), units.rect(83, 71, 10, 10));
    addButton(QStringLiteral(">|"), QStringLiteral("toEnd"), units.rect(95, 71, 10, 10));
    actualSpeed = new QCheckBox(this);
    // Wide enough for the longer of the two languages' texts, within the counter panel.
    actualSpeed->setGeometry(units.rect(117, 71, 70, 9));
    fileName = lineBox(this);
    fileName->setGeometry(units.rect(25, 91, 150, 11));

    directory = new QTreeWidget(this);
    directory->setGeometry(units.rect(25, 104, 150, 65));
    directory->setColumnCount(2);
    directory->setHeaderHidden(true);
    directory->setRootIsDecorated(false);
    directory->setSelectionMode(QAbstractItemView::NoSelection);
    directory->setFocusPolicy(Qt::NoFocus);
    directory->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    directory->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    directory->header()->setStretchLastSection(false);
    directory->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    directory->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);

    addButton({}, QStringLiteral("load"), units.rect(25, 187, 50, 10));
    addButton({}, QStringLiteral("unload"), units.rect(125, 187, 50, 10));
    writeEnabled = new QCheckBox(this);
    writeEnabled->setGeometry(units.rect(28, 257, 8, 8));
    // The box on the record key says what it is: its place alone tells nobody.
    writeLabel = new QLabel(this);
    writeLabel->setGeometry(units.rect(14, 247, 40, 9));
    writeLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    addButton(QStringLiteral("<<"), QStringLiteral("back"), units.rect(80, 257, 13, 9));
    addButton(QStringLiteral(">>"), QStringLiteral("forward"), units.rect(108, 257, 13, 9));

    // The boxes' texts are drawn over the recorder's light counter panel.
    for (QWidget* box : std::initializer_list<QWidget*>{actualSpeed, writeEnabled, writeLabel}) {
        QPalette palette = box->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        box->setPalette(palette);
    }

    connect(button(QStringLiteral("toStart")), &QPushButton::clicked, this,
            [this] { wind(TapeWind::toStart); });
    connect(button(QStringLiteral("toEnd")), &QPushButton::clicked, this, [this] { wind(TapeWind::toEnd); });
    connect(button(QStringLiteral("back")), &QPushButton::clicked, this, [this] { wind(TapeWind::back); });
    connect(button(QStringLiteral("forward")), &QPushButton::clicked, this,
            [this] { wind(TapeWind::forward); });
    connect(button(QStringLiteral("load")), &QPushButton::clicked, this, [this] {
        loadTape(shell.machine().tape, true, shell);
        afterCommand();
    });
    connect(button(QStringLiteral("unload")), &QPushButton::clicked, this, [this] {
        unloadTape(shell.machine().tape, shell);
        afterCommand();
    });
    connect(writeEnabled, &QCheckBox::clicked, this, [this](bool ticked) {
        shell.machine().tape.writeProtected = !ticked;
        afterCommand();
    });
    connect(actualSpeed, &QCheckBox::clicked, this, [this](bool ticked) {
        shell.machine().tape.actualSpeed = ticked;
        afterCommand();
    });

    applyLanguage();
}

void TapeUnitDialog::applyLanguage() {
    const Language language = shell.session().options.language;
    setWindowTitle(toQString(messageText(messageTitle, language)));
    actualSpeed->setText(toQString(messageText(messageActualSpeed, language)));
    writeLabel->setText(toQString(messageText(message::tapeWriteAllowed, language)));
    writeEnabled->setToolTip(toQString(messageText(messageWriteEnabled, language)));
    button(QStringLiteral("load"))->setText(toQString(messageText(messageLoad, language)));
    button(QStringLiteral("unload"))->setText(toQString(messageText(messageUnload, language)));
    refreshAll(); // "Tape unit is empty" too
}

QPushButton* TapeUnitDialog::addButton(const QString& text, const QString& name, QRect place) {
    QPushButton* pushButton = namedButton(text, name, this);
    pushButton->setGeometry(place);
    return pushButton;
}

QPushButton* TapeUnitDialog::button(const QString& objectName) const {
    return findChild<QPushButton*>(objectName);
}

void TapeUnitDialog::wind(TapeWind to) {
    TapeState& tape = shell.machine().tape;
    seekTape(tape, tapeWindTarget(tape, to), shell);
    afterCommand();
}

void TapeUnitDialog::afterCommand() {
    shell.refreshStatusBar(); // this dialog too
}

void TapeUnitDialog::refresh() {
    const TapeState& tape = shell.machine().tape;
    const Listed now{tape.loaded, tape.path, tape.data.get(), tape.savesWritten};
    if (!(now == listed)) {
        refreshAll();
        return;
    }
    const TapeUnitView view = tapeUnitView(tape, shell.session().options.language);
    counter->setText(toQString(view.counter));
    showBoxes(view);
}

void TapeUnitDialog::refreshAll() {
    const Machine& machine = shell.machine();
    const TapeUnitView view = tapeUnitView(machine.tape, shell.session().options.language);
    listed = {machine.tape.loaded, machine.tape.path, machine.tape.data.get(), machine.tape.savesWritten};
    counter->setText(toQString(view.counter));
    fileName->setText(toQString(view.fileName));
    directory->clear();
    for (const std::string& line : listTapeDirectory(machine.tape)) {
        const size_t tab = line.find('\t');
        auto* item = new QTreeWidgetItem(directory);
        item->setText(0, latin1ToQString(std::string_view(line).substr(0, tab)));
        if (tab != std::string::npos)
            item->setText(1, latin1ToQString(std::string_view(line).substr(tab + 1)));
    }
    showBoxes(view);
}

void TapeUnitDialog::showBoxes(const TapeUnitView& view) {
    writeEnabled->setChecked(view.writeEnabled);
    actualSpeed->setChecked(view.actualSpeed);
}

QString TapeUnitDialog::counterText() const {
    return counter->text();
}

QString TapeUnitDialog::fileNameText() const {
    return fileName->text();
}

QStringList TapeUnitDialog::directoryLines() const {
    QStringList lines;
    for (int i = 0; i < directory->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = directory->topLevelItem(i);
        lines << item->text(0) + QLatin1Char('\t') + item->text(1);
    }
    return lines;
}

void TapeUnitDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintTapeRecorder(painter, rect());
}

TapeUnitDialog* openTapeUnit(QPointer<TapeUnitDialog>& window, MainWindow& shell) {
    return showModeless(window, [&shell] { return new TapeUnitDialog(shell); });
}

} // namespace korvex
