/*
 * Finds, measures and deletes the sessions kept under one root folder. Two listings serve
 * different needs: sessionEntries goes by ownership markers, recoverableSessionEntries by folder
 * names and the in-progress file. Measuring and pruning both take their paths from
 * sessionStorageURLs, so the space counted as reclaimable belongs to the same items that pruning
 * tries to remove. A folder that cannot be read yields an empty list or zero bytes rather than an
 * error.
 */
#include "Features/Diagnostics/Recorder/IssueDemoRecorder.h"

#include <QDir>
#include <QStandardPaths>

namespace Vorazar {

std::expected<QString, IssueDemoRecorderError> IssueDemoRecorder::issueDemoRootDirectory()
{
    QString root;
    if (m_environment.rootDirectory) {
        root = *m_environment.rootDirectory;
    } else {
        const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (dataHome.isEmpty())
            return std::unexpected(IssueDemoRecorderError::dataFolderMissing());
        root = QDir(dataHome).filePath(m_dependencies.applicationSupportName + QStringLiteral("/Issue Demos"));
    }
    root = QDir::cleanPath(root);
    if (const auto created = m_dependencies.fileManager.createDirectory(root); !created)
        return std::unexpected(IssueDemoRecorderError::fileOperation(created.error()));
    return root;
}

// A session counts when its marker is a regular file and leads to an existing folder; a link or
// directory under the marker's name is passed over. The time in the entry is the marker's, not the
// folder's.
QList<IssueDemoSessionEntry> IssueDemoRecorder::sessionEntries(const QString &root) const
{
    const IssueDemoFileManager &files = m_dependencies.fileManager;
    const auto names = files.contents(root);
    if (!names)
        return {};
    const QDir rootDir(root);
    QList<IssueDemoSessionEntry> entries;
    for (const QString &name : *names) {
        const auto marker = files.status(rootDir.filePath(name));
        if (!marker || marker->kind != IssueDemoFileKind::regular)
            continue;
        const auto folder = IssueDemoSessionNaming::existingSessionDirectory(name, root);
        if (!folder)
            continue;
        const auto inProgress = files.status(QDir(*folder).filePath(QStringLiteral(".in-progress")));
        entries.append({*folder, marker->modifiedAt, inProgress.has_value()});
    }
    return entries;
}

// Needs no ownership marker, so it also finds a folder whose start broke off after .in-progress
// was written but before the marker was. The time here is the folder's own.
QList<IssueDemoSessionEntry> IssueDemoRecorder::recoverableSessionEntries(const QString &root) const
{
    const IssueDemoFileManager &files = m_dependencies.fileManager;
    const auto names = files.contents(root);
    if (!names)
        return {};
    const QDir rootDir(root);
    QList<IssueDemoSessionEntry> entries;
    for (const QString &name : *names) {
        if (name.startsWith(QLatin1Char('.')) || !IssueDemoSessionNaming::isSessionDirectoryName(name))
            continue;
        const QString folder = rootDir.filePath(name);
        const auto item = files.status(folder);
        if (!item || item->kind != IssueDemoFileKind::directory)
            continue;
        if (!files.status(QDir(folder).filePath(QStringLiteral(".in-progress"))))
            continue;
        entries.append({folder, item->modifiedAt, true});
    }
    return entries;
}

QStringList IssueDemoRecorder::remainingInterruptedSessions(const QString &root, const QString &excluding) const
{
    // Both paths are cleaned before they are compared, so a trailing slash on the excluded one
    // does not make the same folder look different.
    const QString excluded = QDir::cleanPath(excluding);
    QStringList folders;
    for (const auto &entry : sessionEntries(root)) {
        if (entry.isInProgress && QDir::cleanPath(entry.directory) != excluded)
            folders.append(entry.directory);
    }
    return folders;
}

// Adds up the regular files, going down through folders. Links count as zero and are not entered,
// so a link to a parent folder cannot cause endless recursion. A folder's own allocation is not
// counted.
std::int64_t IssueDemoRecorder::allocatedByteCount(const QString &path) const
{
    const IssueDemoFileManager &files = m_dependencies.fileManager;
    const auto item = files.status(path);
    if (!item)
        return 0;
    switch (item->kind) {
    case IssueDemoFileKind::regular:
        return item->allocatedBytes;
    case IssueDemoFileKind::directory: {
        const auto names = files.contents(path);
        if (!names)
            return 0;
        std::int64_t total = 0;
        for (const QString &name : *names)
            total += allocatedByteCount(QDir(path).filePath(name));
        return total;
    }
    case IssueDemoFileKind::link:
    case IssueDemoFileKind::other:
        return 0;
    }
    return 0;
}

// The order matters to pruneOldSessions, which gives up on a session at the first failed removal.
// With folder and marker last, a zip that cannot be deleted leaves both in place, and
// sessionEntries can find the session again.
QStringList IssueDemoRecorder::sessionStorageURLs(const QString &sessionName, const QString &root)
{
    const QDir rootDir(root);
    return {rootDir.filePath(sessionName + QStringLiteral(".zip")),
            rootDir.filePath(sessionName + QStringLiteral("-partial.zip")), rootDir.filePath(sessionName),
            rootDir.filePath(IssueDemoSessionNaming::ownershipMarkerName(sessionName))};
}

std::int64_t IssueDemoRecorder::reclaimableByteCount(const QStringList &sessions, const QString &root) const
{
    std::int64_t total = 0;
    for (const QString &session : sessions) {
        for (const QString &item : sessionStorageURLs(QFileInfo(session).fileName(), root))
            total += allocatedByteCount(item);
    }
    return total;
}

void IssueDemoRecorder::pruneOldSessions(const QStringList &sessions, const QString &root)
{
    IssueDemoFileManager &files = m_dependencies.fileManager;
    for (const QString &session : sessions) {
        const QString name = QFileInfo(session).fileName();
        bool failed = false;
        for (const QString &item : sessionStorageURLs(name, root)) {
            // An absent item is skipped, not treated as a failure: a session without a partial zip
            // still has its other items removed.
            if (!files.status(item))
                continue;
            if (const auto removed = files.removeItem(item); !removed) {
                m_logger.error(QStringLiteral("Could not prune issue demo item name=%1 error=%2")
                                   .arg(QFileInfo(item).fileName(), removed.error().description()));
                failed = true;
                break;
            }
        }
        if (!failed)
            m_logger.info(QStringLiteral("Pruned issue demo session name=%1").arg(name));
    }
}

} // namespace Vorazar
