// The web page's side in WebAssembly: one machine and its driver, called by korvex-page.js once
// per frame. Files the page is given (ROM images, tapes, snapshots, texts) are written into the
// module's in-memory file system first and used from there by the same code as on the desktop.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "formats/digest.h"
#include "frontend/dom_key_codes.h"
#include "frontend/firmware_texts.h"
#include "frontend/messages.h"
#include "machine/key_buttons.h"
#include "machine/keyboard.h"
#include "machine/live_keys.h"
#include "machine/screen_text.h"

using namespace korvex;

// A warning is shown on the page, in its language.
EM_JS(void, korvexShowWarning, (const char* text), { Module.onWarning(UTF8ToString(text)); });

namespace {

constexpr const char* firmwareFolder = "/firmware";

class WebHost : public Host {
  public:
    void postWarning(const Warning& warning) override {
        korvexShowWarning(warningLine(warning, language).c_str());
    }
    std::uint64_t nowMicroseconds() override {
        return static_cast<std::uint64_t>(emscripten_get_now() * 1000.0);
    }
    // Emscripten's standard output is the browser's console.
    void logLine(std::string_view line) override {
        std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
    }

    Language language = Language::english;
};

struct Page {
    WebHost host;
    std::unique_ptr<Machine> machine;
    std::unique_ptr<Driver> driver;
    LiveKeyboard live;
    std::vector<uint8_t> rgba; // the picture as ImageData wants it: R, G, B, A in memory order
    std::string text;          // the last text handed to the page
};

Page page;

// The page's number for its language: 0 French, anything else English.
Language pageLanguage(int number) {
    return number == 0 ? Language::french : Language::english;
}

} // namespace

extern "C" {

// (Re)starts the machine: the firmware found in /firmware (ours in place of what is missing),
// the memory size (0 16K, 1 32K, 2 48K) and the timing, then power on.
EMSCRIPTEN_KEEPALIVE void kv_start(int ramSize, int m1Wait, int language) {
    page.host.language = pageLanguage(language);
    page.driver.reset();
    page.machine = std::make_unique<Machine>(page.host);
    page.driver = std::make_unique<Driver>(*page.machine);
    FirmwarePaths paths;
    paths.folders = {firmwareFolder};
    for (const Warning& problem : page.driver->loadFirmware(paths).problems) page.host.postWarning(problem);
    Options options;
    setDefaultOptions(options);
    options.language = page.host.language;
    options.ramSize = ramSize >= 0 && ramSize <= 2 ? ramSize : 0;
    page.driver->applyOptions(options);
    page.driver->setM1Wait(m1Wait != 0);
    page.driver->hardReset();
    page.live = LiveKeyboard{page.live.mode};
}

EMSCRIPTEN_KEEPALIVE void kv_set_language(int language) {
    page.host.language = pageLanguage(language);
}

// The page computed this image's SHA-1 with the browser's digest: firmware is known by it.
EMSCRIPTEN_KEEPALIVE void kv_remember_sha1(const uint8_t* bytes, int size, const char* hex) {
    if (bytes && size > 0) rememberSha1({bytes, static_cast<size_t>(size)}, hex);
}

EMSCRIPTEN_KEEPALIVE void kv_run_frame() {
    page.driver->runFrame();
}

// Test and benchmark hook: `frames` frames at once, as the headless program runs them.
EMSCRIPTEN_KEEPALIVE void kv_run_frames(int frames) {
    page.driver->runFrames(frames);
}

EMSCRIPTEN_KEEPALIVE int kv_picture_width() {
    return ScreenBuffer::width / page.machine->renderer.config.pixelRepeat;
}
EMSCRIPTEN_KEEPALIVE int kv_picture_height() {
    return ScreenBuffer::height;
}
EMSCRIPTEN_KEEPALIVE double kv_picture_changes() {
    return static_cast<double>(page.driver->screen().changes);
}

// The picture as the screenshots hold it: every pixelRepeat-th pixel of each line.
EMSCRIPTEN_KEEPALIVE const uint8_t* kv_picture() {
    const int repeat = page.machine->renderer.config.pixelRepeat;
    const int width = ScreenBuffer::width / repeat;
    page.rgba.resize(static_cast<size_t>(width) * ScreenBuffer::height * 4);
    const uint32_t* pixels = page.driver->framePixels();
    uint8_t* out = page.rgba.data();
    for (int y = 0; y < ScreenBuffer::height; ++y) {
        const uint32_t* row = pixels + static_cast<size_t>(y) * ScreenBuffer::width;
        for (int x = 0; x < width; ++x, out += 4) {
            const uint32_t pixel = row[x * repeat];
            out[0] = static_cast<uint8_t>(pixel >> 16);
            out[1] = static_cast<uint8_t>(pixel >> 8);
            out[2] = static_cast<uint8_t>(pixel);
            out[3] = 0xFF;
        }
    }
    return page.rgba.data();
}

// The last frame's sound: kv_sample_count() unsigned 8-bit samples at kv_sample_rate().
EMSCRIPTEN_KEEPALIVE const uint8_t* kv_samples() {
    return page.driver->frameSamples().data();
}
EMSCRIPTEN_KEEPALIVE int kv_sample_count() {
    return static_cast<int>(page.driver->frameSamples().size());
}
EMSCRIPTEN_KEEPALIVE int kv_sample_rate() {
    return Driver::sampleRate;
}
EMSCRIPTEN_KEEPALIVE int kv_fast() {
    return page.driver->runningFast() ? 1 : 0;
}

// ---- Input ------------------------------------------------------------------------------------

EMSCRIPTEN_KEEPALIVE void kv_set_keyboard_mode(int byCharacter) {
    releaseLiveKeys(page.machine->keyMatrix, page.machine->joysticks, page.live);
    page.live.mode = byCharacter ? KeyboardMode::byCharacter : KeyboardMode::byPosition;
}

// A key of the PC keyboard: its KeyboardEvent.code and, for a press, the character its key gives
// (0 for none), as the desktop's key events.
EMSCRIPTEN_KEEPALIVE int kv_key_event(const char* code, int character, int down) {
    const int32_t pcCode = pcCodeOfDomCode(code);
    if (pcCode == 0) return 0;
    liveKeyEvent(*page.machine, page.live, pcCode, static_cast<uint32_t>(character), down != 0);
    return 1;
}

EMSCRIPTEN_KEEPALIVE void kv_release_keys() {
    releaseLiveKeys(page.machine->keyMatrix, page.machine->joysticks, page.live);
}

// A VG5000 key by number (the on-screen keyboard).
EMSCRIPTEN_KEEPALIVE void kv_vg_key(int key, int down) {
    setKey(*page.machine, key, down != 0);
}

// Joystick 0 or 1: x, y in 0-65535 (centre 32767) and the fire button.
EMSCRIPTEN_KEEPALIVE void kv_joystick(int joystick, int x, int y, int fire) {
    if (joystick < 0 || joystick > 1) return;
    joystickMove(page.machine->joysticks, joystick, x, y);
    joystickButton(page.machine->joysticks, joystick, fire != 0);
}

EMSCRIPTEN_KEEPALIVE int kv_type_text(const char* utf8, int onceReady) {
    return page.driver->typeText(utf8, onceReady != 0) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int kv_typing() {
    return page.driver->typing() ? 1 : 0;
}

// The on-screen keyboard: "key x y width height legend" lines.
EMSCRIPTEN_KEEPALIVE const char* kv_keyboard_layout() {
    page.text.clear();
    for (const KeyPlace& place : graphicKeyboardPlaces()) {
        page.text += std::to_string(place.key) + ' ' + std::to_string(place.x) + ' ' +
                     std::to_string(place.y) + ' ' + std::to_string(place.width) + ' ' +
                     std::to_string(place.height) + ' ' + keyLegend(faceKey(place.key)) + '\n';
    }
    return page.text.c_str();
}

// ---- Media --------------------------------------------------------------------------------------

EMSCRIPTEN_KEEPALIVE int kv_mount_tape(const char* path, int writable) {
    return page.driver->mountTape(path, writable != 0) ? 1 : 0;
}
// A tape given to the page: mounted writable (the page offers it back as a download), then the
// load command typed once the machine reads a line (Driver::loadCommand).
EMSCRIPTEN_KEEPALIVE int kv_load_tape(const char* path) {
    if (!page.driver->mountTape(path, true)) return 0;
    page.driver->typeText(page.driver->loadCommand(), true);
    return 1;
}

EMSCRIPTEN_KEEPALIVE int kv_eject_tape() {
    return page.driver->ejectTape() ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int kv_mount_sd(const char* path) {
    return page.driver->mountSd(path) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int kv_type_file(const char* path) {
    ReadResult why;
    if (page.driver->typeFile(path, &why, true)) return 1;
    page.host.postWarning({0, path, why.reason, why.systemError});
    return 0;
}

// A snapshot failure is shown as a warning; 1 on success.
EMSCRIPTEN_KEEPALIVE int kv_load_snapshot(const char* path) {
    const SnapshotResult result = page.driver->loadSnapshot(path);
    if (!result)
        page.host.postWarning(
            {0, std::string(path) + ": " + result.error, result.reason, result.systemError});
    return result ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int kv_save_snapshot(const char* path) {
    const SnapshotResult result = page.driver->saveSnapshot(path);
    if (!result)
        page.host.postWarning(
            {0, std::string(path) + ": " + result.error, result.reason, result.systemError});
    return result ? 1 : 0;
}

// The tape and SD image back into their files, for a download.
EMSCRIPTEN_KEEPALIVE int kv_write_back() {
    const Machine::WriteBack result = page.driver->writeBack();
    return result.tape.ok && result.sd.ok ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* kv_tape_path() {
    page.text = page.machine->tape.path;
    return page.text.c_str();
}

// ---- Texts --------------------------------------------------------------------------------------

EMSCRIPTEN_KEEPALIVE const char* kv_screen_text() {
    page.text.clear();
    for (const std::string& line : screenText(page.machine->renderer, page.machine->ef9345))
        page.text += line + '\n';
    return page.text.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* kv_firmware_text() {
    page.text = firmwareOriginText(page.machine->firmware, page.host.language);
    return page.text.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* kv_message(int n, int language) {
    page.text = messageText(n, pageLanguage(language));
    return page.text.c_str();
}

EMSCRIPTEN_KEEPALIVE void kv_set_pause(int on) {
    page.driver->setPause(on != 0);
}
EMSCRIPTEN_KEEPALIVE void kv_reset() {
    page.driver->reset();
}

} // extern "C"
