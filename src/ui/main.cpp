// korvex: the desktop program. Files named on the command line (tapes, snapshots, SD images,
// texts to type) are opened once the machine has started.
#include <QApplication>
#include <QStringList>
#include <cstdio>

#include "ui/main_window.h"

#if defined(Q_OS_UNIX)
#include <QSocketNotifier>
#include <csignal>
#include <unistd.h>

namespace {

// SIGTERM, SIGINT and SIGHUP close the window like the Exit command, so the options, the tape
// and the SD image are saved as at any exit. The handler only writes to a pipe.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

void closeOnSignals(QWidget& window) {
    if (pipe(signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte;
        [[maybe_unused]] const ssize_t got = read(signalPipe[0], &byte, 1);
        window.close();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) sigaction(signalNumber, &action, nullptr);
}

} // namespace
#endif

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvex"));

    korvex::StartSettings settings;
    settings.executableFolder = QApplication::applicationDirPath().toStdString();
    const QStringList arguments = QApplication::arguments();
    for (qsizetype n = 1; n < arguments.size(); ++n) {
        const QString& argument = arguments[n];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            std::printf("usage: korvex [file.k7 | file.vud | file.sd | file.txt ...]\n");
            return 0;
        }
        settings.files.push_back(argument.toStdString());
    }

    korvex::MainWindow window(settings);
    QObject::connect(&window, &korvex::MainWindow::closed, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
#if defined(Q_OS_UNIX)
    closeOnSignals(window);
#endif
    window.start();
    return QApplication::exec();
}
