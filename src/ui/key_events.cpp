#include "ui/key_events.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <map>
#include <utility>

#include "input/keyboard.h"
#include "ui/key_codes.h"

namespace korvex {

namespace {

// PC key codes of the keys whose meaning no layout changes, and the Qt key they are.
const std::pair<int32_t, QKeyCombination> fixedKeys[] = {
    {0x001, Qt::Key_Escape},
    {0x00E, Qt::Key_Backspace},
    {0x00F, Qt::Key_Tab},
    {0x01C, Qt::Key_Return},
    {0x01D, Qt::Key_Control},
    {0x02A, Qt::Key_Shift},
    {0x036, Qt::Key_Shift},
    {0x037, Qt::KeypadModifier | Qt::Key_Asterisk},
    {0x038, Qt::Key_Alt},
    {0x039, Qt::Key_Space},
    {0x03A, Qt::Key_CapsLock},
    {0x03B, Qt::Key_F1},
    {0x03C, Qt::Key_F2},
    {0x03D, Qt::Key_F3},
    {0x03E, Qt::Key_F4},
    {0x03F, Qt::Key_F5},
    {0x040, Qt::Key_F6},
    {0x041, Qt::Key_F7},
    {0x042, Qt::Key_F8},
    {0x043, Qt::Key_F9},
    {0x044, Qt::Key_F10},
    {0x045, Qt::Key_Pause},
    {0x046, Qt::Key_ScrollLock},
    {0x047, Qt::KeypadModifier | Qt::Key_7},
    {0x048, Qt::KeypadModifier | Qt::Key_8},
    {0x049, Qt::KeypadModifier | Qt::Key_9},
    {0x04A, Qt::KeypadModifier | Qt::Key_Minus},
    {0x04B, Qt::KeypadModifier | Qt::Key_4},
    {0x04C, Qt::KeypadModifier | Qt::Key_5},
    {0x04D, Qt::KeypadModifier | Qt::Key_6},
    {0x04E, Qt::KeypadModifier | Qt::Key_Plus},
    {0x04F, Qt::KeypadModifier | Qt::Key_1},
    {0x050, Qt::KeypadModifier | Qt::Key_2},
    {0x051, Qt::KeypadModifier | Qt::Key_3},
    {0x052, Qt::KeypadModifier | Qt::Key_0},
    {0x053, Qt::KeypadModifier | Qt::Key_Period},
    {0x057, Qt::Key_F11},
    {0x058, Qt::Key_F12},
    {0x059, Qt::KeypadModifier | Qt::Key_Equal},
    {0x11C, Qt::KeypadModifier | Qt::Key_Enter},
    {0x11D, Qt::Key_Control},
    {0x135, Qt::KeypadModifier | Qt::Key_Slash},
    {0x137, Qt::Key_Print},
    {0x138, Qt::Key_AltGr},
    {0x145, Qt::Key_NumLock},
    {0x147, Qt::Key_Home},
    {0x148, Qt::Key_Up},
    {0x149, Qt::Key_PageUp},
    {0x14B, Qt::Key_Left},
    {0x14D, Qt::Key_Right},
    {0x14F, Qt::Key_End},
    {0x150, Qt::Key_Down},
    {0x151, Qt::Key_PageDown},
    {0x152, Qt::Key_Insert},
    {0x153, Qt::Key_Delete},
    {0x15B, Qt::Key_Meta},
    {0x15C, Qt::Key_Meta},
    {0x15D, Qt::Key_Menu},
};

// Dead keys, which QKeySequence cannot name, by the accent they put on the next letter.
const std::pair<Qt::Key, const char*> deadKeys[] = {
    {Qt::Key_Dead_Grave, "`"},          {Qt::Key_Dead_Acute, "\u00B4"},     {Qt::Key_Dead_Circumflex, "^"},
    {Qt::Key_Dead_Tilde, "~"},          {Qt::Key_Dead_Diaeresis, "\u00A8"}, {Qt::Key_Dead_Cedilla, "\u00B8"},
    {Qt::Key_Dead_Abovering, "\u00B0"},
};

std::map<int32_t, QString>& learntNames() {
    static std::map<int32_t, QString> names;
    return names;
}

QString qtKeyName(QKeyCombination combination) {
    const Qt::Key key = combination.key();
    if (key == Qt::Key_AltGr) return QStringLiteral("AltGr"); // Qt has no text for it
    for (const auto& [dead, accent] : deadKeys)
        if (key == dead) return QString::fromUtf8(accent);
    if (key >= Qt::Key_Dead_Grave && key <= Qt::Key_Dead_Longsolidusoverlay) return {};
    return QKeySequence(combination).toString(QKeySequence::NativeText);
}

bool isFixedKey(int32_t code) {
    for (const auto& [fixed, key] : fixedKeys)
        if (fixed == code) return true;
    return false;
}

} // namespace

int32_t pcKeyCode(const QKeyEvent& event) {
#if defined(Q_OS_WIN)
    return pcKeyFromWindowsScanCode(event.nativeScanCode());
#elif defined(Q_OS_MACOS)
    return pcKeyFromMacVirtualKey(event.nativeVirtualKey());
#else
    return pcKeyFromXkbKeycode(event.nativeScanCode());
#endif
}

bool isSystemKey(const QKeyEvent& event) {
    return event.key() == Qt::Key_F10 || event.key() == Qt::Key_Alt ||
           (event.modifiers() & Qt::AltModifier) != 0;
}

void rememberKeyName(const QKeyEvent& event) {
    const int32_t code = pcKeyCode(event);
    // With a modifier held the event names the shifted character, not the key.
    if (code == 0 || isFixedKey(code) || (event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return;
    if (event.key() == 0 || event.key() == Qt::Key_unknown) return;
    const QString name = qtKeyName(QKeyCombination(static_cast<Qt::Key>(event.key())));
    if (!name.isEmpty()) learntNames()[code] = name;
}

QString pcKeyName(int32_t code) {
    code &= pcKeyCodeMask;
    for (const auto& [fixed, key] : fixedKeys)
        if (fixed == code) return qtKeyName(key);
    const auto found = learntNames().find(code);
    return found == learntNames().end() ? QString() : found->second;
}

} // namespace korvex
