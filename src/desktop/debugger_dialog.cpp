#include "desktop/debugger_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "desktop/dialog_helpers.h"
#include "desktop/main_window.h"
#include "desktop/screen_view.h"
#include "frontend/messages.h"
#include "machine/debugger.h"
#include "machine/machine.h"

namespace korvex {

namespace {

constexpr int runPeriodMs = 100;
constexpr int lineRole = Qt::UserRole; // the line as the library made it, tabs included

// Tab stops of the lists, in characters of the fixed-pitch font: a byte and a space in the port
// and dump lists, eight characters in the disassembly.
constexpr int byteTabs = 3;
constexpr int disassemblyTabs = 8;
// Widest lines: "4000  DD360512 LD (IX+05H),12H" and a dump line of 16 bytes.
constexpr int disassemblyColumns = 40;
constexpr int dumpColumns = 73;

void fillList(QListWidget* list, const std::vector<std::string>& lines) {
    const int tabWidth = list->property("tabWidth").toInt();
    list->setUpdatesEnabled(false);
    list->clear();
    qsizetype widest = 0;
    for (const std::string& line : lines) {
        auto* item = new QListWidgetItem(latin1ToQString(expandTabs(line, tabWidth)));
        item->setData(lineRole, latin1ToQString(line));
        widest = std::max(widest, item->text().size());
        list->addItem(item);
    }
    if (list->count() > 0) {
        // With uniform items every row takes the size of one of them (the last one, in Qt's
        // list view): give it the widest line's width, or longer disassembly lines are cut
        // short instead of scrolled to.
        QListWidgetItem* sample = list->item(list->count() - 1);
        const QSize size = list->sizeHintForIndex(list->indexFromItem(sample));
        const QFontMetrics metrics = list->fontMetrics();
        const int margins = size.width() - metrics.horizontalAdvance(sample->text());
        const int width = metrics.horizontalAdvance(QString(widest, QLatin1Char('0'))) + margins;
        sample->setSizeHint(QSize(std::max(size.width(), width), size.height()));
        list->setCurrentRow(0);
    }
    list->setUpdatesEnabled(true);
}

// A list of fixed-pitch lines that asks for room for `columns` characters and `rows` lines, and
// makes do with a quarter of the width and `fewestRows` lines on a small screen.
class LineList : public QListWidget {
  public:
    LineList(int columns, int rows, int fewestRows) : columns(columns), rows(rows), fewestRows(fewestRows) {
        setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        setUniformItemSizes(true);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    QSize sizeHint() const override { return sizeFor(columns, rows); }
    QSize minimumSizeHint() const override { return sizeFor(columns / 4, fewestRows); }

  private:
    QSize sizeFor(int width, int height) const {
        const int row = count() > 0 ? sizeHintForRow(0) : fontMetrics().lineSpacing() + 2;
        const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        const int frame = 2 * frameWidth() + 4;
        return {fontMetrics().horizontalAdvance(QLatin1Char('0')) * width + scrollBar + frame,
                row * height + frame};
    }
    int columns;
    int rows;
    int fewestRows;
};

QLineEdit* hexField(int digits, bool readOnly) {
    auto* field = new QLineEdit;
    field->setMaxLength(digits);
    field->setReadOnly(readOnly);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    field->setFont(fixed);
    const int width = QFontMetrics(fixed).horizontalAdvance(QString(digits + 2, QLatin1Char('0')));
    field->setMinimumWidth(width);
    field->setMaximumWidth(width + 24);
    return field;
}

QPushButton* button(const QString& text) {
    auto* push = new QPushButton(text);
    push->setAutoDefault(false); // Enter belongs to the fields (see below)
    return push;
}

} // namespace

DebuggerDialog::DebuggerDialog(MainWindow& window)
    : QDialog(&window), shell(window), machine(window.machine()), session(window.session()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setSizeGripEnabled(true);
    openDebugger(machine, session);
    buildLayout();

    runTimer.setInterval(runPeriodMs);
    connect(&runTimer, &QTimer::timeout, this, &DebuggerDialog::runStep);

    refreshRegisters();
    refreshPcDisassembly();
    showBreakpoint();
    refreshDumpPanel();

    // The size the content asks for, within the screen the main window is on, whatever its
    // scaling; the scroll area takes up what does not fit.
    QSize wanted = findChild<QScrollArea*>()->widget()->sizeHint();
    if (const QScreen* screen = window.screen()) {
        const QRect available = screen->availableGeometry();
        wanted = wanted.boundedTo(QSize(available.width() * 95 / 100, available.height() * 90 / 100));
    }
    resize(wanted);
}

DebuggerDialog::~DebuggerDialog() = default;

QListWidget* DebuggerDialog::makeList(int tabWidth, int columns, int rows) {
    auto* list = new LineList(columns, rows, std::min(rows, 3));
    list->setProperty("tabWidth", tabWidth);
    connect(list, &QListWidget::itemDoubleClicked, this, [this, list] { copySelection(list); });
    return list;
}

void DebuggerDialog::buildLayout() {
    auto text = [this](int message) { return toQString(messageText(message, session.options)); };
    setWindowTitle(text(message::debuggerCaption));
    const QFontMetrics fixed(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    // Registers: PC SP IY IX IFF / AF BC DE HL I / A'F' B'C' D'E' H'L' R.
    auto* registers = new QGroupBox(text(message::debuggerRegisters));
    auto* registerGrid = new QGridLayout(registers);
    for (size_t i = 0; i < cpuFields.size(); ++i) {
        const bool isByte = i == 4 || i == 9 || i == 14;
        cpuFields[i] = hexField(isByte ? 2 : 4, true);
        const int row = static_cast<int>(i / 5);
        const int column = static_cast<int>(i % 5) * 2;
        registerGrid->addWidget(new QLabel(QString::fromLatin1(cpuFieldLabels[i])), row, column,
                                Qt::AlignRight);
        registerGrid->addWidget(cpuFields[i], row, column + 1);
    }

    auto* cycles = new QGroupBox(text(message::debuggerCycles));
    auto* cycleGrid = new QGridLayout(cycles);
    const int cycleLabels[] = {message::debuggerIrqCycle, message::debuggerLineCycle,
                               message::debuggerLineNumber};
    for (size_t i = 0; i < cycleFields.size(); ++i) {
        cycleFields[i] = new QLabel;
        cycleFields[i]->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        cycleFields[i]->setMinimumWidth(fixed.horizontalAdvance(QStringLiteral("0000000")));
        cycleFields[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        cycleGrid->addWidget(new QLabel(text(cycleLabels[i])), static_cast<int>(i), 0);
        cycleGrid->addWidget(cycleFields[i], static_cast<int>(i), 1);
    }

    auto* portsGroup = new QGroupBox(text(message::debuggerPorts));
    ports = makeList(byteTabs, dumpColumns, 3);
    (new QVBoxLayout(portsGroup))->addWidget(ports);

    auto* pcGroup = new QGroupBox(text(message::debuggerPcDisassembly));
    pcDisassembly = makeList(disassemblyTabs, disassemblyColumns, pcDisassemblyLineCount);
    (new QVBoxLayout(pcGroup))->addWidget(pcDisassembly);

    // Execution.
    auto* execution = new QGroupBox(text(message::debuggerExecution));
    auto* executionLayout = new QGridLayout(execution);
    breakpoint = hexField(4, false);
    disabled = new QCheckBox(text(message::debuggerDisabled));
    run = button(text(message::debuggerRun));
    step = button(text(message::debuggerStep));
    over = button(text(message::debuggerStepOver));
    stop = button(text(message::debuggerStop));
    executionLayout->addWidget(new QLabel(text(message::debuggerBreakpoint)), 0, 0);
    executionLayout->addWidget(breakpoint, 0, 1);
    executionLayout->addWidget(disabled, 0, 2, 1, 2);
    executionLayout->addWidget(run, 1, 0, 1, 2);
    executionLayout->addWidget(step, 1, 2);
    executionLayout->addWidget(over, 2, 0, 1, 2);
    executionLayout->addWidget(stop, 2, 2);

    // Disassembly - Dump - Patch.
    auto* lower = new QGroupBox(text(message::debuggerLowerPanel));
    auto* lowerLayout = new QVBoxLayout(lower);
    auto* lowerLists = new QHBoxLayout;
    dumpDisassembly = makeList(disassemblyTabs, disassemblyColumns, 16);
    memoryDump = makeList(byteTabs, dumpColumns, 16);
    lowerLists->addWidget(dumpDisassembly, disassemblyColumns);
    lowerLists->addWidget(memoryDump, dumpColumns);
    lowerLayout->addLayout(lowerLists, 1);
    auto* patchGrid = new QGridLayout;
    dumpAddress = hexField(4, false);
    value = hexField(2, false);
    loadAddress = hexField(4, false);
    fillByte = hexField(2, false);
    refresh = button(text(message::debuggerRefresh));
    modify = button(text(message::debuggerModify));
    load = button(text(message::debuggerLoad));
    fill = button(text(message::debuggerFill));
    patchGrid->addWidget(new QLabel(text(message::debuggerAddress)), 0, 0);
    patchGrid->addWidget(dumpAddress, 0, 1);
    patchGrid->addWidget(refresh, 0, 2);
    patchGrid->addWidget(new QLabel(text(message::debuggerValue)), 0, 3);
    patchGrid->addWidget(value, 0, 4);
    patchGrid->addWidget(modify, 0, 5);
    patchGrid->addWidget(new QLabel(text(message::debuggerAddress)), 1, 0);
    patchGrid->addWidget(loadAddress, 1, 1);
    patchGrid->addWidget(load, 1, 2);
    patchGrid->addWidget(new QLabel(text(message::debuggerByte)), 1, 3);
    patchGrid->addWidget(fillByte, 1, 4);
    patchGrid->addWidget(fill, 1, 5);
    patchGrid->setColumnStretch(6, 1);
    lowerLayout->addLayout(patchGrid);

    // EF9345: R0-R7 on one row, TGS MAT PAT DOR ROR Status Index on the next, the video RAM below.
    auto* chip = new QGroupBox(QStringLiteral("EF9345"));
    auto* chipLayout = new QVBoxLayout(chip);
    auto* chipGrid = new QGridLayout;
    for (size_t i = 0; i < ef9345Fields.size(); ++i) {
        ef9345Fields[i] = hexField(i == 14 ? 4 : 2, true);
        const int row = i < 8 ? 0 : 1;
        const int column = static_cast<int>(i < 8 ? i : i - 8) * 2;
        chipGrid->addWidget(new QLabel(QString::fromLatin1(ef9345FieldLabels[i])), row, column,
                            Qt::AlignRight);
        chipGrid->addWidget(ef9345Fields[i], row, column + 1);
    }
    chipGrid->setColumnStretch(16, 1);
    chipLayout->addLayout(chipGrid);
    videoRam = makeList(byteTabs, dumpColumns, 8);
    chipLayout->addWidget(videoRam, 1);

    // On one line: a wrapping label makes the content height-for-width, and the scroll area
    // then keeps its full height instead of letting the lists give up rows on a low screen.
    auto* hint = new QLabel(text(message::debuggerHint));
    hint->setAlignment(Qt::AlignCenter);

    // Two columns: the processor on the left, memory and the video processor on the right.
    auto* top = new QHBoxLayout;
    top->addWidget(registers);
    top->addWidget(cycles);
    auto* left = new QVBoxLayout;
    left->addLayout(top);
    left->addWidget(portsGroup);
    left->addWidget(pcGroup, 1);
    left->addWidget(execution);
    auto* right = new QVBoxLayout;
    right->addWidget(lower, 1);
    right->addWidget(chip, 1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right, 1);
    // In a scroll area, so that a screen too small for the whole dialog still reaches every part.
    auto* content = new QWidget;
    auto* whole = new QVBoxLayout(content);
    whole->addLayout(columns, 1);
    whole->addWidget(hint);
    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // Enter in a field does what the button beside it does.
    connect(breakpoint, &QLineEdit::returnPressed, run, &QPushButton::click);
    connect(dumpAddress, &QLineEdit::returnPressed, refresh, &QPushButton::click);
    connect(value, &QLineEdit::returnPressed, modify, &QPushButton::click);

    connect(run, &QPushButton::clicked, this, [this] {
        runToBreakpoint(machine, session, addressIn(breakpoint), disabled->isChecked());
        showBreakpoint();
        refreshPcDisassembly();
        afterExecution();
    });
    connect(step, &QPushButton::clicked, this, [this] {
        nextStep(machine, session, addressIn(breakpoint));
        showBreakpoint();
        afterExecution();
        showPicture();
    });
    connect(over, &QPushButton::clicked, this, [this] {
        stepOver(machine, session, addressIn(breakpoint));
        showBreakpoint();
        refreshPcDisassembly();
        const bool stepped = !session.debuggerState.running;
        afterExecution();
        if (stepped) showPicture();
    });
    connect(stop, &QPushButton::clicked, this, [this] {
        stopRun(machine, session);
        afterExecution();
    });
    connect(refresh, &QPushButton::clicked, this, [this] {
        refreshDump(session, addressIn(dumpAddress));
        refreshDumpPanel();
    });
    connect(modify, &QPushButton::clicked, this, [this] {
        modifyByte(machine, session, addressIn(dumpAddress), byteIn(value));
        refreshDumpPanel();
    });
    connect(load, &QPushButton::clicked, this, [this] {
        const uint16_t address = addressIn(loadAddress);
        session.debugger.loadAddress = address;
        const std::string path = shell.chooseFile(FileKind::binary);
        if (!path.empty()) loadBinaryFile(machine, session, address, path); // an unreadable file: nothing
    });
    connect(fill, &QPushButton::clicked, this,
            [this] { fillMemory(machine, session, addressIn(loadAddress), byteIn(fillByte)); });
}

uint16_t DebuggerDialog::addressIn(const QLineEdit* field) const {
    return static_cast<uint16_t>(readHexField(field->text().toStdString(), 4));
}

uint8_t DebuggerDialog::byteIn(const QLineEdit* field) const {
    return static_cast<uint8_t>(readHexField(field->text().toStdString(), 2));
}

void DebuggerDialog::refreshRegisters() {
    const RegisterPanel panel = registerPanel(machine);
    for (size_t i = 0; i < cpuFields.size(); ++i) cpuFields[i]->setText(latin1ToQString(panel.cpu[i]));
    for (size_t i = 0; i < ef9345Fields.size(); ++i)
        ef9345Fields[i]->setText(latin1ToQString(panel.ef9345[i]));
    for (size_t i = 0; i < cycleFields.size(); ++i) cycleFields[i]->setText(latin1ToQString(panel.cycles[i]));
    fillList(ports, portListLines(machine));
}

void DebuggerDialog::refreshPcDisassembly() {
    updateStepOverTarget(machine, session);
    fillList(pcDisassembly, pcDisassemblyLines(machine));
}

void DebuggerDialog::refreshDumpPanel() {
    const FieldTexts texts = fieldTexts(machine, session);
    dumpAddress->setText(latin1ToQString(texts.dumpAddress));
    value->setText(latin1ToQString(texts.value));
    loadAddress->setText(latin1ToQString(texts.loadAddress));
    fillByte->setText(latin1ToQString(texts.fillByte));
    const auto address = static_cast<uint16_t>(session.debugger.dumpAddress);
    fillList(dumpDisassembly, dumpDisassemblyLines(machine, address));
    fillList(memoryDump, memoryDumpLines(machine, address));
    fillList(videoRam, videoRamLines(machine.ef9345));
}

void DebuggerDialog::showBreakpoint() {
    breakpoint->setText(latin1ToQString(fieldTexts(machine, session).breakpoint));
}

// A run goes on in the timer; a step or a stop shows where the processor now is.
void DebuggerDialog::afterExecution() {
    if (session.debuggerState.running) {
        if (!runTimer.isActive()) runTimer.start();
        return;
    }
    runTimer.stop();
    refreshRegisters();
    refreshPcDisassembly();
}

void DebuggerDialog::runStep() {
    runTick(machine, session);
    refreshRegisters();
    if (!session.debuggerState.running) {
        runTimer.stop();
        refreshPcDisassembly();
    }
}

// The single step redrew the picture; show it now, even with input waiting.
void DebuggerDialog::showPicture() {
    shell.screenView()->showFrame(machine.renderer.screen);
}

void DebuggerDialog::copySelection(QListWidget* list) {
    if (!shell.confirm(message::debuggerCopyQuestion)) return;
    std::vector<std::string> lines;
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem* item = list->item(row);
        if (item->isSelected()) lines.push_back(item->data(lineRole).toString().toStdString());
    }
    QApplication::clipboard()->setText(latin1ToQString(clipboardText(lines)));
}

bool DebuggerDialog::registersChanged() const {
    const RegisterPanel panel = registerPanel(machine);
    for (size_t i = 0; i < cpuFields.size(); ++i)
        if (cpuFields[i]->text() != latin1ToQString(panel.cpu[i])) return true;
    for (size_t i = 0; i < cycleFields.size(); ++i)
        if (cycleFields[i]->text() != latin1ToQString(panel.cycles[i])) return true;
    return false;
}

void DebuggerDialog::changeEvent(QEvent* event) {
    // A reset, a snapshot or new settings from the main window change the machine behind the
    // views. Only then are the lists rebuilt, so that coming back keeps the user's selection;
    // during a run the timer keeps the registers current.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !closed &&
        !session.debuggerState.running && registersChanged()) {
        refreshRegisters();
        refreshPcDisassembly();
    }
    QDialog::changeEvent(event);
}

void DebuggerDialog::done(int result) {
    if (!closed) {
        closed = true;
        runTimer.stop();
        closeDebugger(machine, session, addressIn(dumpAddress), addressIn(loadAddress), byteIn(fillByte));
    }
    QDialog::done(result);
}

} // namespace korvex
