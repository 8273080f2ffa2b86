// The keyboard-mapping dialog: the VG5000's keys and the joystick directions as buttons. Click
// one, then press the PC key that should drive it; a PC key that drives another key already is
// taken from it once the user agrees. OK keeps the map in korvex.key, "Default values" brings
// the defaults back and removes the file. Every key pressed while the dialog is in front is a
// mapping, none is a shortcut. Modeless, one at a time; the edits act on the machine at once.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <map>

#include "frontend/messages.h"
#include "machine/key_buttons.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace korvex {

struct Machine;
struct Session;
class KeyFaceButton;

class KeyMapDialog : public QDialog {
    Q_OBJECT
  public:
    // `selection` outlives the dialog: it is kept for the whole run.
    // `session`: the run's key map file (read at each save) and language.
    KeyMapDialog(Machine& machine, const Session& session, KeyMapSelection& selection, QWidget* parent);

    // Texts in the current language, fields cleared, no key highlighted; again each time the
    // menu asks for the dialog while it is open.
    void initTexts();
    // Only the texts, after the language changed: what is shown stays.
    void applyLanguage();

    // The conflict question (message 39): true for OK. Tests answer it themselves.
    std::function<bool(const MessageBoxText&)> askBox;

    KeyFaceButton* keyButton(int key) const;
    // The three information fields: matrix code, PC key code, PC key name.
    QString field(int index) const;
    // The key whose button is shown pushed, or -1.
    int highlightedKey() const;
    QPushButton* defaultsButton() const { return defaults; }
    QPushButton* cancelButton() const { return cancel; }
    QPushButton* okButton() const { return ok; }

  protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void keyClicked(int key);
    void pcKeyPressed(int32_t code);
    void showKeyInfo(int key);
    void highlight(int key);
    void clearFields();
    void backgroundClicked();
    void restoreDefaults();
    void saveAndClose();
    QString text(int message) const;

    Machine& machine;
    const Session& session;
    KeyMapSelection& selection;
    std::map<int, KeyFaceButton*> buttons;
    std::array<QLabel*, 3> fields{};
    QLabel* scancodeLabel = nullptr;
    std::array<QLabel*, 2> hints{};
    std::array<QGroupBox*, 3> groups{};
    QPushButton* defaults = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* ok = nullptr;
};

} // namespace korvex
