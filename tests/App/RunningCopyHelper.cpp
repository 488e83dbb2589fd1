// A stand-in running copy for the socket tests: listens as "<identifier>-<own pid>" in the folder,
// says "ready" on its standard output, and quits on a quit request unless told to ignore it.
#include "App/RunningCopySockets.h"

#include <QCoreApplication>
#include <QTextStream>

#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4)
        return 2;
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
