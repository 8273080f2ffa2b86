// The debugger dialog (modeless, F9 or the Tools menu): the Z80 registers, the run loop's
// counters, the port latches, the disassembly at PC, the run and step buttons, the disassembly,
// dump and patch panel, and the EF9345 registers and video RAM. While it is open the machine is
// paused and advances only by its buttons. Every decision is in machine/debugger.h; this is a view.
#pragma once

#include <QDialog>
#include <QTimer>
#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace korvex {

class MainWindow;
struct Machine;
struct Session;

class DebuggerDialog : public QDialog {
    Q_OBJECT
  public:
    explicit DebuggerDialog(MainWindow& shell);
    ~DebuggerDialog() override;

    // The five lists, the fields and buttons, for tests.
    QListWidget* portList() const { return ports; }
    QListWidget* pcList() const { return pcDisassembly; }
    QListWidget* disassemblyList() const { return dumpDisassembly; }
    QListWidget* dumpList() const { return memoryDump; }
    QListWidget* videoRamList() const { return videoRam; }
    QLineEdit* cpuField(size_t index) const { return cpuFields[index]; }
    QLineEdit* ef9345Field(size_t index) const { return ef9345Fields[index]; }
    QLabel* cycleField(size_t index) const { return cycleFields[index]; }
    QLineEdit* breakpointField() const { return breakpoint; }
    QLineEdit* dumpAddressField() const { return dumpAddress; }
    QLineEdit* valueField() const { return value; }
    QLineEdit* loadAddressField() const { return loadAddress; }
    QLineEdit* fillByteField() const { return fillByte; }
    QCheckBox* disabledBox() const { return disabled; }
    QPushButton* runButton() const { return run; }
    QPushButton* stepButton() const { return step; }
    QPushButton* stepOverButton() const { return over; }
    QPushButton* stopButton() const { return stop; }
    QPushButton* refreshButton() const { return refresh; }
    QPushButton* modifyButton() const { return modify; }
    QPushButton* loadButton() const { return load; }
    QPushButton* fillButton() const { return fill; }
    bool running() const { return runTimer.isActive(); }

    // A double click in a list: after confirmation, its selected lines to the clipboard.
    void copySelection(QListWidget* list);
    // One tick of a run (the 100 ms timer).
    void runStep();

    // Closing (the close box, Escape): the fields kept, the pause put back.
    void done(int result) override;

  protected:
    // Coming back to the dialog: the machine may have been reset or restored meanwhile.
    void changeEvent(QEvent* event) override;

  private:
    void buildLayout();
    void refreshRegisters();
    void refreshPcDisassembly();
    void refreshDumpPanel();
    void showBreakpoint();
    void afterExecution(); // the timer follows the run; stopped runs refresh their lists
    void showPicture();
    bool registersChanged() const; // the machine's registers or counters differ from those shown
    QListWidget* makeList(int tabWidth, int columns, int rows);
    uint16_t addressIn(const QLineEdit* field) const;
    uint8_t byteIn(const QLineEdit* field) const;

    MainWindow& shell;
    Machine& machine;
    Session& session;
    QTimer runTimer;
    bool closed = false;

    std::array<QLineEdit*, 15> cpuFields{};
    std::array<QLineEdit*, 15> ef9345Fields{};
    std::array<QLabel*, 3> cycleFields{};
    QListWidget* ports = nullptr;
    QListWidget* pcDisassembly = nullptr;
    QListWidget* dumpDisassembly = nullptr;
    QListWidget* memoryDump = nullptr;
    QListWidget* videoRam = nullptr;
    QLineEdit* breakpoint = nullptr;
    QLineEdit* dumpAddress = nullptr;
    QLineEdit* value = nullptr;
    QLineEdit* loadAddress = nullptr;
    QLineEdit* fillByte = nullptr;
    QCheckBox* disabled = nullptr;
    QPushButton* run = nullptr;
    QPushButton* step = nullptr;
    QPushButton* over = nullptr;
    QPushButton* stop = nullptr;
    QPushButton* refresh = nullptr;
    QPushButton* modify = nullptr;
    QPushButton* load = nullptr;
    QPushButton* fill = nullptr;
};

} // namespace korvex
