// KORVEX as a libretro core: the entry points a libretro front end (RetroArch) calls. The machine
// runs one presented frame per retro_run (frame_driver.h); everything here is the front end's
// side: content, firmware from the system folder, options, input, save states, memory map and
// the tapes of a playlist.
#include <libretro.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "chips/sd_card.h"
#include "chips/tape.h"
#include "driver/sound.h"
#include "formats/atomic_file.h"
#include "frontend/messages.h"
#include "libretro/content.h"
#include "libretro/core_options.h"
#include "libretro/core_state.h"
#include "libretro/frame_driver.h"
#include "libretro/retro_keys.h"
#include "machine/firmware_files.h"
#include "machine/keyboard.h"
#include "machine/live_keys.h"
#include "machine/snapshot.h"
#include "machine/typing.h"

namespace korvex::libretro {
namespace {

retro_environment_t environment = nullptr;
retro_video_refresh_t videoRefresh = nullptr;
retro_audio_sample_batch_t audioBatch = nullptr;
retro_input_poll_t inputPoll = nullptr;
retro_input_state_t inputState = nullptr;
retro_log_printf_t logPrintf = nullptr;

void logLine(int level, const std::string& text) {
    const retro_log_level retroLevel = level == 0   ? RETRO_LOG_INFO
                                       : level == 1 ? RETRO_LOG_WARN
                                                    : RETRO_LOG_ERROR;
    if (logPrintf)
        logPrintf(retroLevel, "[KORVEX] %s\n", text.c_str());
    else
        std::fprintf(stderr, "[KORVEX] %s\n", text.c_str());
}

// The number of joystick keys from NORD(0): north, east, south, west, button 1, button 2.
constexpr unsigned padButtons[joystickKeyCount] = {RETRO_DEVICE_ID_JOYPAD_UP,   RETRO_DEVICE_ID_JOYPAD_RIGHT,
                                                   RETRO_DEVICE_ID_JOYPAD_DOWN, RETRO_DEVICE_ID_JOYPAD_LEFT,
                                                   RETRO_DEVICE_ID_JOYPAD_B,    RETRO_DEVICE_ID_JOYPAD_A};
constexpr uint16_t padJoystickButtons = [] {
    uint16_t mask = 0;
    for (const unsigned id : padButtons) mask = static_cast<uint16_t>(mask | 1u << id);
    return mask;
}();
constexpr int characterKeyFrames = 3; // a character given without a key is held this long

struct Core {
    FrameDriver driver;
    Machine& machine = driver.machine;
    Session& session = driver.driver.session();
    CoreSettings settings;
    LiveKeyboard keyboard;
    std::string systemFolder; // RetroArch's system directory, with a separator
    std::string saveFolder;
    bool gameLoaded = false;
    std::string snapshotPath; // the content, when it is a snapshot: a reset restores it again
    bool canDupe = false;     // the front end shows the last picture again when given none
    bool padMasks = false;    // the front end gives a pad's buttons in one call

    // Content.
    StateSources sources; // tapes of the playlist, texts to type
    CoreExtras extras;
    bool tapeEjected = false;
    size_t selectedTape = 0; // the playlist's tape in the deck, or to go in when it closes
    size_t tapeRoom = 0;     // the largest tape, fixed for the run: states keep one size
    size_t stateBytes = 0;
    int geometryWidth = frameWidth40;

    // Input.
    std::array<uint16_t, 2> padHeld{}; // the joystick buttons of each pad at the last poll, by RetroPad id
    int characterRelease = 0;          // frames until the key of a keyless character is released
    std::vector<retro_memory_descriptor> memoryDescriptors;
};

std::unique_ptr<Core> core;

std::string withSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder;
}

std::string environmentFolder(unsigned command) {
    const char* folder = nullptr;
    if (environment && environment(command, &folder) && folder && *folder) return withSeparator(folder);
    return {};
}

void readSettings(CoreSettings& settings) {
    if (!environment) return;
    for (const OptionDefinition& option : optionDefinitions) {
        retro_variable variable{option.key, nullptr};
        if (environment(RETRO_ENVIRONMENT_GET_VARIABLE, &variable) && variable.value)
            applyOption(settings, option.key, variable.value);
    }
}

void offerOptions() {
    unsigned version = 0;
    if (environment(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version) && version >= 2) {
        static std::vector<retro_core_option_v2_definition> definitions;
        definitions.clear();
        for (const OptionDefinition& option : optionDefinitions) {
            retro_core_option_v2_definition definition{};
            definition.key = option.key;
            definition.desc = option.description;
            definition.info = option.info;
            for (size_t n = 0; n < std::size(option.values) && option.values[n].value; ++n)
                definition.values[n] = {option.values[n].value, option.values[n].label};
            definition.default_value = option.defaultValue;
            definitions.push_back(definition);
        }
        definitions.push_back({});
        static retro_core_options_v2 options{};
        options.categories = nullptr;
        options.definitions = definitions.data();
        environment(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2, &options);
        return;
    }
    static std::vector<std::string> texts;
    static std::vector<retro_variable> variables;
    texts.clear();
    variables.clear();
    for (const OptionDefinition& option : optionDefinitions) texts.push_back(variableText(option));
    for (size_t n = 0; n < texts.size(); ++n)
        variables.push_back({optionDefinitions[n].key, texts[n].c_str()});
    variables.push_back({nullptr, nullptr});
    environment(RETRO_ENVIRONMENT_SET_VARIABLES, variables.data());
}

// ---- Firmware ----------------------------------------------------------------------------

void loadCoreFirmware(Core& c) {
    FirmwarePaths paths;
    if (!c.systemFolder.empty()) {
        paths.folders.push_back(c.systemFolder + "korvex");
        paths.folders.push_back(c.systemFolder.substr(0, c.systemFolder.size() - 1)); // without its separator
    }
    std::string searched;
    for (const auto& folder : paths.folders) searched += (searched.empty() ? "" : ", ") + folder.string();
    logLine(0, "firmware looked for in " +
                   (searched.empty() ? std::string("no folder (no system directory)") : searched));
    const FirmwareReport report = c.driver.driver.loadFirmware(paths);
    for (const Warning& problem : report.problems) logLine(1, warningLine(problem, Language::english));
    for (int k = 0; k < firmwareKinds; ++k) {
        const FirmwareOrigin& origin = c.machine.firmware.origins[static_cast<size_t>(k)];
        const char* name = firmwareFiles[k].fileName;
        switch (origin.status) {
        case FirmwareStatus::builtin:
            logLine(0, std::string(name) + ": not found, our own firmware stands in");
            break;
        case FirmwareStatus::knownDump:
            logLine(0, std::string(name) + ": " + origin.dumpName + " from " + origin.path);
            break;
        case FirmwareStatus::badDump:
            logLine(1,
                    std::string(name) + ": " + origin.dumpName + " (a known bad dump) from " + origin.path);
            break;
        case FirmwareStatus::unknown:
            logLine(1, std::string(name) + ": an unknown image from " + origin.path);
            break;
        }
    }
    c.session.userRomPath = c.systemFolder + "korvex/korvex.rom";
}

// ---- Machine settings ----------------------------------------------------------------------

void updateMemoryMap(Core& c) {
    Machine& m = c.machine;
    c.memoryDescriptors.clear();
    retro_memory_descriptor rom{};
    rom.flags = RETRO_MEMDESC_CONST;
    rom.ptr = m.rom.image ? m.rom.image->data() : nullptr;
    rom.start = 0x0000;
    rom.len = romSize;
    if (rom.ptr) c.memoryDescriptors.push_back(rom);
    retro_memory_descriptor ram{};
    ram.flags = RETRO_MEMDESC_SYSTEM_RAM;
    ram.ptr = m.memory.ram.data();
    ram.start = 0x4000;
    ram.len = static_cast<size_t>(m.memory.ramTop - 0x3FFF);
    c.memoryDescriptors.push_back(ram);
    // The EF9345's own memory is outside the Z80's space: it is shown past it, at 0x10000.
    retro_memory_descriptor video{};
    video.flags = RETRO_MEMDESC_VIDEO_RAM;
    video.ptr = m.ef9345.vram.data();
    video.start = 0x10000;
    video.len = vramSize;
    c.memoryDescriptors.push_back(video);
    retro_memory_map map{c.memoryDescriptors.data(), static_cast<unsigned>(c.memoryDescriptors.size())};
    if (environment) environment(RETRO_ENVIRONMENT_SET_MEMORY_MAPS, &map);
}

void applyMachineSettings(Core& c) {
    Options options = c.session.options;
    options.romChoice = c.settings.romChoice;
    options.ramSize = c.settings.ramSize;
    c.driver.driver.applyOptions(options);
    c.driver.driver.setM1Wait(c.settings.m1Wait);
    c.driver.fastLoad = c.settings.fastLoad;
    c.keyboard.mode = c.settings.byCharacter ? KeyboardMode::byCharacter : KeyboardMode::byPosition;
}

// The tape's load command (Driver::loadCommand), typed once the machine reads a line.
void startAutoload(Core& c) {
    if (!c.settings.autoload || !c.machine.tape.loaded) return;
    c.sources.autoloadText = c.driver.driver.loadCommand();
    c.driver.driver.typeText(c.sources.autoloadText, true);
    c.session.typing.stepLimit = typingStepPerKey;
    c.extras.typing = TypingSource::autoload;
}

void startListing(Core& c) {
    loadClipboardText(c.session.typing, c.sources.listingText);
    typeOnceReady(c.session.typing);
    c.session.typing.stepLimit = typingStepPerKey;
    c.extras.typing = TypingSource::listing;
}

// Mounts tape `index` of the playlist, write-protected: RetroArch's content is not written to.
bool insertTape(Core& c, size_t index) {
    if (index >= c.sources.tapePaths.size()) return false;
    const std::string& path = c.sources.tapePaths[index];
    if (!c.driver.driver.mountTape(path, false)) {
        logLine(2, "the tape " + path + " could not be mounted");
        return false;
    }
    c.machine.tape.writeProtected = true;
    c.machine.tape.actualSpeed = c.settings.actualSpeed;
    c.extras.tapeIndex = static_cast<int32_t>(index);
    c.selectedTape = index;
    logLine(0, "tape " + path + " in the deck");
    return true;
}

size_t fileSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<size_t>(size);
}

// ---- Content -------------------------------------------------------------------------------

bool loadContent(Core& c, const char* contentPath) {
    Machine& m = c.machine;
    if (!contentPath) {
        logLine(0, "no content: the machine starts at its prompt");
        return true;
    }
    const std::string path = contentPath;
    if (const InputFile file(path, 0, true); !file.result()) {
        logLine(2, "content refused: " + path + ": " + file.result().error);
        return false;
    }
    switch (contentKind(path)) {
    case ContentKind::tape:
        c.sources.tapePaths = {path};
        if (!insertTape(c, 0)) return false;
        startAutoload(c);
        return true;
    case ContentKind::playlist: {
        const Playlist playlist = readPlaylist(path);
        if (!playlist.error.empty()) {
            logLine(2, "playlist refused: " + path + ": " + playlist.error);
            return false;
        }
        c.sources.tapePaths = playlist.tapes;
        if (!insertTape(c, 0)) return false;
        startAutoload(c);
        return true;
    }
    case ContentKind::snapshot: {
        const SnapshotResult restored = c.driver.driver.loadSnapshot(path);
        if (!restored) {
            logLine(2, "snapshot refused: " + path + ": " + restored.error);
            return false;
        }
        c.snapshotPath = path;
        if (m.tape.loaded) {
            c.sources.tapePaths = {m.tape.path};
            c.extras.tapeIndex = 0;
            m.tape.writeProtected = true;
        }
        c.settings.romChoice = c.session.options.romChoice;
        c.settings.ramSize = c.session.options.ramSize;
        logLine(0, "snapshot " + path + " restored");
        return true;
    }
    case ContentKind::sdImage:
        m.setSdInterface(true);
        c.driver.driver.hardReset();
        if (!c.driver.driver.mountSd(path)) {
            logLine(2, "SD image refused: " + path);
            return false;
        }
        c.driver.driver.hardReset(); // the disk ROM starts with the card in place
        logLine(0, "SD image " + path + " in the slot");
        return true;
    case ContentKind::listing: {
        std::vector<uint8_t> bytes;
        const ReadResult read = readFileBytes(path, typingFileLimit, bytes);
        if (!read) {
            logLine(2, "listing refused: " + path + ": " + read.error);
            return false;
        }
        if (bytes.empty()) {
            logLine(2, "listing refused: " + path + ": the file is empty");
            return false;
        }
        c.sources.listingText.assign(bytes.begin(), bytes.end());
        startListing(c);
        logLine(0, "listing " + path + " typed once the machine is ready");
        return true;
    }
    case ContentKind::unknown: break;
    }
    logLine(2, "content refused: " + path + ": not a kind this core loads (" + contentExtensions + ")");
    return false;
}

// ---- Input ---------------------------------------------------------------------------------

void onKeyboard(bool down, unsigned keycode, uint32_t character, uint16_t) {
    if (!core || !core->gameLoaded) return;
    Core& c = *core;
    const int32_t pcCode = pcCodeForRetroKey(keycode);
    if (pcCode == 0) {
        // Some front ends send a character on its own, after its key: it is typed as a short press.
        if (down && character != 0 && c.keyboard.mode == KeyboardMode::byCharacter &&
            c.characterRelease == 0) {
            constexpr int32_t characterOnlyCode = 0x1FF; // no PC key has it
            liveKeyEvent(c.machine, c.keyboard, characterOnlyCode, character, true);
            c.characterRelease = characterKeyFrames;
        }
        return;
    }
    liveKeyEvent(c.machine, c.keyboard, pcCode, down ? character : 0, down);
}

uint16_t readPad(const Core& c, unsigned port) {
    // One call for the whole pad where the front end can, as RetroArch can.
    if (c.padMasks)
        return static_cast<uint16_t>(inputState(port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_MASK)) &
               padJoystickButtons;
    uint16_t mask = 0;
    for (const unsigned id : padButtons)
        if (inputState(port, RETRO_DEVICE_JOYPAD, 0, id) != 0) mask = static_cast<uint16_t>(mask | 1u << id);
    return mask;
}

void pollPads(Core& c) {
    if (!inputPoll || !inputState) return;
    inputPoll();
    for (unsigned port = 0; port < 2; ++port) {
        const uint16_t held = readPad(c, port);
        const uint16_t changed = held ^ c.padHeld[port];
        if (!changed) continue; // most frames
        c.padHeld[port] = held;
        for (int b = 0; b < joystickKeyCount; ++b) {
            const unsigned id = padButtons[b];
            if (!((changed >> id) & 1)) continue;
            const int key = firstJoystickKey + static_cast<int>(port) * joystickKeyCount + b;
            if ((held >> id) & 1)
                c.driver.driver.keyDown(key);
            else
                c.driver.driver.keyUp(key);
        }
    }
    if (c.characterRelease > 0 && --c.characterRelease == 0)
        liveKeyEvent(c.machine, c.keyboard, 0x1FF, 0, false);
}

void checkOptionChanges(Core& c) {
    bool updated = false;
    if (!environment || !environment(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &updated) || !updated) return;
    CoreSettings next = c.settings;
    readSettings(next);
    if (next == c.settings) return;
    const bool restart = next.romChoice != c.settings.romChoice || next.ramSize != c.settings.ramSize;
    if (next.byCharacter != c.settings.byCharacter)
        releaseLiveKeys(c.machine.keyMatrix, c.machine.joysticks, c.keyboard);
    c.settings = next;
    applyMachineSettings(c);
    c.machine.tape.actualSpeed = c.settings.actualSpeed;
    if (restart) {
        logLine(0, "BASIC or memory changed: the machine restarts");
        c.driver.driver.hardReset();
        c.machine.tape.writeProtected = true;
        c.machine.tape.actualSpeed = c.settings.actualSpeed;
        updateMemoryMap(c);
    }
}

void setGeometry(Core& c, int width) {
    c.geometryWidth = width;
    retro_game_geometry geometry{static_cast<unsigned>(width), frameHeight, frameWidth80, frameHeight,
                                 4.0f / 3.0f};
    if (environment) environment(RETRO_ENVIRONMENT_SET_GEOMETRY, &geometry);
}

// ---- Disk control: the tapes of a playlist ---------------------------------------------------

bool RETRO_CALLCONV setEjectState(bool ejected) {
    if (!core) return false;
    Core& c = *core;
    if (ejected == c.tapeEjected) return true;
    if (ejected) {
        if (c.machine.tape.loaded && !c.driver.driver.ejectTape()) return false;
        c.extras.tapeIndex = -1;
        c.tapeEjected = true;
        return true;
    }
    c.tapeEjected = false;
    return c.selectedTape >= c.sources.tapePaths.size() || insertTape(c, c.selectedTape);
}

bool RETRO_CALLCONV getEjectState() {
    return core && core->tapeEjected;
}

unsigned RETRO_CALLCONV getImageIndex() {
    return core ? static_cast<unsigned>(core->selectedTape) : 0;
}

bool RETRO_CALLCONV setImageIndex(unsigned index) {
    if (!core || !core->tapeEjected) return false; // the deck takes a tape only while open
    if (index > core->sources.tapePaths.size()) return false;
    core->selectedTape = index; // the number of tapes means none
    return true;
}

unsigned RETRO_CALLCONV getNumImages() {
    return core ? static_cast<unsigned>(core->sources.tapePaths.size()) : 0;
}

bool RETRO_CALLCONV replaceImageIndex(unsigned index, const retro_game_info* info) {
    if (!core || index >= core->sources.tapePaths.size()) return false;
    if (!info || !info->path) {
        core->sources.tapePaths.erase(core->sources.tapePaths.begin() + index);
        return true;
    }
    if (contentKind(info->path) != ContentKind::tape) return false;
    core->sources.tapePaths[index] = info->path;
    core->tapeRoom = std::max(core->tapeRoom, fileSize(info->path) + static_cast<size_t>(tapeLoadSlack));
    return true;
}

bool RETRO_CALLCONV addImageIndex() {
    return false; // the state size is fixed at load: a new, larger tape would change it
}

bool RETRO_CALLCONV getImagePath(unsigned index, char* path, size_t length) {
    if (!core || index >= core->sources.tapePaths.size() || !path || length == 0) return false;
    std::snprintf(path, length, "%s", core->sources.tapePaths[index].c_str());
    return true;
}

bool RETRO_CALLCONV getImageLabel(unsigned index, char* label, size_t length) {
    if (!core || index >= core->sources.tapePaths.size() || !label || length == 0) return false;
    std::snprintf(label, length, "%s",
                  std::filesystem::path(core->sources.tapePaths[index]).filename().string().c_str());
    return true;
}

void offerDiskControl() {
    static retro_disk_control_ext_callback ext{setEjectState, getEjectState,     getImageIndex, setImageIndex,
                                               getNumImages,  replaceImageIndex, addImageIndex, nullptr,
                                               getImagePath,  getImageLabel};
    unsigned version = 0;
    if (environment(RETRO_ENVIRONMENT_GET_DISK_CONTROL_INTERFACE_VERSION, &version) && version >= 1) {
        environment(RETRO_ENVIRONMENT_SET_DISK_CONTROL_EXT_INTERFACE, &ext);
        return;
    }
    static retro_disk_control_callback basic{setEjectState, getEjectState,     getImageIndex, setImageIndex,
                                             getNumImages,  replaceImageIndex, addImageIndex};
    environment(RETRO_ENVIRONMENT_SET_DISK_CONTROL_INTERFACE, &basic);
}

} // namespace
} // namespace korvex::libretro

using namespace korvex;
using namespace korvex::libretro;

RETRO_API unsigned retro_api_version(void) {
    return RETRO_API_VERSION;
}

RETRO_API void retro_set_environment(retro_environment_t callback) {
    environment = callback;
    bool noGame = true;
    environment(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &noGame);
    offerOptions();
    offerDiskControl();
    static const retro_input_descriptor descriptors[] = {
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_UP, "Joystick 1 up"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_DOWN, "Joystick 1 down"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_LEFT, "Joystick 1 left"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_RIGHT, "Joystick 1 right"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_B, "Joystick 1 button 1"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_A, "Joystick 1 button 2"},
        {1, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_UP, "Joystick 2 up"},
        {1, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_DOWN, "Joystick 2 down"},
        {1, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_LEFT, "Joystick 2 left"},
        {1, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_RIGHT, "Joystick 2 right"},
        {1, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_B, "Joystick 2 button 1"},
        {1, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_A, "Joystick 2 button 2"},
        {0, 0, 0, 0, nullptr},
    };
    environment(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, const_cast<retro_input_descriptor*>(descriptors));
}

RETRO_API void retro_set_video_refresh(retro_video_refresh_t callback) {
    videoRefresh = callback;
}
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t callback) {
    audioBatch = callback;
}
RETRO_API void retro_set_input_poll(retro_input_poll_t callback) {
    inputPoll = callback;
}
RETRO_API void retro_set_input_state(retro_input_state_t callback) {
    inputState = callback;
}

RETRO_API void retro_init(void) {
    retro_log_callback log{};
    logPrintf = environment && environment(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &log) ? log.log : nullptr;
}

RETRO_API void retro_deinit(void) {
    core.reset();
    logPrintf = nullptr;
}

RETRO_API void retro_get_system_info(retro_system_info* info) {
    std::memset(info, 0, sizeof *info);
    info->library_name = "KORVEX";
    info->library_version = "0.1.0";
    info->valid_extensions = contentExtensions;
    info->need_fullpath = true; // tapes, snapshots and SD images are read by name, as the desktop does
    info->block_extract = false;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info* info) {
    std::memset(info, 0, sizeof *info);
    const int width = core ? core->geometryWidth : frameWidth40;
    info->geometry = {static_cast<unsigned>(width), frameHeight, frameWidth80, frameHeight, 4.0f / 3.0f};
    info->timing.fps = framesPerSecond;
    info->timing.sample_rate = soundSampleRate;
}

RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}

RETRO_API bool retro_load_game(const retro_game_info* game) {
    retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
    if (!environment || !environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
        logLine(2, "the front end cannot show XRGB8888 pictures");
        return false;
    }
    core = std::make_unique<Core>();
    Core& c = *core;
    c.driver.host.log = logLine;
    c.systemFolder = environmentFolder(RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY);
    c.saveFolder = environmentFolder(RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY);
    Machine& m = c.machine;
    c.session.programFolder = c.saveFolder.empty() ? c.systemFolder : c.saveFolder; // the printer's file
    c.session.keyMapPath = c.saveFolder.empty() ? std::string() : c.saveFolder + keyMapFileName;
    readSettings(c.settings);
    environment(RETRO_ENVIRONMENT_GET_CAN_DUPE, &c.canDupe);
    c.padMasks = environment(RETRO_ENVIRONMENT_GET_INPUT_BITMASKS, nullptr);
    loadCoreFirmware(c);
    applyMachineSettings(c);
    c.driver.driver.hardReset();
    if (!loadContent(c, game ? game->path : nullptr)) {
        core.reset();
        return false;
    }
    applyMachineSettings(c); // a snapshot brings its own BASIC and memory
    for (const std::string& tape : c.sources.tapePaths)
        c.tapeRoom = std::max(c.tapeRoom, fileSize(tape) + static_cast<size_t>(tapeLoadSlack));
    c.tapeRoom = std::max(c.tapeRoom, m.tape.bytes().size());
    c.stateBytes = stateSize(c.tapeRoom);
    updateMemoryMap(c);
    static const retro_keyboard_callback keyboard{onKeyboard};
    environment(RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK, const_cast<retro_keyboard_callback*>(&keyboard));
    c.gameLoaded = true;
    return true;
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info*, size_t) {
    return false;
}

RETRO_API void retro_unload_game(void) {
    if (!core) return;
    const Machine::WriteBack written = core->driver.driver.writeBack();
    if (!written.sd) logLine(2, "the SD image could not be written back: " + written.sd.error);
    core.reset();
}

RETRO_API unsigned retro_get_region(void) {
    return RETRO_REGION_PAL;
}

RETRO_API void retro_reset(void) {
    if (!core) return;
    Core& c = *core;
    c.driver.driver.hardReset();
    if (!c.snapshotPath.empty()) {
        if (const SnapshotResult restored = c.driver.driver.loadSnapshot(c.snapshotPath); !restored)
            logLine(2, "snapshot refused: " + c.snapshotPath + ": " + restored.error);
    }
    c.machine.tape.writeProtected = true;
    c.machine.tape.actualSpeed = c.settings.actualSpeed;
    releaseLiveKeys(c.machine.keyMatrix, c.machine.joysticks, c.keyboard);
    c.padHeld = {};
    c.driver.driver.stopTyping();
    c.extras.typing = TypingSource::none;
    if (!c.sources.listingText.empty())
        startListing(c);
    else
        startAutoload(c);
}

RETRO_API void retro_run(void) {
    if (!core) return;
    Core& c = *core;
    checkOptionChanges(c);
    pollPads(c);
    runFrame(c.driver);
    if (c.extras.typing != TypingSource::none && !c.session.typing.text) c.extras.typing = TypingSource::none;
    const int width = c.driver.frameWidth;
    if (width != c.geometryWidth) setGeometry(c, width);
    // An unchanged picture is not sent again where the front end can show the last one.
    const bool send = c.driver.frameChanged || !c.canDupe;
    c.driver.frameChanged = false;
    if (videoRefresh)
        videoRefresh(send ? c.driver.frame.data() : nullptr, static_cast<unsigned>(width), frameHeight,
                     static_cast<size_t>(width) * sizeof(uint32_t));
    if (audioBatch && !c.driver.samples.empty())
        audioBatch(c.driver.samples.data(), c.driver.samples.size() / 2);
}

RETRO_API size_t retro_serialize_size(void) {
    return core ? core->stateBytes : 0;
}

RETRO_API bool retro_serialize(void* data, size_t size) {
    if (!core || !data || size < core->stateBytes) return false;
    if (!saveState(core->driver, core->extras, {static_cast<uint8_t*>(data), core->stateBytes})) {
        logLine(2, "the save state has no room for the tape");
        return false;
    }
    return true;
}

RETRO_API bool retro_unserialize(const void* data, size_t size) {
    if (!core) return false;
    static const uint8_t nothing = 0;
    const std::span<const uint8_t> state =
        data ? std::span(static_cast<const uint8_t*>(data), size) : std::span(&nothing, 0);
    std::string error;
    if (!loadState(core->driver, core->extras, core->sources, state, error)) {
        logLine(2, "save state refused: " + error);
        return false;
    }
    Core& c = *core;
    // The joysticks as the state holds them: the next poll moves them to the pads as they are.
    for (size_t port = 0; port < 2; ++port) {
        c.padHeld[port] = 0;
        for (size_t b = 0; b < joystickKeyCount; ++b)
            if (!(c.machine.joysticks.bytes[port] & (1u << b)))
                c.padHeld[port] = static_cast<uint16_t>(c.padHeld[port] | 1u << padButtons[b]);
    }
    c.tapeEjected = !c.machine.tape.loaded && !c.sources.tapePaths.empty();
    if (c.extras.tapeIndex >= 0) c.selectedTape = static_cast<size_t>(c.extras.tapeIndex);
    return true;
}

RETRO_API void retro_cheat_reset(void) {}
RETRO_API void retro_cheat_set(unsigned, bool, const char*) {}

RETRO_API void* retro_get_memory_data(unsigned id) {
    if (!core) return nullptr;
    if (id == RETRO_MEMORY_SYSTEM_RAM) return core->machine.memory.ram.data();
    if (id == RETRO_MEMORY_VIDEO_RAM) return core->machine.ef9345.vram.data();
    return nullptr;
}

RETRO_API size_t retro_get_memory_size(unsigned id) {
    if (!core) return 0;
    if (id == RETRO_MEMORY_SYSTEM_RAM) return static_cast<size_t>(core->machine.memory.ramTop - 0x3FFF);
    if (id == RETRO_MEMORY_VIDEO_RAM) return vramSize;
    return 0;
}
