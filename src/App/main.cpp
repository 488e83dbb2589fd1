#include "Platform/X11/X11ClientListWatcher.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

using namespace Vorazar;

namespace {

// The write end of the pipe that turns SIGINT and SIGTERM into an orderly quit.
int quitSignalFd = -1;

void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(quitSignalFd, &byte, 1);
}

void quitOnSignals(QCoreApplication &app)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return;   // Ctrl-C then ends the process the default way
    quitSignalFd = fds[0];
    auto *notifier = new QSocketNotifier(fds[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] { app.quit(); });
    struct sigaction action{};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void printClients(const QList<X11Client> &clients)
{
    QTextStream out(stdout);
    out << "Managed windows: " << clients.size() << "\n";
    for (const X11Client &client : clients) {
        out << QStringLiteral("  0x%1  %2  \"%3\"  outer %4\n")
                   .arg(client.window, 8, 16, QLatin1Char('0'))
                   .arg(client.windowClass.isEmpty() ? QStringLiteral("(no class)") : client.windowClass,
                        client.title, toString(client.outerFrame));
    }
    out.flush();
}

} // namespace

// Until the application shell arrives, Vorazar lists the windows the window manager manages
// and follows the list until it is stopped.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vorazar"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Vorazar window manager"));
    parser.addHelpOption();
    QCommandLineOption displayOption(QStringLiteral("display"),
                                     QStringLiteral("The X display to connect to (default: $DISPLAY)."),
                                     QStringLiteral("name"));
    parser.addOption(displayOption);
    parser.process(app);

    X11ClientListWatcher watcher(parser.value(displayOption));
    QObject::connect(&watcher, &X11ClientListWatcher::clientsChanged, &printClients);
    QObject::connect(&watcher, &X11ClientListWatcher::clientListUnavailable, [](const X11Error &) {
        QTextStream(stdout) << "No window manager publishes its managed windows (_NET_CLIENT_LIST) yet; waiting.\n";
    });
    QObject::connect(&watcher, &X11ClientListWatcher::connectionLost, &app, [&app] {
        QTextStream(stderr) << "vorazar: lost the connection to the X server\n";
        app.exit(1);
    });

    quitOnSignals(app);
    if (auto started = watcher.start(); !started) {
        const QString name = parser.value(displayOption).isEmpty() ? qEnvironmentVariable("DISPLAY")
                                                                    : parser.value(displayOption);
        QTextStream(stderr) << "vorazar: cannot open X display \"" << name << "\": " << description(started.error())
                            << "\n";
        return 1;
    }
    const int code = app.exec();
    watcher.stop();
    return code;
}
