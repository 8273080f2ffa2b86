// Saves the whole X screen as a PNG (the picture check under Xvfb). Usage: screen_grab out.png
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: screen_grab out.png\n");
        return 2;
    }
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    return !shot.isNull() && shot.toImage().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
