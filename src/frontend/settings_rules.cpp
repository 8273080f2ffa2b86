#include "frontend/settings_rules.h"

#include <algorithm>
#include <limits>

#include "driver/driver.h"
#include "machine/machine.h"

namespace korvex {

namespace {

constexpr int32_t nominalFrequencyKHz = 4000;
constexpr int32_t maxZoomField = 999; // what the three-digit fields can hold

int32_t limitFrequency(int64_t kHz) {
    return static_cast<int32_t>(std::clamp<int64_t>(kHz, minFrequencyKHz, maxFrequencyKHz));
}

// A radio group with nothing checked keeps the current value.
int32_t chosenOr(int32_t chosen, int32_t current, int32_t last) {
    return chosen >= 0 && chosen <= last ? chosen : current;
}

} // namespace

SettingsForm settingsFormFor(const Machine& machine, const Session& session, ZoomFactors shownZoom) {
    const Options& options = session.options;
    SettingsForm form;
    form.language = options.language;
    form.ramSize = options.ramSize;
    form.romChoice = static_cast<int32_t>(options.romChoice);
    form.audibleOutput = machine.tape.audibleOutput;
    form.writeEnabled = !machine.tape.writeProtected;
    form.actualSpeed = machine.tape.actualSpeed;
    form.sdInterface = options.sdInterface;
    form.tableTiming = !machine.m1Wait;
    form.frequency = std::to_string(options.frequencyKHz);
    form.zoomWidth = std::to_string(std::max(0, shownZoom.width));
    form.zoomHeight = std::to_string(std::max(0, shownZoom.height));
    form.volume = std::clamp(options.volume, 0, maxVolume);
    return form;
}

SettingsForm defaultSettingsForm() {
    return SettingsForm{};
}

uint32_t fieldNumber(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    if (text.empty()) return 0;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(c - '0'),
                                   std::numeric_limits<uint32_t>::max());
    }
    return static_cast<uint32_t>(value);
}

int64_t stepFrequency(std::string_view field, FrequencyButton button) {
    // Each button guards only the side it moves towards; Apply limits the rest.
    const int64_t value = fieldNumber(field);
    switch (button) {
    case FrequencyButton::half: return std::max<int64_t>(value / 2, minFrequencyKHz);
    case FrequencyButton::minusOne: return std::max<int64_t>(value - 1, minFrequencyKHz);
    case FrequencyButton::nominal: return nominalFrequencyKHz;
    case FrequencyButton::plusOne: return std::min<int64_t>(value + 1, maxFrequencyKHz);
    case FrequencyButton::doubled: return std::min<int64_t>(value * 2, maxFrequencyKHz);
    }
    return nominalFrequencyKHz;
}

int32_t frequencyFromField(std::string_view field) {
    return limitFrequency(fieldNumber(field));
}

int32_t zoomFromField(std::string_view field) {
    return static_cast<int32_t>(std::min<uint32_t>(fieldNumber(field), maxZoomField));
}

int32_t volumeDown(int32_t volume) {
    return volume > 0 ? volume - 1 : volume;
}

int32_t volumeUp(int32_t volume) {
    return volume < maxVolume ? volume + 1 : volume;
}

std::string volumeBar(int32_t volume) {
    return std::string(static_cast<size_t>(std::clamp(volume, 0, maxVolume)) * 8, '|');
}

bool applyImmediateSettings(Machine& machine, Session& session, const SettingsForm& form) {
    Options& options = session.options;
    options.frequencyKHz = frequencyFromField(form.frequency);
    const bool languageChanged = form.language != options.language;
    options.language = form.language;
    options.zoomWidth = zoomFromField(form.zoomWidth);
    options.zoomHeight = zoomFromField(form.zoomHeight);
    machine.tape.audibleOutput = form.audibleOutput;
    machine.tape.writeProtected = !form.writeEnabled;
    machine.tape.actualSpeed = form.actualSpeed;
    // The disk ROM's window at 0xE000-0xEFFF follows at once, without a reset.
    if (options.sdInterface != form.sdInterface) setSdInterface(machine, session, form.sdInterface);
    machine.m1Wait = !form.tableTiming; // read at every core call: no reset needed
    options.volume = std::clamp(form.volume, 0, maxVolume);
    configureHardware(machine, session); // the clock at once
    return languageChanged;
}

RebootOutcome applyMachineChoice(Machine& machine, Session& session, const SettingsForm& form) {
    Options& options = session.options;
    const int32_t ramSize = chosenOr(form.ramSize, options.ramSize, 2);
    const auto romChoice = static_cast<RomChoice>(
        chosenOr(form.romChoice, static_cast<int32_t>(options.romChoice), lastRomChoice));
    RebootOutcome outcome = RebootOutcome::none;
    if (ramSize != options.ramSize || romChoice != options.romChoice) {
        if (machine.host.confirm(messageRebootNeeded)) {
            options.romChoice = romChoice;
            setRamSize(machine, session, ramSize);
            hardResetWithFiles(machine, session);
            outcome = RebootOutcome::rebooted;
        } else {
            outcome = RebootOutcome::refused;
        }
    }
    machine.updateBandPeriod();
    return outcome;
}

} // namespace korvex
