// Sound output and the pacing of the emulation.
//
// The one-bit speaker level becomes 8-bit unsigned mono samples at 20000 per second; every
// sample runs the machine for one 50 µs slice (frequencyKHz / 20 cycles), so playing the samples
// in real time keeps the processor at its nominal clock. The pump fills one 512-sample buffer
// (25.6 ms) whenever the device has one free; while paused it sends silence and presents the
// picture itself. Without a device, the host's clock stands in: one buffer's worth of machine
// time per 25.6 ms of real time.
//
// Driven by the front end's 1 ms timer through pumpSound. The device itself (its ring of buffers,
// its completion callback and lock) belongs to the front end, behind SoundDevice.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace korvex {

struct Machine;
struct Session;

inline constexpr int soundSampleRate = 20000;
inline constexpr int soundBufferSamples = 512;
inline constexpr int soundDeviceBuffers = 8;
inline constexpr uint64_t soundBufferMicroseconds = 25600; // 512 samples at 20000 per second
inline constexpr uint8_t soundSilence = 128;

// Cycles of a 50 µs slice, one sample; at least 1, so that an out-of-range frequency cannot
// stop the pump.
constexpr int32_t cyclesPerSample(int32_t frequencyKHz) {
    return std::max(1, frequencyKHz / 20);
}
inline constexpr int32_t soundPauseRefreshBuffers = 10; // picture presented every 11th silent buffer

// The platform's sound output: PCM, one channel, 20000 samples per second, 8 bits unsigned.
// freeBuffers may be raised by the device's own thread; the front end guards it.
class SoundDevice {
  public:
    virtual ~SoundDevice() = default;
    // Buffers the device has given back and that may be filled (soundDeviceBuffers at start).
    virtual int freeBuffers() = 0;
    // Plays 512 samples after those already queued; takes one free buffer.
    virtual void queueBuffer(std::span<const uint8_t, soundBufferSamples> samples) = 0;
};

struct SoundPump {
    SoundDevice* device = nullptr; // none when the device could not be opened
    std::array<uint8_t, soundBufferSamples> samples{};
    int32_t sampleOffset = 128;        // added to every computed sample
    int32_t pauseRefreshCountdown = 0; // silent buffers until the paused picture is presented again
    int32_t overshoot = 0;             // cycles the slices so far ran past their samples' time
    // Pacing by the host's clock when there is no device.
    bool clockStarted = false;
    uint64_t nextBufferDue = 0; // microseconds
};

// Fills and queues at most one buffer; returns the number filled (0 or 1). Without a device the
// buffer is filled when the host's clock says it is due, and its samples are dropped.
int pumpSound(SoundPump& pump, Machine& machine, Session& session);

// Runs one slice per sample, as a buffer of the pump does (a real-speed tape's stall and the
// carried overshoot included), paused or not: for front ends that run the machine frame by frame.
void runSamples(SoundPump& pump, Machine& machine, const Session& session, std::span<uint8_t> samples);

// Fast forward: fills buffers as the pump does (a real-speed tape's stall included) until the
// host's clock reaches `until`, dropping their samples, so the machine runs as fast as it can
// with the sound muted. Runs while `held` (the user asks for it) or while the cassette wants it
// (fastRunWanted); returns the number of buffers run. Nothing runs while paused.
int runFast(SoundPump& pump, Machine& machine, Session& session, uint64_t until, bool held);
// The machine runs fast on its own: the cassette motor turns a recording, or a tape with real
// speed on.
bool fastRunWanted(const Machine& machine, const Session& session);

// The sample for a slice that spent `speakerSum` cycles at level 1 (frequencyKHz / 400 divisor).
uint8_t soundSample(int32_t speakerSum, int32_t volume, int32_t frequencyKHz, int32_t sampleOffset = 128);

} // namespace korvex
