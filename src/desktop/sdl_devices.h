// The host's sound output and joysticks, through SDL2.
//
// Sound: the device plays 8-bit unsigned mono at 20000 samples per second from a ring of eight
// 512-sample buffers. The pump (driver/sound.h) fills a buffer only when the device has given
// one back; SDL's audio thread copies queued buffers out and counts each finished one back under
// the lock, so playing in real time paces the whole emulation.
//
// Joysticks: the first two SDL joysticks, their first two axes scaled to 0-65535 and reported
// after a move of more than 2000 units, any button as button 1; polled from the main timer.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "chips/joysticks.h"
#include "driver/sound.h"

struct _SDL_Joystick;

namespace korvex {

class SdlSoundDevice final : public SoundDevice {
  public:
    SdlSoundDevice() = default;
    ~SdlSoundDevice() override;
    SdlSoundDevice(const SdlSoundDevice&) = delete;
    SdlSoundDevice& operator=(const SdlSoundDevice&) = delete;

    // Opens the default output device and starts it; false with `error` set when none opens.
    bool open();
    void close();
    bool isOpen() const { return deviceId != 0; }
    // Opened, then gone (unplugged, sound server ended): it will give no buffer back again.
    bool lost() const;
    const std::string& error() const { return errorText; }

    int freeBuffers() override;
    void queueBuffer(std::span<const uint8_t, soundBufferSamples> samples) override;

    // The device thread's side, public for tests: fills `length` bytes of output, silence where
    // nothing is queued, and counts finished buffers back.
    void fillOutput(uint8_t* output, int length);

  private:
    static void audioCallback(void* self, uint8_t* stream, int length);

    std::mutex lock; // guards everything below that the device thread touches
    std::array<std::array<uint8_t, soundBufferSamples>, soundDeviceBuffers> ring{};
    int free = soundDeviceBuffers;
    int nextBuffer = 0; // next buffer the pump fills
    int playBuffer = 0; // buffer the device plays
    int playOffset = 0; // next sample in it
    int queued = 0;     // buffers queued and not finished
    uint32_t deviceId = 0;
    bool subsystemStarted = false;
    std::string errorText;
};

class SdlJoysticks {
  public:
    SdlJoysticks() = default;
    ~SdlJoysticks();
    SdlJoysticks(const SdlJoysticks&) = delete;
    SdlJoysticks& operator=(const SdlJoysticks&) = delete;

    // Opens the first two joysticks; those missing are ignored and not looked for again. One
    // unplugged is closed, its directions and button released.
    void capture();
    // Reads SDL's pending joystick events into the machine's joysticks.
    void poll(Joysticks& machineJoysticks);
    int count() const;

    static constexpr int32_t moveThreshold = 2000;

  private:
    struct Stick {
        _SDL_Joystick* device = nullptr;
        int32_t instance = -1;
        int32_t x = 32767, y = 32767;                 // current position, 0-65535
        int32_t reportedX = 32767, reportedY = 32767; // last position passed on
    };
    std::array<Stick, 2> sticks{};
    bool subsystemStarted = false;
};

// Scales an SDL axis value (-32768 ... 32767) to the 0-65535 range of the joystick ports.
constexpr int32_t joystickPosition(int16_t axis) {
    return static_cast<int32_t>(axis) + 32768;
}

// Whether a joystick moved far enough from the last reported position to be reported again.
constexpr bool joystickMoved(int32_t x, int32_t y, int32_t reportedX, int32_t reportedY) {
    const int32_t dx = x > reportedX ? x - reportedX : reportedX - x;
    const int32_t dy = y > reportedY ? y - reportedY : reportedY - y;
    return dx > SdlJoysticks::moveThreshold || dy > SdlJoysticks::moveThreshold;
}

} // namespace korvex
