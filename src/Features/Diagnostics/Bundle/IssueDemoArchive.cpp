/*
 * Packs a folder tree into a zip with libarchive, opening each child relative to its parent's
 * descriptor rather than by full path. write() opens the source and a new output file, sets up the
 * writer and lets ArchiveWalk recurse, with a header written ahead of any file data. Closing the
 * writer completes the archive, and only then is the file synced to disk. The first error returned
 * ends the walk and goes back to the caller as a value. create() runs the same work on the global
 * thread pool and awaits its future.
 */
#include "Features/Diagnostics/Bundle/IssueDemoArchive.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QThreadPool>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Vorazar {

QString IssueDemoArchiveError::description() const { return QStringLiteral("Archive creation failed: ") + message; }

namespace IssueDemoArchive {

namespace {

constexpr qsizetype archiveMessageLimit = 16'384;
// 1,048,576 bytes, used for both the read buffer and the writer's blocks. With full reads, a file
// of 2,500,000 bytes takes two whole chunks and one of 402,848.
constexpr size_t archiveChunkBytes = 1 << 20;

// Owns one descriptor and closes it on every way out of a scope; -1 means it holds none. Copies
// are forbidden because two owners would close the same number twice.
class ArchiveFd {
public:
    explicit ArchiveFd(int fd = -1)
        : m_fd(fd)
    {
    }
    ~ArchiveFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ArchiveFd(const ArchiveFd &) = delete;
    ArchiveFd &operator=(const ArchiveFd &) = delete;
    int get() const { return m_fd; }
    // Hands the descriptor on without closing it; the destructor then finds -1 and does nothing.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

struct ArchiveWriterDeleter {
    void operator()(struct archive *writer) const { archive_write_free(writer); }
};
struct ArchiveEntryDeleter {
    void operator()(struct archive_entry *entry) const { archive_entry_free(entry); }
};
struct ArchiveDirDeleter {
    void operator()(DIR *dir) const { closedir(dir); }
};

IssueDemoArchiveError archiveSystemError(const QString &what, int error)
{
    return {what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error))};
}

// The library's own message, trimmed; its status when it gives none.
IssueDemoArchiveError archiveLibraryError(struct archive *writer, int status)
{
    const char *text = archive_error_string(writer);
    QByteArray bytes = text ? QByteArray(text) : QByteArray();
    if (bytes.size() > archiveMessageLimit)
        bytes.truncate(archiveMessageLimit);
    const QString message = QString::fromUtf8(bytes).trimmed();
    if (message.isEmpty())
        return {QStringLiteral("zip writer failed with status %1").arg(status)};
    return {message};
}

// Goes by the end of the name, ignoring case, so "Clip.MP4" is stored. Both formats are already
// compressed, and deflating them again would cost time for little gain.
bool archiveIsStored(const QByteArray &name)
{
    const QByteArray lower = name.toLower();
    return lower.endsWith(".mp4") || lower.endsWith(".png");
}

// Walks depth first, extending entryName by one name per level. A folder "s1" holding
// "video/a.mp4" gives the entries "s1/", "s1/video/" and "s1/video/a.mp4".
class ArchiveWalk {
public:
    explicit ArchiveWalk(struct archive *writer)
        : m_writer(writer)
    {
    }

    std::expected<void, IssueDemoArchiveError> folder(int fd, const struct stat &info, const QByteArray &entryName)
    {
        // The trailing slash marks a folder in a zip. Since the header comes before the listing,
        // an empty folder gets its entry too.
        if (auto written = header(entryName + '/', info, AE_IFDIR, 0); !written)
            return written;
        // On success the stream owns fd and closedir() closes it; on failure the descriptor still
        // has to be closed here.
        std::unique_ptr<DIR, ArchiveDirDeleter> dir(::fdopendir(fd));
        if (!dir) {
            // Saved first, because close() may overwrite errno.
            const int error = errno;
            ::close(fd);
            return std::unexpected(archiveSystemError(QString::fromUtf8(entryName), error));
        }
        // Sorted names make the archive the same for the same folder.
        std::vector<QByteArray> names;
        errno = 0;
        while (const dirent *item = ::readdir(dir.get())) {
            const QByteArray name(item->d_name);
            // Following "." or ".." would send the recursion back into this folder or up out of
            // the tree.
            if (name != "." && name != ".." && !name.isEmpty() && !name.contains('/'))
                names.push_back(name);
        }
        // QByteArray compares bytes, so the order does not depend on the locale: "B" comes before
        // "a".
        std::sort(names.begin(), names.end());
        // Borrowed from the stream: it must not be closed separately and is valid only while dir
        // lives.
        const int dirFd = ::dirfd(dir.get());
        for (const QByteArray &name : names) {
            struct stat child {};
            // Looks at a link itself, not its target, so a link to a folder matches neither branch
            // below.
            if (::fstatat(dirFd, name.constData(), &child, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone since it was listed
            const QByteArray childName = entryName + '/' + name;
            if (S_ISDIR(child.st_mode)) {
                const int childFd = ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (childFd < 0)
                    return std::unexpected(archiveSystemError(QString::fromUtf8(childName), errno));
                struct stat opened {};
                if (::fstat(childFd, &opened) != 0 || opened.st_ino != child.st_ino) {
                    ::close(childFd);
                    continue; // replaced while we looked
                }
                // The parent's stream stays open during the recursion, so each level of depth
                // holds one more descriptor.
                if (auto done = folder(childFd, opened, childName); !done)
                    return done;
            } else if (S_ISREG(child.st_mode)) {
                if (auto done = file(dirFd, name, childName); !done)
                    return done;
            }
            // Links, sockets, pipes and devices are left out.
        }
        return {};
    }

private:
    std::expected<void, IssueDemoArchiveError> file(int dirFd, const QByteArray &name, const QByteArray &entryName)
    {
        // O_NONBLOCK keeps the open from hanging if the name has meanwhile become a pipe without a
        // writer.
        ArchiveFd fd(::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (fd.get() < 0) {
            if (errno == ELOOP || errno == ENOENT)
                return {}; // became a link or vanished
            return std::unexpected(archiveSystemError(QString::fromUtf8(entryName), errno));
        }
        struct stat info {};
        // Asked of the open descriptor, so type and size belong to the file that is read, whatever
        // bears the name by now.
        if (::fstat(fd.get(), &info) != 0)
            return std::unexpected(archiveSystemError(QString::fromUtf8(entryName), errno));
        if (!S_ISREG(info.st_mode))
            return {};
        // The method stays set on the writer until changed and applies to entries begun
        // afterwards, so it is chosen for each file before its header.
        if (archiveIsStored(name))
            archive_write_zip_set_compression_store(m_writer);
        else
            archive_write_zip_set_compression_deflate(m_writer);
        if (auto written = header(entryName, info, AE_IFREG, info.st_size); !written)
            return written;
        std::vector<char> buffer(archiveChunkBytes);
        // The header has announced this size, so bytes added to the file since then are not read.
        qint64 remaining = info.st_size;
        while (remaining > 0) {
            const ssize_t count = ::read(fd.get(), buffer.data(), std::min<qint64>(remaining, buffer.size()));
            // A signal interrupted the call before any byte was read; trying again loses nothing.
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return std::unexpected(archiveSystemError(QString::fromUtf8(entryName), errno));
            if (count == 0)
                break; // shrank while being read; the zip records what was there
            if (archive_write_data(m_writer, buffer.data(), size_t(count)) < 0)
                return std::unexpected(archiveLibraryError(m_writer, archive_errno(m_writer)));
            remaining -= count;
        }
        return {};
    }

    std::expected<void, IssueDemoArchiveError> header(const QByteArray &entryName, const struct stat &info,
                                                      unsigned type, qint64 size)
    {
        std::unique_ptr<struct archive_entry, ArchiveEntryDeleter> entry(archive_entry_new());
        archive_entry_set_pathname(entry.get(), entryName.constData());
        archive_entry_set_filetype(entry.get(), type);
        // Keeps the nine permission bits only: mode 0100755 becomes 0755, and the set-user-ID,
        // set-group-ID and sticky bits are dropped.
        archive_entry_set_perm(entry.get(), info.st_mode & 0777);
        archive_entry_set_size(entry.get(), size);
        archive_entry_set_mtime(entry.get(), info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
        const int status = archive_write_header(m_writer, entry.get());
        // libarchive's codes fall as they get worse, from ARCHIVE_OK at 0 through ARCHIVE_WARN to
        // ARCHIVE_FATAL, so an entry written with a warning passes.
        if (status < ARCHIVE_WARN)
            return std::unexpected(archiveLibraryError(m_writer, status));
        return {};
    }

    struct archive *m_writer;
};

} // namespace

std::expected<void, IssueDemoArchiveError> write(const QString &sourceFolder, const QString &destination)
{
    const QByteArray source = QFile::encodeName(sourceFolder);
    // cleanPath() drops a trailing slash, without which "/tmp/s1/" would give an empty name
    // instead of "s1".
    const QByteArray parentName = QFile::encodeName(QFileInfo(QDir::cleanPath(sourceFolder)).fileName());
    // The name starts every entry path, so "/" and paths ending in dots are refused before
    // anything is opened.
    if (parentName.isEmpty() || parentName == "." || parentName == "..")
        return std::unexpected(IssueDemoArchiveError{sourceFolder + QStringLiteral(": not a session folder")});

    ArchiveFd root(::open(source.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.get() < 0)
        return std::unexpected(archiveSystemError(sourceFolder, errno));
    struct stat rootInfo {};
    if (::fstat(root.get(), &rootInfo) != 0)
        return std::unexpected(archiveSystemError(sourceFolder, errno));

    // Opened after the source, so a missing source leaves no empty output behind. O_EXCL makes the
    // open fail when the destination exists.
    ArchiveFd output(
        ::open(QFile::encodeName(destination).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (output.get() < 0)
        return std::unexpected(archiveSystemError(destination, errno));

    // Declared after output and so destroyed before it: freeing the writer closes the archive if
    // need be, which can still use the descriptor.
    std::unique_ptr<struct archive, ArchiveWriterDeleter> writer(archive_write_new());
    int status = archive_write_set_format_zip(writer.get());
    // Whole megabytes per write call, and the fastest deflate: the text is small next to the
    // stored videos and packing must keep pace with a plain copy.
    if (status == ARCHIVE_OK)
        status = archive_write_set_bytes_per_block(writer.get(), int(archiveChunkBytes));
    // A last block size of 1 writes the final block at its own length, without padding.
    if (status == ARCHIVE_OK)
        status = archive_write_set_bytes_in_last_block(writer.get(), 1);
    if (status == ARCHIVE_OK)
        status = archive_write_set_format_option(writer.get(), "zip", "compression-level", "1");
    if (status == ARCHIVE_OK)
        status = archive_write_open_fd(writer.get(), output.get());
    if (status != ARCHIVE_OK)
        return std::unexpected(archiveLibraryError(writer.get(), status));

    ArchiveWalk walk(writer.get());
    // folder() passes the descriptor to its directory stream, so root has to let go or it would be
    // closed twice.
    if (auto walked = walk.folder(root.release(), rootInfo, parentName); !walked)
        return walked;
    // Writes the zip's central directory. Closing here rather than in the deleter lets a failure,
    // such as a full disk, reach the caller.
    status = archive_write_close(writer.get());
    if (status != ARCHIVE_OK)
        return std::unexpected(archiveLibraryError(writer.get(), status));
    // The writer does not close a descriptor it was given, so output is still open for the sync.
    if (::fsync(output.get()) != 0)
        return std::unexpected(archiveSystemError(destination, errno));
    return {};
}

QCoro::Task<std::expected<void, IssueDemoArchiveError>> create(QString sourceFolder, QString destination)
{
    // Shared with the worker, because a QPromise cannot be copied and must outlive this coroutine
    // if that is dropped while the work runs.
    auto promise = std::make_shared<QPromise<std::expected<void, IssueDemoArchiveError>>>();
    QFuture<std::expected<void, IssueDemoArchiveError>> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, sourceFolder, destination] {
        // The result has to be in place before finish(), which lets the waiting coroutine go on
        // and read it.
        promise->addResult(write(sourceFolder, destination));
        promise->finish();
    });
    co_return co_await future;
}

} // namespace IssueDemoArchive

} // namespace Vorazar
