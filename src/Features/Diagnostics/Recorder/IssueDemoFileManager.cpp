/*
 * Does the recorder's file work with direct POSIX calls and hands a failure back as the errno
 * value in a std::expected. Paths become bytes through QFile::encodeName before they reach a call.
 * Whole-file writes and copies share one route: a temporary file beside the target,
 * issueDemoWriteAll(), fsync, then issueDemoRenameInto(), so the target holds either its old
 * content or the complete new one. Line files are written in place instead and are cut back after
 * a failed write. Because cleanup calls can change errno, it is saved before them.
 */
#include "Features/Diagnostics/Recorder/IssueDemoFileManager.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <QUuid>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace Vorazar {

QString IssueDemoFileError::description() const { return QString::fromLocal8Bit(std::strerror(code)); }

namespace {

// Closes the descriptor on every path out of a function.
struct IssueDemoFd {
    // Negative means there is nothing to close; copyFile() puts -1 here when it closes the
    // descriptor itself.
    int fd = -1;
    ~IssueDemoFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// write() may take fewer bytes than asked, so the loop moves on by what was taken: of 10 bytes
// with 6 accepted, 4 are left for the next round. An empty array succeeds without a call. On an
// error the bytes already accepted stay in the file, and the caller has to cut them off or delete
// the file.
std::expected<void, IssueDemoFileError> issueDemoWriteAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            // A signal arrived before a byte was written; the same range is tried again.
            if (errno == EINTR)
                continue;
            return std::unexpected(IssueDemoFileError{errno});
        }
        data += written;
        left -= written;
    }
    return {};
}

// A new name beside `path` for a file that is renamed over it once written.
QByteArray issueDemoTemporaryBeside(const QByteArray &path)
{
    // "notes.md" becomes something like "notes.md.tmp-1a2b3c4d". Staying in the same folder keeps
    // the later rename within one file system, which rename() requires.
    return path + ".tmp-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLatin1();
}

// Renames a finished temporary file over `path`; the temporary file goes on failure.
std::expected<void, IssueDemoFileError> issueDemoRenameInto(const QByteArray &temporary, const QByteArray &path)
{
    if (::rename(temporary.constData(), path.constData()) != 0) {
        // Saved first, since unlink() may overwrite errno.
        const int error = errno;
        ::unlink(temporary.constData());
        return std::unexpected(IssueDemoFileError{error});
    }
    return {};
}

// Owns its descriptor from construction until close(); -1 marks it as closed.
class PosixIssueDemoLineFile final : public IssueDemoLineFile {
public:
    explicit PosixIssueDemoLineFile(int fd)
        : m_fd(fd)
    {
    }
    ~PosixIssueDemoLineFile() override { close(); }

    std::expected<void, IssueDemoFileError> write(const QByteArray &bytes) override
    {
        if (m_fd < 0)
            return std::unexpected(IssueDemoFileError{EBADF});
        // The rollback point. If the file is 300 bytes long and a 40-byte line fails after 25, it
        // is truncated to 300 and the position is moved back as well; without that seek the next
        // line would start at 325 and leave a gap of zero bytes. When the position cannot be read,
        // no rollback is tried.
        const off_t end = ::lseek(m_fd, 0, SEEK_CUR);
        auto written = issueDemoWriteAll(m_fd, bytes);
        // A line cut short (a full disk) is taken back: the file keeps whole lines only.
        if (!written && end >= 0 && ::ftruncate(m_fd, end) == 0)
            ::lseek(m_fd, end, SEEK_SET);
        return written;
    }
    void synchronize() override
    {
        if (m_fd >= 0)
            ::fsync(m_fd);
    }
    void close() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // Forgetting the number keeps a second close(), such as the destructor's, from closing a
        // descriptor that has since been given to something else.
        m_fd = -1;
    }

private:
    int m_fd;
};

// Removes `name` inside the open folder `parent`, and, when it is a folder, everything in it
// through descriptors of the folders themselves: a link swapped in anywhere is removed as a
// link, never followed.
std::expected<void, IssueDemoFileError>
issueDemoRemoveAt(int parent, const QByteArray &name, const std::function<void(const QString &)> &beforeOpeningFolder,
                  const QByteArray &shownPath)
{
    struct stat info {};
    if (::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(IssueDemoFileError{errno});
    if (!S_ISDIR(info.st_mode)) {
        if (::unlinkat(parent, name.constData(), 0) != 0)
            return std::unexpected(IssueDemoFileError{errno});
        return {};
    }
    // Called between the check and the open, the moment at which the tree may still change.
    if (beforeOpeningFolder)
        beforeOpeningFolder(QFile::decodeName(shownPath));
    // O_NOFOLLOW and O_DIRECTORY repeat the check above, because the entry may have been replaced
    // since fstatat().
    const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // No longer a folder: whatever stands there now goes as it is.
        if ((errno == ELOOP || errno == ENOTDIR) && ::unlinkat(parent, name.constData(), 0) == 0)
            return {};
        return std::unexpected(IssueDemoFileError{errno});
    }
    const IssueDemoFd folder{fd};
    // closedir() also closes the descriptor given to fdopendir(), while the folder's own is still
    // needed to remove the children, so the listing gets a duplicate.
    const int listed = ::dup(fd);
    DIR *dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        const int error = errno;
        if (listed >= 0)
            ::close(listed);
        return std::unexpected(IssueDemoFileError{error});
    }
    // All names are collected before anything is removed, so that deletions cannot disturb
    // readdir(), and the listing is closed before the recursion goes deeper.
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    // The first failure ends the removal; what was removed before it stays gone. The joined path
    // serves the callback, while the removal itself uses the descriptor and the name.
    for (const QByteArray &child : names) {
        if (auto removed = issueDemoRemoveAt(folder.fd, child, beforeOpeningFolder, shownPath + '/' + child); !removed)
            return removed;
    }
    // Works on an empty folder only: an entry added after the listing makes this fail rather than
    // vanish unseen.
    if (::unlinkat(parent, name.constData(), AT_REMOVEDIR) != 0)
        return std::unexpected(IssueDemoFileError{errno});
    return {};
}

} // namespace

std::optional<IssueDemoFileStatus> PosixIssueDemoFileManager::status(const QString &path) const
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    IssueDemoFileStatus result;
    if (S_ISREG(info.st_mode))
        result.kind = IssueDemoFileKind::regular;
    else if (S_ISDIR(info.st_mode))
        result.kind = IssueDemoFileKind::directory;
    else if (S_ISLNK(info.st_mode))
        result.kind = IssueDemoFileKind::link;
    // st_blocks counts units of 512 bytes, so a one-byte file that occupies 8 of them reports
    // 4096.
    result.allocatedBytes = std::int64_t(info.st_blocks) * 512;
    // Nanoseconds are cut to whole milliseconds: 1 s and 234,567,890 ns give 1234.
    result.modifiedAt = QDateTime::fromMSecsSinceEpoch(
        std::int64_t(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000, Qt::UTC);
    result.device = info.st_dev;
    result.inode = info.st_ino;
    return result;
}

std::expected<QStringList, IssueDemoFileError> PosixIssueDemoFileManager::contents(const QString &folder) const
{
    // O_NOFOLLOW: a link standing where the folder should be is not listed through.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(IssueDemoFileError{errno});
    DIR *dir = ::fdopendir(fd);
    // On success the stream owns the descriptor and closedir() releases it; on failure it is still
    // ours to close.
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(IssueDemoFileError{error});
    }
    QStringList names;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    return names;
}

std::expected<void, IssueDemoFileError> PosixIssueDemoFileManager::createDirectory(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    // Every prefix ending before a '/', then the whole path.
    for (qsizetype end = 1; end <= encoded.size(); ++end) {
        // For "/a/b" the prefixes are "/a" and "/a/b"; the root itself is not looked at.
        if (end < encoded.size() && encoded[end] != '/')
            continue;
        const QByteArray prefix = encoded.left(end);
        struct stat info {};
        if (::lstat(prefix.constData(), &info) == 0) {
            if (S_ISDIR(info.st_mode))
                continue;
            // Only the system's own folders above the data home may be links (/home on some
            // systems); the folders we create ourselves must be real.
            if (S_ISLNK(info.st_mode) && end < encoded.size()) {
                struct stat target {};
                if (::stat(prefix.constData(), &target) == 0 && S_ISDIR(target.st_mode))
                    continue;
            }
            return std::unexpected(IssueDemoFileError{S_ISLNK(info.st_mode) ? ELOOP : ENOTDIR});
        }
        if (errno != ENOENT)
            return std::unexpected(IssueDemoFileError{errno});
        // EEXIST means that the name appeared after lstat() and is accepted.
        if (::mkdir(prefix.constData(), 0700) != 0 && errno != EEXIST)
            return std::unexpected(IssueDemoFileError{errno});
    }
    return {};
}

std::expected<void, IssueDemoFileError> PosixIssueDemoFileManager::removeItem(const QString &path)
{
    // cleanPath drops a trailing slash: "/a/b/" becomes "/a/b", which splits into the parent "/a"
    // and the name "b". Without it the name would be empty.
    const QByteArray encoded = QFile::encodeName(QDir::cleanPath(path));
    const qsizetype slash = encoded.lastIndexOf('/');
    const QByteArray name = encoded.mid(slash + 1);
    // Refuses the root, whose name is empty, and the folder's own and parent entries.
    if (name.isEmpty() || name == "." || name == "..")
        return std::unexpected(IssueDemoFileError{EINVAL});
    // "b" is looked up in ".", "/b" in "/", and "/a/b" in "/a".
    const QByteArray parentPath = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : encoded.left(slash);
    const IssueDemoFd parent{::open(parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (parent.fd < 0)
        return std::unexpected(IssueDemoFileError{errno});
    return issueDemoRemoveAt(parent.fd, name, m_beforeOpeningFolder, encoded);
}

std::expected<void, IssueDemoFileError> PosixIssueDemoFileManager::writeAtomically(const QString &path,
                                                                                   const QByteArray &bytes)
{
    const QByteArray encoded = QFile::encodeName(path);
    const QByteArray temporary = issueDemoTemporaryBeside(encoded);
    {
        // O_EXCL fails if the temporary name is already taken, so no existing file is overwritten.
        // The enclosing block closes the descriptor before the rename.
        IssueDemoFd file{::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
        if (file.fd < 0)
            return std::unexpected(IssueDemoFileError{errno});
        auto written = issueDemoWriteAll(file.fd, bytes);
        // The data must reach the disk before the rename, or a crash could leave the final name on
        // a file with missing content.
        if (written && ::fsync(file.fd) != 0)
            written = std::unexpected(IssueDemoFileError{errno});
        if (!written) {
            ::unlink(temporary.constData());
            return written;
        }
    }
    return issueDemoRenameInto(temporary, encoded);
}

std::expected<std::unique_ptr<IssueDemoLineFile>, IssueDemoFileError>
PosixIssueDemoFileManager::createLineFile(const QString &path)
{
    // There is no temporary file here: lines appear under the final name as they are written, so
    // they remain there if the session ends abruptly.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(IssueDemoFileError{errno});
    return std::make_unique<PosixIssueDemoLineFile>(fd);
}

// Implemented in the base class, so an implementation that does not override it copies through
// POSIX calls too.
std::expected<void, IssueDemoFileError> IssueDemoFileManager::copyFile(const QString &source,
                                                                       const QString &destination)
{
    const IssueDemoFd from{::open(QFile::encodeName(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (from.fd < 0)
        return std::unexpected(IssueDemoFileError{errno});
    const QByteArray target = QFile::encodeName(destination);
    // A folder is never replaced; the rename below refuses one that appears meanwhile.
    if (struct stat info{}; ::lstat(target.constData(), &info) == 0 && S_ISDIR(info.st_mode))
        return std::unexpected(IssueDemoFileError{EISDIR});
    const QByteArray temporary = issueDemoTemporaryBeside(target);
    IssueDemoFd to{::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (to.fd < 0)
        return std::unexpected(IssueDemoFileError{errno});
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    // Reads up to 65,536 bytes a round until read() returns 0: a file of 150,000 bytes typically
    // takes rounds of 65,536, 65,536 and 18,928, then the empty one.
    for (;;) {
        const ssize_t read = ::read(from.fd, buffer.data(), size_t(buffer.size()));
        if (read < 0 && errno == EINTR)
            continue;
        std::expected<void, IssueDemoFileError> written;
        if (read < 0)
            written = std::unexpected(IssueDemoFileError{errno});
        else if (read > 0)
            written = issueDemoWriteAll(to.fd, QByteArray::fromRawData(buffer.constData(), read));
        if (!written) {
            ::unlink(temporary.constData());
            return written;
        }
        if (read == 0)
            break;
    }
    // close() is checked as well because some file systems report a delayed write error there. The
    // exchange clears the holder first, so its destructor does not close the number again, even
    // when close() fails.
    if (::fsync(to.fd) != 0 || ::close(std::exchange(to.fd, -1)) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return std::unexpected(IssueDemoFileError{error});
    }
    return issueDemoRenameInto(temporary, target);
}

} // namespace Vorazar
