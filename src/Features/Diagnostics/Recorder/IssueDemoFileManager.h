#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace Vorazar {

// What lies at a path, read without following a link: a link is a link, whatever it points to.
enum class IssueDemoFileKind {
    regular,
    directory,
    link,
    other,
};

struct IssueDemoFileStatus {
    IssueDemoFileKind kind = IssueDemoFileKind::other;
    // Space taken on the volume (blocks x 512), not the logical length.
    std::int64_t allocatedBytes = 0;
    // Invalid when the platform gave none.
    QDateTime modifiedAt;
    // Which file this is, whatever path reached it.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool isSameFile(const IssueDemoFileStatus &other) const { return device == other.device && inode == other.inode; }

    bool operator==(const IssueDemoFileStatus &) const = default;
};

// Why a file operation failed: the system's error number, described as the platform does
// ("Permission denied").
struct IssueDemoFileError {
    int code = 0;

    QString description() const;
    bool operator==(const IssueDemoFileError &) const = default;
};

// One open line file of a session (timeline.jsonl, window-snapshots.jsonl).
class IssueDemoLineFile {
public:
    virtual ~IssueDemoLineFile() = default;

    // Appends the bytes at the current position; on failure the file is left as it was before
    // (no part of the bytes stays).
    virtual std::expected<void, IssueDemoFileError> write(const QByteArray &bytes) = 0;
    // Pushes what was written to the disk; errors are not reported.
    virtual void synchronize() = 0;
    // Safe to call twice; writes after it fail.
    virtual void close() = 0;
};

// Every file operation of the issue-demo recorder. None follows a symbolic link: a link found
// where a file or folder is expected is treated as something else and never written through.
// Errors come back as the system's error number. Main thread only.
class IssueDemoFileManager {
public:
    virtual ~IssueDemoFileManager() = default;

    // Nothing when nothing is there (or it cannot be read).
    virtual std::optional<IssueDemoFileStatus> status(const QString &path) const = 0;
    // The names directly inside a folder, hidden ones included, in the platform's order.
    virtual std::expected<QStringList, IssueDemoFileError> contents(const QString &folder) const = 0;
    // Creates the folder and any missing parents, each with mode 0700. An existing folder is fine;
    // a link or a file in the way is an error.
    virtual std::expected<void, IssueDemoFileError> createDirectory(const QString &path) = 0;
    // Removes a file, a link (not what it points to) or a folder with everything inside it.
    virtual std::expected<void, IssueDemoFileError> removeItem(const QString &path) = 0;
    // Writes a temporary file beside the path and renames it into place (mode 0600); a link at
    // the path is replaced, not written through.
    virtual std::expected<void, IssueDemoFileError> writeAtomically(const QString &path, const QByteArray &bytes) = 0;
    // Creates (or empties) a file for appending lines, mode 0600; refuses a link at the path.
    virtual std::expected<std::unique_ptr<IssueDemoLineFile>, IssueDemoFileError>
    createLineFile(const QString &path) = 0;
    // Copies a regular file (not a link) into a temporary file beside the destination (mode 0600)
    // and renames it over the destination once the copy is complete: a file or link there is
    // replaced only then, a folder there is refused, and a failed copy leaves all as it was.
    virtual std::expected<void, IssueDemoFileError> copyFile(const QString &source, const QString &destination);
};

// The real file system through POSIX calls.
class PosixIssueDemoFileManager final : public IssueDemoFileManager {
public:
    // `beforeOpeningFolder` is told each folder a removal is about to open (tests change the
    // tree there).
    explicit PosixIssueDemoFileManager(std::function<void(const QString &folder)> beforeOpeningFolder = {})
        : m_beforeOpeningFolder(std::move(beforeOpeningFolder))
    {
    }

    std::optional<IssueDemoFileStatus> status(const QString &path) const override;
    std::expected<QStringList, IssueDemoFileError> contents(const QString &folder) const override;
    std::expected<void, IssueDemoFileError> createDirectory(const QString &path) override;
    std::expected<void, IssueDemoFileError> removeItem(const QString &path) override;
    std::expected<void, IssueDemoFileError> writeAtomically(const QString &path, const QByteArray &bytes) override;
    std::expected<std::unique_ptr<IssueDemoLineFile>, IssueDemoFileError> createLineFile(const QString &path) override;

private:
    std::function<void(const QString &)> m_beforeOpeningFolder;
};

} // namespace Vorazar
