#include "desktop/settings_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>

#include "desktop/dialog_helpers.h"
#include "desktop/main_window.h"
#include "frontend/messages.h"
#include "machine/machine.h"

namespace korvex {

namespace {

QLineEdit* numberField(QWidget* parent, int digits) {
    auto* field = new QLineEdit(parent);
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
    field->setMaxLength(digits);
    field->setAlignment(Qt::AlignRight);
    const QFontMetrics metrics(field->font());
    field->setFixedWidth(metrics.horizontalAdvance(QString(std::min(digits, 5) + 1, QLatin1Char('0'))) + 12);
    return field;
}

QPushButton* smallButton(const QString& text, const QString& name, QWidget* parent) {
    QPushButton* button = namedButton(text, name, parent);
    const QFontMetrics metrics(button->font());
    button->setFixedWidth(
        std::max(metrics.horizontalAdvance(text), metrics.horizontalAdvance(QStringLiteral(">>"))) + 14);
    return button;
}

QRadioButton* radio(const QString& text, QButtonGroup* group, int id, QLayout* layout) {
    auto* button = new QRadioButton(text);
    group->addButton(button, id);
    layout->addWidget(button);
    return button;
}

} // namespace

SettingsDialog::SettingsDialog(MainWindow& owner) : QDialog(&owner), shell(owner) {
    setModal(true);

    // Top row: language, RAM, ROM and tape.
    languageGroup = new QGroupBox(this);
    auto* languageLayout = new QVBoxLayout(languageGroup);
    languages = new QButtonGroup(this);
    french = radio({}, languages, 0, languageLayout);
    english = radio({}, languages, 1, languageLayout);
    languageLayout->addStretch();

    auto* ramGroup = new QGroupBox(QStringLiteral("Ram"), this);
    auto* ramLayout = new QVBoxLayout(ramGroup);
    ramSizes = new QButtonGroup(this);
    radio(QStringLiteral("Standard (16K)"), ramSizes, 0, ramLayout);
    radio(QStringLiteral("16K + 16K"), ramSizes, 1, ramLayout);
    radio(QStringLiteral("16K + 32K"), ramSizes, 2, ramLayout);

    auto* romGroup = new QGroupBox(QStringLiteral("Rom"), this);
    auto* romLayout = new QVBoxLayout(romGroup);
    romChoices = new QButtonGroup(this);
    radio(QStringLiteral("Basic 1.0"), romChoices, 0, romLayout);
    radio(QStringLiteral("Basic 1.1"), romChoices, 1, romLayout);
    radio(QStringLiteral("korvex.rom"), romChoices, 2, romLayout);

    tapeGroup = new QGroupBox(this);
    auto* tapeLayout = new QVBoxLayout(tapeGroup);
    audibleOutput = new QCheckBox(tapeGroup);
    writeEnabled = new QCheckBox(tapeGroup);
    actualSpeed = new QCheckBox(tapeGroup);
    for (QCheckBox* box : {audibleOutput, writeEnabled, actualSpeed}) tapeLayout->addWidget(box);

    auto* topRow = new QHBoxLayout;
    topRow->addWidget(languageGroup, 50);
    topRow->addWidget(ramGroup, 75);
    topRow->addWidget(romGroup, 60);
    topRow->addWidget(tapeGroup, 90);

    // Left column: devices above the frequency; right column: zoom above the volume.
    devicesGroup = new QGroupBox(this);
    auto* devicesLayout = new QVBoxLayout(devicesGroup);
    sdInterface = new QCheckBox(devicesGroup);
    devicesLayout->addWidget(sdInterface);
    tableTiming = new QCheckBox(devicesGroup);
    tableTiming->setObjectName(QStringLiteral("tableTiming"));
    devicesLayout->addWidget(tableTiming);
    devicesLayout->addStretch();

    zoomGroup = new QGroupBox(this);
    auto* zoomLayout = new QGridLayout(zoomGroup);
    widthLabel = new QLabel(zoomGroup);
    heightLabel = new QLabel(zoomGroup);
    widthUnit = new QLabel(zoomGroup);
    heightUnit = new QLabel(zoomGroup);
    zoomWidth = numberField(zoomGroup, 3);
    zoomHeight = numberField(zoomGroup, 3);
    zoomLayout->addWidget(widthLabel, 0, 0, Qt::AlignRight);
    zoomLayout->addWidget(zoomWidth, 0, 1);
    zoomLayout->addWidget(widthUnit, 0, 2);
    zoomLayout->addWidget(heightLabel, 1, 0, Qt::AlignRight);
    zoomLayout->addWidget(zoomHeight, 1, 1);
    zoomLayout->addWidget(heightUnit, 1, 2);
    auto* zoomButtons = new QHBoxLayout;
    for (const int32_t percent : zoomButtonPercents) {
        const QString label = QStringLiteral("%1%").arg(percent);
        QPushButton* button = smallButton(label, QStringLiteral("zoom%1").arg(percent), zoomGroup);
        connect(button, &QPushButton::clicked, this, [this, percent] {
            zoomWidth->setText(QString::number(percent));
            zoomHeight->setText(QString::number(percent));
        });
        zoomButtons->addWidget(button);
    }
    zoomLayout->addLayout(zoomButtons, 2, 0, 1, 3);
    zoomLayout->setColumnStretch(2, 1);

    frequencyGroup = new QGroupBox(this);
    auto* frequencyLayout = new QHBoxLayout(frequencyGroup);
    frequency = numberField(frequencyGroup, 9);
    frequencyLayout->addWidget(frequency);
    frequencyLayout->addWidget(new QLabel(QStringLiteral("kHz"), frequencyGroup));
    frequencyLayout->addStretch();
    frequencyLayout->setSpacing(2);
    const std::pair<const char*, FrequencyButton> frequencyButtons[] = {
        {"<<", FrequencyButton::half},   {"<", FrequencyButton::minusOne}, {"100%", FrequencyButton::nominal},
        {">", FrequencyButton::plusOne}, {">>", FrequencyButton::doubled},
    };
    for (const auto& [label, step] : frequencyButtons) {
        const QString text = QString::fromLatin1(label);
        QPushButton* button = smallButton(text, QStringLiteral("frequency") + text, frequencyGroup);
        connect(button, &QPushButton::clicked, this, [this, step] { stepFrequency(step); });
        frequencyLayout->addWidget(button);
    }

    volumeGroup = new QGroupBox(this);
    auto* volumeLayout = new QHBoxLayout(volumeGroup);
    QPushButton* quieter = smallButton(QStringLiteral("<"), QStringLiteral("volume<"), volumeGroup);
    QPushButton* louder = smallButton(QStringLiteral(">"), QStringLiteral("volume>"), volumeGroup);
    volumeBarBox = new QLineEdit(volumeGroup);
    volumeBarBox->setEnabled(false);
    volumeBarBox->setReadOnly(true);
    // Room for the longest bar.
    volumeBarBox->setMinimumWidth(
        QFontMetrics(volumeBarBox->font()).horizontalAdvance(toQString(volumeBar(maxVolume))) + 12);
    connect(quieter, &QPushButton::clicked, this, [this] { setVolume(volumeDown(volume)); });
    connect(louder, &QPushButton::clicked, this, [this] { setVolume(volumeUp(volume)); });
    volumeLayout->addWidget(quieter);
    volumeLayout->addWidget(volumeBarBox, 1);
    volumeLayout->addWidget(louder);

    auto* middle = new QGridLayout;
    middle->addWidget(devicesGroup, 0, 0);
    middle->addWidget(zoomGroup, 0, 1);
    middle->addWidget(frequencyGroup, 1, 0);
    middle->addWidget(volumeGroup, 1, 1);
    middle->setColumnStretch(0, 130);
    middle->setColumnStretch(1, 155);

    // Bottom row, in this order: Cancel, Restore the default values, Apply, OK (the default).
    cancelButton = new QPushButton(this);
    defaultsButton = new QPushButton(this);
    applyButton = new QPushButton(this);
    okButton = new QPushButton(this);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    defaultsButton->setObjectName(QStringLiteral("defaults"));
    applyButton->setObjectName(QStringLiteral("apply"));
    okButton->setObjectName(QStringLiteral("ok"));
    for (QPushButton* button : {cancelButton, defaultsButton, applyButton}) button->setAutoDefault(false);
    okButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancelButton, 50);
    buttons->addWidget(defaultsButton, 115);
    buttons->addWidget(applyButton, 55);
    buttons->addWidget(okButton, 55);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(defaultsButton, &QPushButton::clicked, this, [this] { showForm(defaultSettingsForm()); });
    connect(applyButton, &QPushButton::clicked, this, &SettingsDialog::apply);
    connect(okButton, &QPushButton::clicked, this, [this] {
        apply();
        accept();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(topRow);
    layout->addLayout(middle);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The zoom shown is that of the window as the user may have resized it.
    showForm(settingsFormFor(shell.machine(), shell.session(), shell.measureZoom()));
    setTexts();
}

QPushButton* SettingsDialog::button(const QString& objectName) const {
    return findChild<QPushButton*>(objectName);
}

SettingsForm SettingsDialog::form() const {
    SettingsForm f;
    f.language = french->isChecked() ? Language::french : Language::english;
    f.ramSize = ramSizes->checkedId();
    f.romChoice = romChoices->checkedId();
    f.audibleOutput = audibleOutput->isChecked();
    f.writeEnabled = writeEnabled->isChecked();
    f.actualSpeed = actualSpeed->isChecked();
    f.sdInterface = sdInterface->isChecked();
    f.tableTiming = tableTiming->isChecked();
    f.frequency = toUtf8(frequency->text());
    f.zoomWidth = toUtf8(zoomWidth->text());
    f.zoomHeight = toUtf8(zoomHeight->text());
    f.volume = volume;
    return f;
}

void SettingsDialog::showForm(const SettingsForm& f) {
    (f.language == Language::french ? french : english)->setChecked(true);
    if (QAbstractButton* ram = ramSizes->button(f.ramSize)) ram->setChecked(true);
    if (QAbstractButton* rom = romChoices->button(f.romChoice)) rom->setChecked(true);
    audibleOutput->setChecked(f.audibleOutput);
    writeEnabled->setChecked(f.writeEnabled);
    actualSpeed->setChecked(f.actualSpeed);
    sdInterface->setChecked(f.sdInterface);
    tableTiming->setChecked(f.tableTiming);
    frequency->setText(toQString(f.frequency));
    zoomWidth->setText(toQString(f.zoomWidth));
    zoomHeight->setText(toQString(f.zoomHeight));
    setVolume(f.volume);
}

// The texts of the message table, in the current language: on opening and after each Apply.
void SettingsDialog::setTexts() {
    const Language language = shell.session().options.language;
    const auto text = [language](int n) { return toQString(messageText(n, language)); };
    setWindowTitle(text(message::settingsCaption));
    languageGroup->setTitle(text(message::settingsLanguage));
    french->setText(text(message::settingsFrench));
    english->setText(text(message::settingsEnglish));
    tapeGroup->setTitle(text(message::settingsTape));
    audibleOutput->setText(text(message::settingsAudibleOutput));
    writeEnabled->setText(text(message::settingsWriteEnabled));
    actualSpeed->setText(text(message::settingsActualSpeed));
    devicesGroup->setTitle(text(message::settingsDevices));
    sdInterface->setText(text(message::sdInterface));
    tableTiming->setText(text(message::tableTiming));
    frequencyGroup->setTitle(text(message::settingsFrequency));
    volumeGroup->setTitle(text(message::settingsVolume));
    zoomGroup->setTitle(text(message::settingsZoom));
    widthLabel->setText(text(message::settingsZoomWidth));
    widthUnit->setText(text(message::settingsWidthUnit));
    heightLabel->setText(text(message::settingsZoomHeight));
    heightUnit->setText(text(message::settingsHeightUnit));
    cancelButton->setText(text(message::settingsCancel));
    defaultsButton->setText(text(message::settingsDefaults));
    applyButton->setText(text(message::settingsApply));
    okButton->setText(text(message::settingsOk));
}

void SettingsDialog::stepFrequency(FrequencyButton step) {
    frequency->setText(QString::number(korvex::stepFrequency(toUtf8(frequency->text()), step)));
}

void SettingsDialog::setVolume(int32_t value) {
    volume = std::clamp(value, 0, maxVolume);
    volumeBarBox->setText(toQString(volumeBar(volume)));
}

void SettingsDialog::apply() {
    Machine& machine = shell.machine();
    const SettingsForm f = form();
    applyImmediateSettings(machine, shell.session(), f);
    shell.applyLanguage();
    shell.sizeWindow();
    // A refused reboot keeps the old ROM and RAM; the radio buttons still show the refused
    // choice, as the user left them.
    applyMachineChoice(machine, shell.session(), f);
    shell.updateMenuStates();
    shell.refreshStatusBar();   // the tape unit's boxes too
    shell.savePreferencesNow(); // the timing lives in our own preferences file
    setTexts();
}

void showSettings(MainWindow& shell) {
    SettingsDialog dialog(shell);
    dialog.exec();
}

} // namespace korvex
