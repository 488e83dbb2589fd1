/*
 * Writes a bus configuration into a temporary folder, starts dbus-daemon on it and hands back the
 * address the daemon prints. The policy lets every client own names, send and receive. The
 * destructor stops the daemon before the members go, so the folder with the socket outlives the
 * process.
 */
#pragma once

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace Vorazar {

// A bus of the test's own: dbus-daemon on a socket in a temporary folder, ended with the test.
class PrivateBus {
public:
    ~PrivateBus()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            // Asks first and forces after 5 s; the wait below then collects the killed process.
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(5000))
                m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }

    // The bus's address; empty when the daemon did not start (the failure says why).
    QString start()
    {
        const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <policy context="default">
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                       .arg(m_folder.filePath(QStringLiteral("socket")))
                       .toUtf8());
        // Closing flushes the text to disk, which must happen before the daemon reads it.
        file.close();
        // Without a fork the daemon stays this QProcess's own child, so terminate() reaches it;
        // the address goes to descriptor 1, read below.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(10000))
            return {};
        QByteArray output;
        // The address is complete only at its newline. Each wait has its own 10 s.
        while (!output.contains('\n')) {
            if (!m_daemon.waitForReadyRead(10000))
                return {};
            output += m_daemon.readAllStandardOutput();
        }
        return QString::fromUtf8(output.left(output.indexOf('\n'))).trimmed();
    }

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
};

} // namespace Vorazar
