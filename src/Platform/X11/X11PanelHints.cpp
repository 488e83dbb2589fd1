/*
 * Finds out whether a running tint2 hides its panel by following the process to its configuration.
 * The process's owner and name are checked first, then its command line gives the path, and the
 * file's text decides. Whatever cannot be read counts as empty, which ends in false.
 */
#include "Platform/X11/X11PanelHints.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace Vorazar {

namespace {

// Configurations are a few kilobytes; anything far larger is no tint2rc.
constexpr qint64 maximumConfigBytes = 1 << 20;

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(maximumConfigBytes);
}

} // namespace

bool tint2ConfigAutoHides(const QByteArray &config)
{
    bool hides = false;
    for (const QByteArray &line : config.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        const qsizetype equals = trimmed.indexOf('=');
        // "autohide = 1" splits at the first equals sign into the key "autohide" and the value
        // "1". The whole key must match, so "autohide_height = 2" is skipped.
        if (trimmed.startsWith('#') || equals < 0 || trimmed.left(equals).trimmed() != "autohide")
            continue;
        bool number = false;
        const int value = trimmed.mid(equals + 1).trimmed().toInt(&number);
        // A value that is no number also replaces an earlier one: "autohide = 1" followed by
        // "autohide = yes" gives false.
        hides = number && value != 0; // the last setting wins
    }
    return hides;
}

QString tint2ConfigPath(const QStringList &arguments, const QString &workingDirectory, const QString &configHome)
{
    // filePath() leaves an absolute argument as it is and puts a relative one under the working
    // folder.
    const qsizetype flag = arguments.indexOf(QStringLiteral("-c"));
    if (flag >= 0 && flag + 1 < arguments.size())
        return QDir(workingDirectory).filePath(arguments.at(flag + 1));
    return QDir(configHome).filePath(QStringLiteral("tint2/tint2rc"));
}

bool tint2AutoHides(std::int32_t processIdentifier)
{
    if (processIdentifier <= 0)
        return false;
    const QString process = QStringLiteral("/proc/%1").arg(processIdentifier);
    struct stat info {};
    // The owner of the /proc folder stands for the process's user; another user's process is
    // turned away before its files are read.
    if (::stat(QFile::encodeName(process).constData(), &info) != 0 || info.st_uid != ::getuid())
        return false;
    if (readSmallFile(process + QStringLiteral("/comm")).trimmed() != "tint2")
        return false;
    QStringList arguments;
    // Arguments are separated by null bytes, and the first word is the program itself, so the loop
    // starts at 1.
    const QList<QByteArray> words = readSmallFile(process + QStringLiteral("/cmdline")).split('\0');
    for (qsizetype i = 1; i < words.size(); ++i)
        arguments << QFile::decodeName(words.at(i));
    // The working folder through the process's own link, so a relative path resolves as tint2's.
    const QString path = tint2ConfigPath(arguments, process + QStringLiteral("/cwd"),
                                         QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    return tint2ConfigAutoHides(readSmallFile(path));
}

} // namespace Vorazar
