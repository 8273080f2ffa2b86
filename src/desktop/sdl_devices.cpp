#include "desktop/sdl_devices.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "machine/keyboard.h"

namespace korvex {

namespace {

// SDL must not take over SIGINT and SIGTERM from the Qt program.
void prepareSdl() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetMainReady();
}

} // namespace

// ---- Sound --------------------------------------------------------------------------------

SdlSoundDevice::~SdlSoundDevice() {
    close();
}

bool SdlSoundDevice::open() {
    prepareSdl();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        errorText = SDL_GetError();
        return false;
    }
    subsystemStarted = true;
    SDL_AudioSpec wanted{};
    wanted.freq = soundSampleRate;
    wanted.format = AUDIO_U8;
    wanted.channels = 1;
    wanted.samples = soundBufferSamples;
    wanted.callback = &SdlSoundDevice::audioCallback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware plays.
    deviceId = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (deviceId == 0) {
        errorText = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystemStarted = false;
        return false;
    }
    SDL_PauseAudioDevice(deviceId, 0);
    return true;
}

void SdlSoundDevice::close() {
    if (deviceId != 0) {
        SDL_CloseAudioDevice(deviceId); // waits for the callback to return
        deviceId = 0;
    }
    if (subsystemStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystemStarted = false;
    }
}

bool SdlSoundDevice::lost() const {
    return deviceId != 0 && SDL_GetAudioDeviceStatus(deviceId) == SDL_AUDIO_STOPPED;
}

int SdlSoundDevice::freeBuffers() {
    std::lock_guard<std::mutex> guard(lock);
    return free;
}

void SdlSoundDevice::queueBuffer(std::span<const uint8_t, soundBufferSamples> samples) {
    std::lock_guard<std::mutex> guard(lock);
    if (free <= 0) return; // the pump checks first; never overwrite a buffer being played
    std::copy(samples.begin(), samples.end(), ring[nextBuffer].begin());
    nextBuffer = (nextBuffer + 1) % soundDeviceBuffers;
    ++queued;
    --free;
}

void SdlSoundDevice::fillOutput(uint8_t* output, int length) {
    std::lock_guard<std::mutex> guard(lock);
    while (length > 0) {
        if (queued == 0) {
            std::memset(output, soundSilence, static_cast<size_t>(length));
            return;
        }
        const int count = std::min(length, soundBufferSamples - playOffset);
        std::memcpy(output, ring[playBuffer].data() + playOffset, static_cast<size_t>(count));
        output += count;
        length -= count;
        playOffset += count;
        if (playOffset == soundBufferSamples) { // played out: give it back to the pump
            playOffset = 0;
            playBuffer = (playBuffer + 1) % soundDeviceBuffers;
            --queued;
            ++free;
        }
    }
}

void SdlSoundDevice::audioCallback(void* self, uint8_t* stream, int length) {
    static_cast<SdlSoundDevice*>(self)->fillOutput(stream, length);
}

// ---- Joysticks ----------------------------------------------------------------------------

SdlJoysticks::~SdlJoysticks() {
    for (Stick& stick : sticks)
        if (stick.device) SDL_JoystickClose(stick.device);
    if (subsystemStarted) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void SdlJoysticks::capture() {
    prepareSdl();
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return; // no joystick service: keys still work
    subsystemStarted = true;
    const int available = std::min(SDL_NumJoysticks(), static_cast<int>(sticks.size()));
    for (int n = 0; n < available; ++n) {
        Stick& stick = sticks[n];
        stick.device = SDL_JoystickOpen(n);
        if (!stick.device) continue;
        stick.instance = SDL_JoystickInstanceID(stick.device);
        stick.x = stick.reportedX = joystickPosition(SDL_JoystickGetAxis(stick.device, 0));
        stick.y = stick.reportedY = joystickPosition(SDL_JoystickGetAxis(stick.device, 1));
    }
}

int SdlJoysticks::count() const {
    return static_cast<int>(
        std::count_if(sticks.begin(), sticks.end(), [](const Stick& s) { return s.device; }));
}

void SdlJoysticks::poll(Joysticks& machineJoysticks) {
    if (!subsystemStarted) return;
    SDL_Event event;
    std::array<bool, 2> moved{};
    while (SDL_PollEvent(&event)) {
        for (int n = 0; n < 2; ++n) {
            Stick& stick = sticks[n];
            if (!stick.device) continue;
            switch (event.type) {
            case SDL_JOYAXISMOTION:
                if (event.jaxis.which != stick.instance || event.jaxis.axis > 1) break;
                (event.jaxis.axis == 0 ? stick.x : stick.y) = joystickPosition(event.jaxis.value);
                moved[n] = true;
                break;
            case SDL_JOYBUTTONDOWN:
            case SDL_JOYBUTTONUP:
                if (event.jbutton.which != stick.instance) break;
                joystickButton(machineJoysticks, n, event.type == SDL_JOYBUTTONDOWN);
                break;
            case SDL_JOYDEVICEREMOVED:
                // Unplugged: what it held is let go of, or it would stay held for good.
                if (event.jdevice.which != stick.instance) break;
                SDL_JoystickClose(stick.device);
                stick = Stick{};
                moved[n] = false;
                joystickMove(machineJoysticks, n, 32767, 32767);
                joystickButton(machineJoysticks, n, false);
                break;
            default: break;
            }
        }
    }
    for (int n = 0; n < 2; ++n) {
        Stick& stick = sticks[n];
        if (!moved[n] || !joystickMoved(stick.x, stick.y, stick.reportedX, stick.reportedY)) continue;
        stick.reportedX = stick.x;
        stick.reportedY = stick.y;
        joystickMove(machineJoysticks, n, stick.x, stick.y);
    }
}

} // namespace korvex
