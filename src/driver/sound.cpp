#include "driver/sound.h"

#include <algorithm>

#include "machine/machine.h"

namespace korvex {

namespace {

// The divisor that scales a slice's high cycles to the volume; at least 1, as cyclesPerSample.
int32_t levelDivisor(int32_t frequencyKHz) {
    return std::max(1, frequencyKHz / 400);
}

void fillBuffer(SoundPump& pump, Machine& machine, const Session& session) {
    if (session.paused) {
        pump.samples.fill(soundSilence);
        // The run loop presents no frames while paused: keep the picture alive every 11th buffer.
        if (--pump.pauseRefreshCountdown < 0) {
            machine.host.presentFrame(machine.renderer.screen);
            pump.pauseRefreshCountdown = soundPauseRefreshBuffers;
        }
        return;
    }
    runSamples(pump, machine, session, pump.samples);
}

} // namespace

void runSamples(SoundPump& pump, Machine& machine, const Session& session, std::span<uint8_t> samples) {
    const int32_t frequency = machine.config.frequencyKHz;
    const int32_t slice = cyclesPerSample(frequency);
    for (uint8_t& sample : samples) {
        if (machine.tape.stallCycles > 0) {
            machine.tape.stallCycles -= slice; // a real-speed tape transfer holds the machine
        } else {
            // A slice ends after a whole instruction, so it runs a little long: the next one is
            // that much shorter, and emulated time keeps to real time at every frequency.
            const int32_t due = slice - pump.overshoot;
            if (due > 0)
                pump.overshoot = runSlice(machine, session, due) - due;
            else
                pump.overshoot -= slice; // this sample's time already ran: it repeats the last level
        }
        sample = soundSample(machine.clock.speakerSum, session.options.volume, frequency, pump.sampleOffset);
    }
}

uint8_t soundSample(int32_t speakerSum, int32_t volume, int32_t frequencyKHz, int32_t sampleOffset) {
    // The value runs from -64 (silence, 192 as a byte) up by 10 * volume for a full-on slice. At
    // the loudest volumes it would reach 0 and wrap round to the bottom of the scale, turning the
    // sound into noise: it is held at -1 (255) instead.
    const int32_t value = ((speakerSum * volume) / levelDivisor(frequencyKHz) + sampleOffset) / 2 - 128;
    return static_cast<uint8_t>(std::min(value, -1) & 0xFF);
}

bool fastRunWanted(const Machine& machine, const Session& session) {
    return !session.paused && tapeWantsFastRun(machine.tape);
}

int runFast(SoundPump& pump, Machine& machine, Session& session, uint64_t until, bool held) {
    int buffers = 0;
    while (!session.paused && (held || fastRunWanted(machine, session))) {
        fillBuffer(pump, machine, session);
        ++buffers;
        if (machine.host.nowMicroseconds() >= until) break;
    }
    pump.clockStarted = false; // clock pacing starts over from now
    return buffers;
}

int pumpSound(SoundPump& pump, Machine& machine, Session& session) {
    if (pump.device) {
        if (pump.device->freeBuffers() <= 0) return 0;
    } else {
        const uint64_t now = machine.host.nowMicroseconds();
        if (!pump.clockStarted) {
            pump.clockStarted = true;
            pump.nextBufferDue = now;
        }
        if (now < pump.nextBufferDue) return 0;
        // After a long hold, catch up no more than a device would have queued ahead.
        if (now - pump.nextBufferDue > soundDeviceBuffers * soundBufferMicroseconds) pump.nextBufferDue = now;
        pump.nextBufferDue += soundBufferMicroseconds;
    }
    fillBuffer(pump, machine, session);
    if (pump.device) pump.device->queueBuffer(pump.samples);
    return 1;
}

} // namespace korvex
