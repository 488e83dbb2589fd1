#pragma once

#include <QByteArray>
#include <QString>

#include <expected>

namespace Vorazar {

// The reads and writes a settings file needs, each whole or not at all. A test stands in a writer
// that fails them as a read-only folder, a full disk or an unreadable file would.
class SettingsFileWriter {
public:
    virtual ~SettingsFileWriter();

    // Up to `maximumBytes` of the file at `path`. Fails with what the system said.
    virtual std::expected<QByteArray, QString> read(const QString &path, qint64 maximumBytes) = 0;

    // `path` holds `text` afterwards, or is left as it was: the text goes to a temporary file
    // beside it, renamed over it. Fails with what the system said.
    virtual std::expected<void, QString> write(const QString &path, const QByteArray &text) = 0;
    // The file at `path` is found under `keptPath` (which does not exist yet) from now on, also
    // once `path` is replaced.
    virtual std::expected<void, QString> keep(const QString &path, const QString &keptPath) = 0;
};

// The writer of the real file system.
class DiskSettingsFileWriter final : public SettingsFileWriter {
public:
    std::expected<QByteArray, QString> read(const QString &path, qint64 maximumBytes) override;
    std::expected<void, QString> write(const QString &path, const QByteArray &text) override;
    // A second name (a hard link); where the file system has none, the file is renamed.
    std::expected<void, QString> keep(const QString &path, const QString &keptPath) override;
};

} // namespace Vorazar
