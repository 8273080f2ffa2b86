// Writes the expected picture of the desktop program after its boot: the machine run without a
// window for `frames` frames, drawn by the program's own picture widget at the default zoom
// (672 x 540). Regenerate the golden image after a reviewed change to the firmware or renderer:
//   QT_QPA_PLATFORM=offscreen build/release/tests/ui/korvex-golden-picture tests/golden/desktop_boot.png
#include <QApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "desktop/screen_view.h"
#include "machine/firmware_files.h"
#include "machine/machine.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: korvex-golden-picture out.png [frames]\n");
        return 2;
    }
    const int frames = argc > 2 ? std::atoi(argv[2]) : 150;
    korvex::QuietHost host;
    auto machine = std::make_unique<korvex::Machine>(host);
    korvex::Session session;
    korvex::FirmwarePaths none; // our own firmware only, whatever is installed
    korvex::loadFirmware(machine->firmware, none);
    korvex::hardReset(*machine, session);
    // 80000 cycles per frame at any frequency; run in sound-sample slices as the pump does.
    const int32_t slice = machine->config.frequencyKHz / 20;
    for (int64_t cycles = 0; cycles < int64_t{frames} * 80000; cycles += slice) machine->runSlice(slice);

    korvex::ScreenView view;
    view.resize(672, 540);
    view.showFrame(machine->renderer.screen);
    return view.grab()
                   .toImage()
                   .convertToFormat(QImage::Format_RGB32)
                   .save(QString::fromLocal8Bit(argv[1]), "PNG")
               ? 0
               : 1;
}
