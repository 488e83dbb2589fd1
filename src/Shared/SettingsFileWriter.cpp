/*
 * Reads, replaces and sets aside a settings file on disk, handing each failure back as text. No
 * state is held between calls. To preserve the old contents, keep() has to run before write(),
 * which replaces them.
 */
#include "Shared/SettingsFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <unistd.h>

namespace Vorazar {

SettingsFileWriter::~SettingsFileWriter() = default;

std::expected<QByteArray, QString> DiskSettingsFileWriter::read(const QString &path, qint64 maximumBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(file.errorString());
    QByteArray text = file.read(maximumBytes);
    // An empty result can mean an empty file or a failed read; only the error state tells them
    // apart.
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(file.errorString());
    return text;
}

std::expected<void, QString> DiskSettingsFileWriter::write(const QString &path, const QByteArray &text)
{
    if (const QString folder = QFileInfo(path).absolutePath(); !QDir().mkpath(folder))
        return std::unexpected(QStringLiteral("the folder %1 cannot be made").arg(folder));
    // A symbolic link stays one: the file it names is replaced.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(file.errorString());
    if (file.write(text) != text.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return std::unexpected(error);
    }
    // Until this rename `path` still has its old contents; returning earlier discards the
    // temporary file.
    if (!file.commit())
        return std::unexpected(file.errorString());
    return {};
}

std::expected<void, QString> DiskSettingsFileWriter::keep(const QString &path, const QString &keptPath)
{
    const QByteArray from = QFile::encodeName(path);
    const QByteArray to = QFile::encodeName(keptPath);
    if (::link(from.constData(), to.constData()) == 0)
        return {};
    const int linkError = errno;
    // No rename is tried after these: on EEXIST, for one, it would replace the file already at
    // `keptPath`.
    if (linkError == EEXIST || linkError == ENOENT || linkError == EACCES || linkError == EROFS || linkError == ENOSPC)
        return std::unexpected(qt_error_string(linkError));
    // No hard links here (EPERM, EXDEV, EMLINK, ...): the file moves; the new text takes its place.
    if (QFile::exists(keptPath))
        return std::unexpected(qt_error_string(EEXIST));
    // Unlike a link, this leaves nothing at `path` until the next write.
    if (::rename(from.constData(), to.constData()) != 0)
        return std::unexpected(qt_error_string(errno));
    return {};
}

} // namespace Vorazar
