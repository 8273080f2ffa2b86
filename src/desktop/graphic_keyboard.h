// The graphic keyboard: the 63 keys of the VG5000 on a picture of its keyboard, pressed with the
// mouse. A press and release on a key types it; released outside its button the key stays down
// until it is clicked again. Modeless, one at a time; the PC keyboard still types into the
// machine while it is in front.
#pragma once

#include <QDialog>
#include <array>
#include <functional>

#include "machine/key_buttons.h"

class QKeyEvent;

namespace korvex {

struct Machine;
struct Options;
class KeyFaceButton;

class GraphicKeyboardDialog : public QDialog {
    Q_OBJECT
  public:
    // `options`: the language of its title, followed at each applyLanguage.
    GraphicKeyboardDialog(Machine& machine, const Options& options, QWidget* parent);

    void applyLanguage();
    KeyFaceButton* keyButton(int key) const { return buttons[static_cast<size_t>(key)]; }
    const KeyLatches& latches() const { return latched; }

    // PC keys pressed while the dialog is in front go to the machine through this.
    std::function<bool(QKeyEvent*)> keyHandler;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void placeButtons();
    void showLatches();

    Machine& machine;
    const Options& options;
    KeyLatches latched;
    std::array<KeyFaceButton*, buttonKeyCount> buttons{};
};

} // namespace korvex
