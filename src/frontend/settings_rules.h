// What the settings dialog decides, without any toolkit: the values its controls start from,
// the frequency, zoom and volume buttons, "Restore the default values", and Apply.
//
// The dialog keeps everything in its controls until Apply or OK. The form below is the state of
// those controls; the number fields are kept as the text the user typed, read as the edit boxes
// read them (an unsigned number, anything else 0).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/options.h"
#include "frontend/presentation.h"

namespace korvex {

struct Machine;
struct Session;

struct SettingsForm {
    Language language = Language::french;
    int32_t ramSize = 0;   // 0 16K, 1 16K + 16K, 2 16K + 32K; -1 none checked
    int32_t romChoice = 1; // 0 BASIC 1.0, 1 BASIC 1.1, 2 korvex.rom; -1 none checked
    bool audibleOutput = true;
    bool writeEnabled = false; // the tape's writeProtected, inverted
    bool actualSpeed = false;
    bool sdInterface = false;
    bool tableTiming = false;       // without the real VG5000's M1 wait state (our own preferences file)
    std::string frequency = "4000"; // kHz
    std::string zoomWidth = "200";  // percent of 336 pixels
    std::string zoomHeight = "200"; // percent of 270 pixels
    int32_t volume = 4;             // 0-9
};

// The controls on opening: the machine's settings, with the zoom measured from the window as
// the user may have resized it.
SettingsForm settingsFormFor(const Machine& machine, const Session& session, ZoomFactors shownZoom);

// "Restore the default values": French, 16K, BASIC 1.1, audible output, write-protected, no
// actual speed, no SD interface, the real VG5000's timing, 4000 kHz, 200 % x 200 %, volume 4.
SettingsForm defaultSettingsForm();

// A number field as an unsigned number: digits only, surrounding spaces allowed; anything else
// (empty, a sign, letters) is 0. A number too large for 32 bits gives the largest one.
uint32_t fieldNumber(std::string_view text);

enum class FrequencyButton {
    half,     // "<<"
    minusOne, // "<"
    nominal,  // "100%"
    plusOne,  // ">"
    doubled,  // ">>"
};
// The frequency a button writes back into the field: "<<" and "<" never below 400 kHz, ">" and
// ">>" never above 40000; a value typed outside the range stays outside until Apply limits it.
int64_t stepFrequency(std::string_view field, FrequencyButton button);

// The frequency Apply stores: the field limited to 400-40000 (empty or not a number gives 400).
int32_t frequencyFromField(std::string_view field);
// A zoom field as Apply stores it: 0 is kept (a window without a picture area), anything above
// 999 gives 999, so that the window size stays a sane number.
int32_t zoomFromField(std::string_view field);

// The zoom buttons: 100, 200, 300 or 400 % for both directions.
inline constexpr int32_t zoomButtonPercents[] = {100, 200, 300, 400};

// The volume buttons: "<" lowers while above 0, ">" raises while 8 or less, so the dialog
// reaches 9, one more than the options file keeps.
int32_t volumeDown(int32_t volume);
int32_t volumeUp(int32_t volume);
// The bar shown for a volume: 8 "|" per step.
std::string volumeBar(int32_t volume);

// Apply and OK, first part: frequency, language, zoom, tape switches, SD interface, timing and
// volume take effect at once. Returns whether the language changed. The front end then applies the
// language to its texts and sizes the window.
bool applyImmediateSettings(Machine& machine, Session& session, const SettingsForm& form);

enum class RebootOutcome {
    none,     // neither the ROM nor the RAM changed
    rebooted, // confirmed: the new ROM and RAM are in, the machine was rebuilt by a hard reset
    refused,  // the user said no: ROM and RAM keep their values, everything else stays applied
};
// Apply and OK, second part: a change of ROM or RAM is confirmed first (message 15, through the
// machine's host, which pauses the processor during the box) and then needs a hard reset. The
// band period follows the frequency either way.
RebootOutcome applyMachineChoice(Machine& machine, Session& session, const SettingsForm& form);

inline constexpr int messageRebootNeeded = 15;

} // namespace korvex
