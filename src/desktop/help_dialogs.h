// The help window (modeless, one line of the help text per list item, the list filling the
// window) and the About box (modal: version, platforms, web page and the licence).
#pragma once

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <string>

#include "formats/options.h"

class QListWidget;
class QPlainTextEdit;

namespace korvex {

class HelpDialog : public QDialog {
    Q_OBJECT
  public:
    // The text of `language`; a window already open keeps its text after a language change.
    explicit HelpDialog(Language language, QWidget* owner = nullptr);
    QListWidget* lines() const { return list_; }

  private:
    QListWidget* list_;
};

// Opens the help window, or only brings it forward when `window` already holds one. The window
// deletes itself when closed, which clears `window`.
HelpDialog* openHelp(QPointer<HelpDialog>& window, Language language, QWidget* owner);

class AboutDialog : public QDialog {
    Q_OBJECT
  public:
    // `firmware`, when given, is shown under the program's lines: which images run, and whether
    // each is a known dump.
    explicit AboutDialog(Language language, QWidget* owner = nullptr, const std::string& firmware = {});
};

// The About box, modal; also shown at the first start.
void showAbout(Language language, QWidget* owner, const std::string& firmware = {});

} // namespace korvex
