/*
 * Takes an update package from its download to the end of its installer. A private folder holds a
 * new file that is filled block by block, then read back from disk and checked against its stated
 * length and Ed25519 signature. That check yields a SHA-256, which goes into the installer's
 * arguments together with the length, so the install helper can recognise the same bytes later.
 * The installer runs as a separate process, and its exit status is translated into an error for
 * the user.
 */
#include "Features/Updates/UpdatePackage.h"

#include "Features/Updates/Appcast.h"
#include "Features/Updates/UpdateInstallCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vorazar {

bool verifyEd25519(const QByteArray &publicKey, const QByteArray &signature, QByteArrayView message)
{
    // The calls below read exactly 32 and 64 bytes from raw pointers, so other sizes must be
    // refused first.
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    EVP_PKEY *key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char *>(publicKey.constData()), 32);
    if (!key)
        return false;
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    bool valid = false;
    // No digest is named because Ed25519 does its own hashing. It also takes the message in one
    // piece, which is why the whole package has to be in memory.
    if (context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1) {
        // Only 1 means a match; a mismatch gives 0 and other failures may give a negative value,
        // which would count as true in a plain test.
        valid = EVP_DigestVerify(context, reinterpret_cast<const unsigned char *>(signature.constData()), 64,
                                 reinterpret_cast<const unsigned char *>(message.data()),
                                 static_cast<size_t>(message.size()))
            == 1;
    }
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return valid;
}

std::expected<QString, UpdateError> checkedUpdatePackage(const QString &path, qint64 length,
                                                         const QByteArray &publicKey, const QByteArray &signature)
{
    // O_NOFOLLOW refuses a symbolic link as the last part of the path. O_NONBLOCK keeps the open
    // from waiting if the path is a named pipe, which the file type test then rejects.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::unexpected(UpdateError::unreadable(QString::fromLocal8Bit(std::strerror(errno))));
    struct stat info {};
    // The length is bounded here, before it sets the size of the buffer.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != length || length <= 0
        || length > maximumPackageBytes) {
        ::close(fd);
        return std::unexpected(UpdateError::notStatedLength(length));
    }
    // One read into our own memory: what is checked is what the digest describes, whatever
    // happens to the file meanwhile.
    QByteArray bytes(length + 1, Qt::Uninitialized);
    qint64 filled = 0;
    // The buffer has one spare byte to reveal a file that has grown. With length 1000 it holds
    // 1001: an unchanged file stops at 1000, a longer one fills all 1001 and fails the count
    // below.
    while (filled < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        // A read error ends the loop just as the end of the file does; the count decides what
        // follows.
        if (n <= 0)
            break;
        filled += n;
    }
    ::close(fd);
    if (filled != length)
        return std::unexpected(UpdateError::notStatedLength(length));
    // The spare byte was never filled and must not become part of the signed message.
    bytes.truncate(length);
    if (!verifyEd25519(publicKey, signature, bytes))
        return std::unexpected(UpdateError::of(UpdateError::Kind::signatureInvalid));
    return QString::fromLatin1(sha256Hex(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::expected<QString, UpdateError> preparedUpdatesFolder(const QString &cacheHome, const QString &bundleIdentifier)
{
    // A slash in the identifier would add folder levels of its own.
    if (cacheHome.isEmpty() || bundleIdentifier.isEmpty() || bundleIdentifier.contains(u'/'))
        return std::unexpected(UpdateError::of(UpdateError::Kind::noCacheFolder));
    const QString folder = QDir(cacheHome).filePath(bundleIdentifier + QStringLiteral("/Updates"));
    // mkpath also succeeds when the folder already exists, so its type and owner still have to be
    // checked.
    if (!QDir().mkpath(folder))
        return std::unexpected(UpdateError::cannotMake(folder));
    struct stat info {};
    const QByteArray native = QFile::encodeName(folder);
    // lstat looks at the last path component itself, so a link to a folder fails the directory
    // test.
    if (lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        return std::unexpected(UpdateError::notOurFolder(folder));
    // Set every time, since an existing folder may have a wider mode.
    if (chmod(native.constData(), 0700) != 0)
        return std::unexpected(UpdateError::cannotMakePrivate(folder, QString::fromLocal8Bit(std::strerror(errno))));
    return folder;
}

std::expected<UpdatePackageDownload, UpdateError> UpdatePackageDownload::create(const QString &folder,
                                                                                qint64 statedLength)
{
    if (statedLength <= 0 || statedLength > maximumPackageBytes)
        return std::unexpected(UpdateError::lengthRefused(statedLength));
    // Only a name that is already taken leads to another attempt; any other error is returned at
    // once.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // The random number is padded to 16 hex digits: 255 would give
        // "update-00000000000000ff.deb".
        const QString name =
            QStringLiteral("update-%1.deb").arg(QRandomGenerator::system()->generate64(), 16, 16, QChar(u'0'));
        const QString path = QDir(folder).filePath(name);
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            return UpdatePackageDownload(path, fd, statedLength);
        if (errno != EEXIST)
            return std::unexpected(UpdateError::cannotMake(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    return std::unexpected(UpdateError::noFreeName(folder));
}

UpdatePackageDownload::UpdatePackageDownload(QString path, int fd, qint64 statedLength)
    : m_path(std::move(path))
    , m_fd(fd)
    , m_statedLength(statedLength)
{
}

// The source is left with no descriptor, no path and the kept flag set, so its destructor cannot
// delete the file that now belongs to the new object.
UpdatePackageDownload::UpdatePackageDownload(UpdatePackageDownload &&other) noexcept
    : m_path(std::exchange(other.m_path, {}))
    , m_fd(std::exchange(other.m_fd, -1))
    , m_statedLength(other.m_statedLength)
    , m_received(other.m_received)
    , m_kept(std::exchange(other.m_kept, true))
{
}

UpdatePackageDownload::~UpdatePackageDownload()
{
    if (!m_kept)
        discard();
}

// Closes the descriptor and deletes the file unless it was kept, so calling this after a
// successful finish leaves the verified package in place. The path is not cleared.
void UpdatePackageDownload::discard()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!m_path.isEmpty() && !m_kept)
        QFile::remove(m_path);
}

// Cleans up before handing the error back. The descriptor is gone afterwards, so later append and
// finish calls report downloadClosed.
std::unexpected<UpdateError> UpdatePackageDownload::fail(UpdateError why)
{
    discard();
    return std::unexpected(std::move(why));
}

std::expected<void, UpdateError> UpdatePackageDownload::append(QByteArrayView bytes)
{
    if (m_fd < 0 || m_kept)
        return std::unexpected(UpdateError::of(UpdateError::Kind::downloadClosed));
    // Tested before any byte of the block is written. With 1000 stated and 900 received, a block
    // of 100 passes and one of 101 is refused and ends the download.
    if (m_received + bytes.size() > m_statedLength)
        return fail(UpdateError::of(UpdateError::Kind::largerThanStated));
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(UpdateError::cannotWrite(QString::fromLocal8Bit(std::strerror(errno))));
        written += n;
    }
    // The count moves only once the whole block is written.
    m_received += bytes.size();
    return {};
}

std::expected<QString, UpdateError> UpdatePackageDownload::finish(const QByteArray &publicKey,
                                                                  const QByteArray &signature)
{
    if (m_fd < 0 || m_kept)
        return std::unexpected(UpdateError::of(UpdateError::Kind::downloadClosed));
    // The member becomes -1 even if close fails, so the cleanup does not close the same number
    // twice. If fsync fails, the descriptor is still open and fail closes it.
    if (::fsync(m_fd) != 0 || ::close(std::exchange(m_fd, -1)) != 0)
        return fail(UpdateError::cannotWrite());
    // append refuses any excess, so a difference here means that bytes are lacking.
    if (m_received != m_statedLength)
        return fail(UpdateError::wrongLength(m_received, m_statedLength));
    // Reads the file again by its path, so the signature is checked on what was stored rather than
    // on what was passed to append.
    if (const auto checked = checkedUpdatePackage(m_path, m_statedLength, publicKey, signature); !checked)
        return fail(checked.error());
    // Set only after the check succeeds; from here on the destructor leaves the file alone.
    m_kept = true;
    return m_path;
}

QStringList updateInstallerArguments(const QString &packagePath, qint64 length, const QString &sha256,
                                     bool runningAsRoot)
{
    // The helper's arguments are length, digest and path, in that order. pkexec goes in front and
    // takes the helper as the program to run.
    QStringList argv{QString::fromLatin1(updateInstallHelperPath), QString::number(length), sha256, packagePath};
    if (!runningAsRoot)
        argv.prepend(QStringLiteral("/usr/bin/pkexec"));
    return argv;
}

void runUpdateInstaller(const QStringList &argv, UpdateInstallerDone done)
{
    if (argv.isEmpty()) {
        done(std::unexpected(UpdateError::of(UpdateError::Kind::noInstaller)));
        return;
    }
    auto *process = new QProcess;
    process->setProgram(argv.first());
    process->setArguments(argv.mid(1));
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    // Disconnecting first keeps a later signal from calling done again. This runs inside one of
    // the process's own signals, so the object is deleted later, not at once.
    auto finish = [process, done](const std::expected<int, UpdateError> &status) {
        QObject::disconnect(process, nullptr, nullptr, nullptr);
        process->deleteLater();
        done(status);
    };
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, finish, program = argv.first()](QProcess::ProcessError error) {
                         // No finished signal follows a failed start, so it must be reported here.
                         // A crash does emit finished and is left to the handler below.
                         if (error == QProcess::FailedToStart)
                             finish(std::unexpected(UpdateError::installerNotRun(program, process->errorString())));
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [finish, program = argv.first()](int code, QProcess::ExitStatus exit) {
                         if (exit == QProcess::NormalExit)
                             finish(code);
                         else
                             finish(std::unexpected(UpdateError::installerEndedAbnormally(program)));
                     });
    // Started after both connections are made, because a failed start can be signalled during this
    // call.
    process->start();
}

UpdateError updateInstallerFailure(const QStringList &argv, int status)
{
    // pkexec's own statuses: the dialog was dismissed, or no authorisation could be obtained.
    if (!argv.isEmpty() && argv.first() == u"/usr/bin/pkexec") {
        // These numbers have this meaning only behind pkexec. When the helper is run directly, 126
        // falls through to the general status error.
        if (status == 126)
            return UpdateError::of(UpdateError::Kind::passwordNotGiven);
        if (status == 127)
            return UpdateError::of(UpdateError::Kind::notAuthorised);
    }
    // The install helper's own.
    if (argv.contains(QString::fromLatin1(updateInstallHelperPath))) {
        if (status == 65)
            return UpdateError::of(UpdateError::Kind::changedAfterCheck);
        if (status == 66)
            return UpdateError::of(UpdateError::Kind::noLongerReadable);
        if (status == 73)
            return UpdateError::of(UpdateError::Kind::notCopied);
    }
    return UpdateError::installerStatus(status);
}

} // namespace Vorazar
