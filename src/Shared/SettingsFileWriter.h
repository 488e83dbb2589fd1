#pragma once

#include <QByteArray>
#include <QString>

#include <expected>

namespace Vorazar {

// The writes a settings file needs, each whole or not at all. A test stands in a writer that
// fails them as a read-only folder or a full disk would.
class SettingsFileWriter {
public:
    virtual ~SettingsFileWriter();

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
    std::expected<void, QString> write(const QString &path, const QByteArray &text) override;
    // A second name (a hard link); where the file system has none, the file is renamed.
    std::expected<void, QString> keep(const QString &path, const QString &keptPath) override;
};

} // namespace Vorazar
