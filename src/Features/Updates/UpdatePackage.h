#pragma once

#include "Features/Updates/UpdateError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>

namespace Vorazar {

// True when `signature` (64 bytes) is the Ed25519 signature of `message` under `publicKey`
// (32 bytes).
bool verifyEd25519(const QByteArray &publicKey, const QByteArray &signature, QByteArrayView message);

// Reads the package at `path` (no symbolic link, exactly `length` bytes) once into memory and
// checks `signature` on those bytes: their SHA-256, or an error.
std::expected<QString, UpdateError> checkedUpdatePackage(const QString &path, qint64 length,
                                                         const QByteArray &publicKey, const QByteArray &signature);

// <cache home>/<bundle identifier>/Updates, made private (0700) when needed. An error when it
// cannot be made, is no folder of ours, or is a symbolic link.
std::expected<QString, UpdateError> preparedUpdatesFolder(const QString &cacheHome, const QString &bundleIdentifier);

// One downloaded package: a new file of our naming (0600, never an existing one) that takes at
// most the stated length, then is checked against that length and its signature. A check that
// fails, an abandoned download and a refused write all delete the file.
class UpdatePackageDownload {
public:
    static std::expected<UpdatePackageDownload, UpdateError> create(const QString &folder, qint64 statedLength);
    UpdatePackageDownload(UpdatePackageDownload &&other) noexcept;
    UpdatePackageDownload &operator=(UpdatePackageDownload &&) = delete;
    ~UpdatePackageDownload(); // deletes a file that was not verified

    const QString &path() const { return m_path; }
    qint64 received() const { return m_received; }

    // An error, and the file deleted, when the bytes would pass the stated length.
    std::expected<void, UpdateError> append(QByteArrayView bytes);
    // The verified file's path, kept from then on; else an error and the file deleted.
    std::expected<QString, UpdateError> finish(const QByteArray &publicKey, const QByteArray &signature);
    void discard();

private:
    UpdatePackageDownload(QString path, int fd, qint64 statedLength);
    std::unexpected<UpdateError> fail(UpdateError why);

    QString m_path;
    int m_fd = -1;
    qint64 m_statedLength = 0;
    qint64 m_received = 0;
    bool m_kept = false;
};

// The installer's argv for a package of `length` bytes whose signature was checked on bytes with
// the digest `sha256`: the install helper, which installs a root-only copy of exactly those
// bytes, through /usr/bin/pkexec, or itself when we run as root.
QStringList updateInstallerArguments(const QString &packagePath, qint64 length, const QString &sha256,
                                     bool runningAsRoot);

// Starts an argv (never a shell string); `done` gets its exit status, or an error when it could
// not be run. `done` may run before the call returns.
using UpdateInstallerDone = std::function<void(const std::expected<int, UpdateError> &status)>;
using UpdateInstallerProcess = std::function<void(const QStringList &argv, UpdateInstallerDone done)>;

// The real process. The system's authorisation dialog and apt-get run while the event loop goes on.
void runUpdateInstaller(const QStringList &argv, UpdateInstallerDone done);

// Why an installer that ended with `status` (not 0) failed.
UpdateError updateInstallerFailure(const QStringList &argv, int status);

} // namespace Vorazar
