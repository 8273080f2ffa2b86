#include "ui/preferences.h"

#include <QSettings>

namespace korvex {

namespace {

const QString keyboardModeKey = QStringLiteral("keyboard/mode");
const QString byCharacterValue = QStringLiteral("character");
const QString byPositionValue = QStringLiteral("position");
const QString wholeNumberScalingKey = QStringLiteral("display/wholeNumberScaling");
const QString realTimingKey = QStringLiteral("machine/realTiming");

} // namespace

QString defaultPreferencesFile() {
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("korvex"),
                             QStringLiteral("preferences"));
    return settings.fileName();
}

Preferences loadPreferences(const QString& file) {
    const QSettings settings(file, QSettings::IniFormat);
    Preferences preferences;
    const QString mode = settings.value(keyboardModeKey).toString();
    if (mode == byCharacterValue || mode == byPositionValue) {
        preferences.keyboardModeChosen = true;
        preferences.keyboardMode =
            mode == byCharacterValue ? KeyboardMode::byCharacter : KeyboardMode::byPosition;
    }
    preferences.wholeNumberScaling = settings.value(wholeNumberScalingKey, false).toBool();
    preferences.realTiming = settings.value(realTimingKey, false).toBool();
    return preferences;
}

bool savePreferences(const Preferences& preferences, const QString& file) {
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(keyboardModeKey, preferences.keyboardMode == KeyboardMode::byCharacter
                                           ? byCharacterValue
                                           : byPositionValue);
    settings.setValue(wholeNumberScalingKey, preferences.wholeNumberScaling);
    settings.setValue(realTimingKey, preferences.realTiming);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace korvex
