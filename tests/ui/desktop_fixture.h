// A started desktop window in its own program folder, with every modal box answered by the test,
// and the file helpers the desktop tests share.
#pragma once

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "desktop/main_window.h"
#include "desktop/screen_view.h"
#include "frontend/messages.h"
#include "machine/machine.h"
#include "machine/settings.h"

namespace korvex::uitest {

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline QString qtext(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Clicks the dialog's button of that object name.
template <class Dialog> void clickButton(Dialog& dialog, const char* name, int times = 1) {
    QPushButton* button = dialog.button(QString::fromLatin1(name));
    QVERIFY2(button, name);
    for (int i = 0; i < times; ++i) QTest::mouseClick(button, Qt::LeftButton);
}

// The machine alone, as the sound pump would run it: frames of 20 ms, whatever the sound device
// does meanwhile.
inline void runFrames(Machine& machine, int frames) {
    const int32_t khz = machine.config.frequencyKHz;
    for (int64_t done = 0, cycles = int64_t{frames} * khz * 20; done < cycles;)
        done += machine.runSlice(khz / 20);
}

// A started window in its own program folder, with every modal box answered by the test.
struct Desktop {
    // `prepare` may put files in the folder and change the settings before the start. The
    // preferences file is the folder's own, never the developer's.
    explicit Desktop(Language language = Language::english, bool firstRun = false,
                     const std::function<void(PersistedSettings&, StartSettings&)>& prepare = {}) {
        folderPath = folder.path().toStdString() + "/";
        StartSettings start;
        start.programFolder = folderPath;
        start.preferencesFile = folderPath + "preferences.ini";
        start.localeName = language == Language::french ? "fr_FR" : "en_US"; // a first run's language
        PersistedSettings settings;
        settings.options.language = language;
        if (prepare) prepare(settings, start);
        if (!firstRun) writeBytes(folderPath + optionsFileName, serializeOptions(settings));
        window = std::make_unique<MainWindow>(start);
        window->aboutBox = [this] { ++aboutCount; };
        window->warningBox = [this](const MessageBoxText& box) { warnings.push_back(box); };
        window->informationBox = [this](const QString& caption, const QString& text) {
            information.emplace_back(caption, text);
        };
        window->confirmBox = [this](const MessageBoxText& box) {
            confirms.push_back(box);
            return confirmAnswer;
        };
        window->start();
    }

    Machine& machine() { return window->machine(); }
    Session& session() { return window->session(); }

    void key(QEvent::Type type, int qtKey, quint32 nativeCode, bool autoRepeat = false) {
        QKeyEvent event(type, qtKey, Qt::NoModifier, nativeCode, 0, 0, QString(), autoRepeat);
        QApplication::sendEvent(window->screenView(), &event);
    }
    void press(int qtKey, quint32 nativeCode) {
        key(QEvent::KeyPress, qtKey, nativeCode);
        key(QEvent::KeyRelease, qtKey, nativeCode);
    }
    // A key as a layout reports it: the key, its modifiers and the text it gives.
    void typeKey(QEvent::Type type, int qtKey, quint32 nativeCode, Qt::KeyboardModifiers modifiers,
                 const QString& text) {
        QKeyEvent event(type, qtKey, modifiers, nativeCode, 0, 0, text);
        QApplication::sendEvent(window->screenView(), &event);
    }

    // The next character the keyboard routine returns (0: none within 10 frames of emulated time).
    int nextKey() {
        Machine& m = machine();
        const int64_t limit = int64_t{10} * m.config.frequencyKHz * 20;
        for (int64_t ran = 0; ran < limit;) {
            ran += m.runSlice(1);
            if (m.cpu.pc == 0x02EE && m.cpu.a() != 0) return m.cpu.a();
        }
        return 0;
    }

    void runFrames(int frames) {
        Machine& m = machine();
        const int64_t cycles = int64_t{frames} * m.config.frequencyKHz * 20;
        for (int64_t ran = 0; ran < cycles;) ran += m.runSlice(m.config.frequencyKHz / 20);
    }

    void setTypingByCharacter(bool on) {
        QAction* item = window->commandAction(command::typeByCharacter);
        if (item->isChecked() != on) item->trigger();
    }

    QTemporaryDir folder;
    std::string folderPath;
    std::unique_ptr<MainWindow> window;
    int aboutCount = 0;
    std::vector<MessageBoxText> warnings;
    std::vector<std::pair<QString, QString>> information;
    std::vector<MessageBoxText> confirms;
    bool confirmAnswer = true;
};

} // namespace korvex::uitest
