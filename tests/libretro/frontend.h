// A small libretro front end for the tests: loads korvex_libretro.so with dlopen and calls its
// entry points as RetroArch would, keeping what the core gives back (frames, samples, log lines,
// the memory map, the disk-control and keyboard callbacks).
#pragma once

#include <dlfcn.h>
#include <libretro.h>

#include <array>
#include <bitset>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace korvex::testing {

struct LogLine {
    retro_log_level level;
    std::string text;
};

class Frontend {
  public:
    // The core's entry points.
    struct Api {
        void (*init)();
        void (*deinit)();
        void (*setEnvironment)(retro_environment_t);
        void (*setVideo)(retro_video_refresh_t);
        void (*setAudioBatch)(retro_audio_sample_batch_t);
        void (*setInputPoll)(retro_input_poll_t);
        void (*setInputState)(retro_input_state_t);
        void (*getSystemInfo)(retro_system_info*);
        void (*getAvInfo)(retro_system_av_info*);
        bool (*loadGame)(const retro_game_info*);
        void (*unloadGame)();
        void (*run)();
        void (*reset)();
        size_t (*serializeSize)();
        bool (*serialize)(void*, size_t);
        bool (*unserialize)(const void*, size_t);
        void* (*memoryData)(unsigned);
        size_t (*memorySize)(unsigned);
    };

    // Options as the front end stores them; the core reads them at load and when told they changed.
    std::map<std::string, std::string> options;
    std::string systemFolder;
    std::string saveFolder;
    unsigned optionsVersion = 2;

    // What the core gave back.
    std::vector<uint32_t> frame;
    unsigned width = 0, height = 0;
    std::vector<int16_t> samples; // of the last run() call, stereo pairs
    bool keepSamples = true;      // false: they are dropped as they come (a benchmark's front end)
    bool keepFrames = true;       // the same for the pictures
    std::vector<LogLine> log;
    std::vector<retro_memory_descriptor> memoryMap;
    retro_keyboard_event_t keyboard = nullptr;
    retro_disk_control_ext_callback disk{};
    bool diskSet = false;
    std::vector<std::string> optionKeys;
    unsigned geometryChanges = 0;
    // Input: pad buttons held, by port and button id; given in one mask per pad when asked.
    std::array<std::bitset<16>, 2> pads{};
    bool padMasks = true;

    Api api{};

    explicit Frontend(const char* corePath) {
        instance() = this;
        handle_ = dlopen(corePath, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            error = dlerror();
            return;
        }
        bind(api.init, "retro_init");
        bind(api.deinit, "retro_deinit");
        bind(api.setEnvironment, "retro_set_environment");
        bind(api.setVideo, "retro_set_video_refresh");
        bind(api.setAudioBatch, "retro_set_audio_sample_batch");
        bind(api.setInputPoll, "retro_set_input_poll");
        bind(api.setInputState, "retro_set_input_state");
        bind(api.getSystemInfo, "retro_get_system_info");
        bind(api.getAvInfo, "retro_get_system_av_info");
        bind(api.loadGame, "retro_load_game");
        bind(api.unloadGame, "retro_unload_game");
        bind(api.run, "retro_run");
        bind(api.reset, "retro_reset");
        bind(api.serializeSize, "retro_serialize_size");
        bind(api.serialize, "retro_serialize");
        bind(api.unserialize, "retro_unserialize");
        bind(api.memoryData, "retro_get_memory_data");
        bind(api.memorySize, "retro_get_memory_size");
    }
    ~Frontend() {
        if (loaded_) api.unloadGame();
        if (initialised_) api.deinit();
        if (handle_) dlclose(handle_);
        instance() = nullptr;
    }
    Frontend(const Frontend&) = delete;
    Frontend& operator=(const Frontend&) = delete;

    std::string error; // why the core could not be opened

    // retro_set_environment ... retro_init, as a front end starts a core.
    void start() {
        api.setEnvironment(environment);
        api.setVideo(video);
        api.setAudioBatch(audio);
        api.setInputPoll(poll);
        api.setInputState(input);
        api.init();
        initialised_ = true;
    }
    bool load(const std::string& path) {
        retro_game_info info{};
        info.path = path.c_str();
        loaded_ = api.loadGame(path.empty() ? nullptr : &info);
        return loaded_;
    }
    void unload() {
        if (loaded_) api.unloadGame();
        loaded_ = false;
    }
    void run(int frames = 1) {
        for (int n = 0; n < frames; ++n) {
            samples.clear();
            api.run();
        }
    }
    void changeOption(const std::string& key, const std::string& value) {
        options[key] = value;
        optionsUpdated_ = true;
    }
    void key(bool down, unsigned code, uint32_t character) {
        if (keyboard) keyboard(down, code, character, 0);
    }
    std::vector<uint8_t> serialize() {
        std::vector<uint8_t> state(api.serializeSize());
        if (!api.serialize(state.data(), state.size())) state.clear();
        return state;
    }
    uint8_t* ram() { return static_cast<uint8_t*>(api.memoryData(RETRO_MEMORY_SYSTEM_RAM)); }
    uint8_t peek(uint16_t address) { return ram()[address - 0x4000]; }
    bool logged(retro_log_level level, const std::string& part) const {
        for (const LogLine& line : log)
            if (line.level == level && line.text.find(part) != std::string::npos) return true;
        return false;
    }

  private:
    template <class F> void bind(F& function, const char* name) {
        function = reinterpret_cast<F>(dlsym(handle_, name));
        if (!function && error.empty()) error = std::string("missing ") + name;
    }

    static Frontend*& instance() {
        static Frontend* current = nullptr;
        return current;
    }

    static void logPrintf(retro_log_level level, const char* format, ...) {
        char text[2048];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
        instance()->log.push_back({level, text});
    }

    static bool environment(unsigned command, void* data) {
        Frontend& f = *instance();
        switch (command) {
        case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
            static_cast<retro_log_callback*>(data)->log = logPrintf;
            return true;
        case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY:
            *static_cast<const char**>(data) = f.systemFolder.c_str();
            return true;
        case RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY:
            *static_cast<const char**>(data) = f.saveFolder.c_str();
            return true;
        case RETRO_ENVIRONMENT_GET_CAN_DUPE: *static_cast<bool*>(data) = true; return true;
        case RETRO_ENVIRONMENT_GET_INPUT_BITMASKS: return f.padMasks;
        case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
            return *static_cast<retro_pixel_format*>(data) == RETRO_PIXEL_FORMAT_XRGB8888;
        case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION:
            *static_cast<unsigned*>(data) = f.optionsVersion;
            return true;
        case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2: {
            const auto* options = static_cast<const retro_core_options_v2*>(data);
            for (const auto* d = options->definitions; d->key; ++d) {
                f.optionKeys.push_back(d->key);
                if (!f.options.count(d->key)) f.options[d->key] = d->default_value;
            }
            return true;
        }
        case RETRO_ENVIRONMENT_SET_VARIABLES:
            for (const auto* v = static_cast<const retro_variable*>(data); v->key; ++v) {
                f.optionKeys.push_back(v->key);
                const std::string text = v->value;
                const size_t start = text.find("; ") + 2;
                if (!f.options.count(v->key))
                    f.options[v->key] = text.substr(start, text.find('|', start) - start);
            }
            return true;
        case RETRO_ENVIRONMENT_GET_VARIABLE: {
            auto* variable = static_cast<retro_variable*>(data);
            const auto found = f.options.find(variable->key);
            variable->value = found == f.options.end() ? nullptr : found->second.c_str();
            return found != f.options.end();
        }
        case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
            *static_cast<bool*>(data) = f.optionsUpdated_;
            f.optionsUpdated_ = false;
            return true;
        case RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK:
            f.keyboard = static_cast<const retro_keyboard_callback*>(data)->callback;
            return true;
        case RETRO_ENVIRONMENT_GET_DISK_CONTROL_INTERFACE_VERSION:
            *static_cast<unsigned*>(data) = 1;
            return true;
        case RETRO_ENVIRONMENT_SET_DISK_CONTROL_EXT_INTERFACE:
            f.disk = *static_cast<const retro_disk_control_ext_callback*>(data);
            f.diskSet = true;
            return true;
        case RETRO_ENVIRONMENT_SET_MEMORY_MAPS: {
            const auto* map = static_cast<const retro_memory_map*>(data);
            f.memoryMap.assign(map->descriptors, map->descriptors + map->num_descriptors);
            return true;
        }
        case RETRO_ENVIRONMENT_SET_GEOMETRY: ++f.geometryChanges; return true;
        case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
        case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS: return true;
        default: return false;
        }
    }

    static void video(const void* data, unsigned width, unsigned height, size_t pitch) {
        Frontend& f = *instance();
        if (!data || !f.keepFrames) return; // a duplicated frame
        f.width = width;
        f.height = height;
        f.frame.resize(static_cast<size_t>(width) * height);
        for (unsigned y = 0; y < height; ++y)
            std::memcpy(f.frame.data() + static_cast<size_t>(y) * width,
                        static_cast<const uint8_t*>(data) + y * pitch, width * sizeof(uint32_t));
    }
    static size_t audio(const int16_t* data, size_t frames) {
        Frontend& f = *instance();
        if (f.keepSamples) f.samples.insert(f.samples.end(), data, data + 2 * frames);
        return frames;
    }
    static void poll() {}
    static int16_t input(unsigned port, unsigned device, unsigned, unsigned id) {
        Frontend& f = *instance();
        if (device != RETRO_DEVICE_JOYPAD || port > 1) return 0;
        if (id == RETRO_DEVICE_ID_JOYPAD_MASK && f.padMasks)
            return static_cast<int16_t>(f.pads[port].to_ulong());
        if (id >= 16) return 0;
        return f.pads[port][id] ? 1 : 0;
    }

    void* handle_ = nullptr;
    bool initialised_ = false;
    bool loaded_ = false;
    bool optionsUpdated_ = false;
};

} // namespace korvex::testing
