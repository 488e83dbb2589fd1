/*
 * Runs a log tool in the background with its standard output tied to a private temporary file,
 * then hands the file's content to the caller's callback. The descriptor is opened before the
 * launch and closed exactly once, either when the process finishes or when the launch fails. The
 * callback runs only after a successful launch.
 */
#include "Features/Diagnostics/Monitors/ProcessDockLogSource.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace Vorazar {

ProcessDockLogSource::ProcessDockLogSource(QString program, QStringList arguments, QString temporaryDirectory)
    : m_program(std::move(program))
    , m_arguments(std::move(arguments))
    , m_temporaryDirectory(std::move(temporaryDirectory))
{
}

QStringList ProcessDockLogSource::dockArguments()
{
    return {QStringLiteral("show"),
            QStringLiteral("--last"),
            QStringLiteral("30m"),
            QStringLiteral("--style"),
            QStringLiteral("compact"),
            QStringLiteral("--predicate"),
            QStringLiteral("process == \"Dock\" AND (eventMessage CONTAINS \"autoHideOn\" OR eventMessage CONTAINS "
                           "\"Toggle Expose Mode\")")};
}

DockLogStart ProcessDockLogSource::start(Done done)
{
    // The random UUID keeps copies that run at the same time from sharing a file.
    const QString path = QDir(m_temporaryDirectory)
                             .filePath(QStringLiteral("vorazar-dock-")
                                       + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".log"));
    const QByteArray nativePath = QFile::encodeName(path);
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return DockLogStart::abandoned;

    auto *process = new QProcess;
    process->setProgram(m_program);
    process->setArguments(m_arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Runs in the child before the tool is executed. dup2 clears close-on-exec on the copy, so the
    // tool inherits the file as its standard output but not the original descriptor.
    process->setChildProcessModifier([fd] { ::dup2(fd, STDOUT_FILENO); });
    // Shared between the launch-failure path and the finish handler; -1 marks the descriptor as
    // already closed, which prevents closing a number that may have been reused.
    const auto closeFile = std::make_shared<int>(fd);
    const auto finish = [process, closeFile, path, done = std::move(done)] {
        if (*closeFile >= 0)
            ::close(std::exchange(*closeFile, -1));
        QFile file(path);
        QByteArray output;
        if (file.open(QIODevice::ReadOnly))
            output = file.readAll();
        file.close();
        QFile::remove(path);
        // Deletion is deferred because this handler runs inside the process object's own signal.
        process->deleteLater();
        done(output);
    };
    // Connected before start() so that a tool that ends at once is not missed.
    QObject::connect(process, &QProcess::finished, process, finish);
    process->start();
    // Blocks the calling thread until the tool is launched or has failed to. QProcess does not
    // emit finished after a failed start, so the cleanup is repeated here.
    if (!process->waitForStarted()) {
        ::close(std::exchange(*closeFile, -1));
        QFile::remove(path);
        process->deleteLater();
        return DockLogStart::launchFailed;
    }
    return DockLogStart::started;
}

} // namespace Vorazar
