// Grabs the X screen and looks for the golden picture in it, where the window's picture area
// lies below the menu bar of a window at the top left (Xvfb has no window manager).
// Usage: korvex-screen-check golden.png [screenshot.png]. Exit 0 when found, 1 when not.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

namespace {

bool matchesAt(const QImage& screen, const QImage& golden, int left, int top) {
    if (left + golden.width() > screen.width() || top + golden.height() > screen.height()) return false;
    for (int y = 0; y < golden.height(); ++y) {
        const auto* expected = reinterpret_cast<const QRgb*>(golden.constScanLine(y));
        const auto* actual = reinterpret_cast<const QRgb*>(screen.constScanLine(top + y)) + left;
        for (int x = 0; x < golden.width(); ++x)
            if ((expected[x] ^ actual[x]) & 0x00FFFFFF) return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: korvex-screen-check golden.png [screenshot.png]\n");
        return 2;
    }
    const QImage golden = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
    if (golden.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    const QImage screen =
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    if (argc > 2) screen.save(QString::fromLocal8Bit(argv[2]), "PNG");
    for (int top = 0; top <= 120; ++top)
        for (int left = 0; left <= 16; ++left)
            if (matchesAt(screen, golden, left, top)) {
                std::printf("picture found at %d, %d\n", left, top);
                return 0;
            }
    std::printf("picture not found\n");
    return 1;
}
