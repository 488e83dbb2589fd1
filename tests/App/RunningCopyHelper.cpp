// A stand-in running copy for the socket tests: listens as "<identifier>-<own pid>" in the folder,
// says "ready" on its standard output, and quits on a quit request unless told to ignore it. SIGTERM
// always ends it through its event loop, so a sanitized build writes its report as it exits.
#include "App/RunningCopySockets.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace {

int quitSignalFd = -1;

void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(quitSignalFd, &byte, 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4)
        return 2;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return 3;
    quitSignalFd = fds[0];
    QSocketNotifier notifier(fds[1], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);

    const bool ignores = arguments.at(3) == QStringLiteral("ignore");
    Vorazar::RunningCopyListener listener(arguments.at(1), arguments.at(2), ::getpid(), [ignores] {
        if (!ignores)
            QCoreApplication::quit();
    });
    if (const auto started = listener.start(); !started) {
        QTextStream(stderr) << started.error() << '\n';
        return 1;
    }
    QTextStream(stdout) << "ready" << Qt::endl;
    return app.exec();
}
