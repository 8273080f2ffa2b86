// The timer that runs the driver, and its pace.
#include "desktop/main_window.h"

#include <cstdio>

#include "driver/driver.h"
#include "machine/machine.h"

namespace korvex {

namespace {

// The timer ticks every millisecond while typing or a fast run wants every tick it can get.
// Otherwise it only has to poll the sound device, whose buffers hold 25.6 ms each: a tick every
// 5 ms keeps eight of them queued and wakes the program a fifth as often.
constexpr int busyTickMilliseconds = 1;
constexpr int idleTickMilliseconds = 5;

} // namespace

void MainWindow::connectTimer() {
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(busyTickMilliseconds);
    connect(&timer, &QTimer::timeout, this, &MainWindow::tick);
}

// ---- Timer ----------------------------------------------------------------------------------

void MainWindow::tick() {
    if (shutDownDone) return;
    Machine& m = machine();
    if (driver().soundDevice() && sound.lost()) {
        // No buffer would come back and the machine would stop: the clock paces it from now on.
        std::fprintf(stderr, "korvex: the sound device was lost; running without sound\n");
        sound.close();
        driver().setSoundDevice(nullptr);
    }
    joysticks.poll(m.joysticks);
    driver().setFastForward(fastKeyHeld || fastLatched);
    const bool busy = driver().tick();
    const int interval = busy ? busyTickMilliseconds : idleTickMilliseconds;
    if (timer.interval() != interval) timer.setInterval(interval);
    inputSeen = false;
}
} // namespace korvex
