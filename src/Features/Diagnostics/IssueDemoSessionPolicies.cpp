/*
 * Builds and recognises session folder names, picks the old sessions to delete and does the
 * disk-space arithmetic for a recording. No state is kept between calls, and
 * existingSessionDirectory is the one function here that looks at the disk. It leads from a marker
 * to a folder in three steps: strip the prefix, test the form, then test the folder itself. Both
 * retention functions rest on the order set by sortNewestFirst, so the interrupted session that
 * one names is the one the other spares.
 */
#include "Features/Diagnostics/IssueDemoSessionPolicies.h"

#include "Features/Diagnostics/IssueDemoScreenRecording.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace IssueDemoSessionNaming {

QString name(const QDateTime &startedAt, const QUuid &identifier)
{
    // Formatted by hand so no locale can bring its digits, calendar or 12-hour clock.
    const QDateTime local = startedAt.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    const QString stamp = QString::asprintf("%04d-%02d-%02d-%02d%02d%02d", date.year(), date.month(), date.day(),
                                            time.hour(), time.minute(), time.second());
    // The first eight characters are the UUID's first group, so no hyphen gets in and the name
    // still splits into five pieces after the prefix.
    const QString idText = identifier.toString(QUuid::WithoutBraces).toUpper().left(8);
    return QString::fromUtf16(folderPrefix) + stamp + u'-' + idText;
}

bool isSessionDirectoryName(const QString &name)
{
    const QString prefix = QString::fromUtf16(folderPrefix);
    if (!name.startsWith(prefix))
        return false;
    // "2025-03-01-090507-1A2B3C4D" gives pieces of 4, 2, 2, 6 and 8 characters. Empty parts are
    // kept so that a doubled or trailing hyphen makes a sixth piece and fails the count.
    const QStringList pieces = name.mid(prefix.size()).split(u'-', Qt::KeepEmptyParts);
    static constexpr qsizetype lengths[] = {4, 2, 2, 6, 8};
    if (pieces.size() != 5)
        return false;
    for (int i = 0; i < 5; ++i) {
        if (pieces[i].size() != lengths[i])
            return false;
        for (const QChar c : pieces[i]) {
            const char16_t u = c.unicode();
            const bool digit = u >= u'0' && u <= u'9';
            const bool hex = digit || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
            if (i < 4 ? !digit : !hex)
                return false;
        }
    }
    return true;
}

QString ownershipMarkerName(const QString &sessionName) { return QString::fromUtf16(ownerMarkerPrefix) + sessionName; }

std::optional<QString> sessionName(const QString &ownershipMarkerName)
{
    const QString prefix = QString::fromUtf16(ownerMarkerPrefix);
    if (!ownershipMarkerName.startsWith(prefix))
        return std::nullopt;
    // Whatever follows the prefix is returned, even an empty string, so a caller must test its
    // form before using it as a folder name.
    return ownershipMarkerName.mid(prefix.size());
}

std::optional<QString> existingSessionDirectory(const QString &ownershipMarkerName, const QString &root)
{
    const std::optional<QString> session = sessionName(ownershipMarkerName);
    // A name that passes has no slash or dot, so the path joined below is a direct child of root.
    if (!session || !isSessionDirectoryName(*session))
        return std::nullopt;
    const QString directory = QDir(root).filePath(*session);
    const QFileInfo info(directory);
    // isDir() follows links and would accept a link to a folder, so links are ruled out
    // separately.
    if (info.isSymLink() || !info.isDir())
        return std::nullopt;
    const QDir folder(directory);
    for (const char *file : {".in-progress", "manifest.json", "INTERRUPTED.md"}) {
        if (QFileInfo::exists(folder.filePath(QString::fromLatin1(file))))
            return directory;
    }
    return std::nullopt;
}

} // namespace IssueDemoSessionNaming

namespace IssueDemoRetentionPolicy {

namespace {

bool issueDemoLaterDate(const QDateTime &a, const QDateTime &b)
{
    // A valid date is later than an invalid one, and two invalid dates tie. The comparison stays
    // consistent, as the sort requires.
    if (!a.isValid() || !b.isValid())
        return a.isValid() && !b.isValid();
    return a > b;
}

// cleanPath drops a trailing slash, which would otherwise make fileName() empty.
QString issueDemoFolderName(const QString &directory) { return QFileInfo(QDir::cleanPath(directory)).fileName(); }

} // namespace

void sortNewestFirst(QList<IssueDemoSessionEntry> &entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const IssueDemoSessionEntry &a, const IssueDemoSessionEntry &b) {
                         // Asking in both directions tells a tie from an earlier date; ties go to
                         // the folder name, whose stamp sorts as text in time order.
                         if (issueDemoLaterDate(a.modifiedAt, b.modifiedAt))
                             return true;
                         if (issueDemoLaterDate(b.modifiedAt, a.modifiedAt))
                             return false;
                         return issueDemoFolderName(a.directory) > issueDemoFolderName(b.directory);
                     });
}

QStringList sessionsToRemove(const QList<IssueDemoSessionEntry> &entries, int keeping)
{
    QList<IssueDemoSessionEntry> finished;
    QList<IssueDemoSessionEntry> interrupted;
    for (const IssueDemoSessionEntry &entry : entries)
        (entry.isInProgress ? interrupted : finished).append(entry);
    sortNewestFirst(finished);
    sortNewestFirst(interrupted);
    // A negative `keeping` counts as 0 and one above the list's size removes nothing. With 5
    // finished sessions and keeping 2, mid(2) gives the 3 oldest.
    QList<IssueDemoSessionEntry> removed = finished.mid(std::min<qsizetype>(std::max(keeping, 0), finished.size()));
    removed += interrupted.mid(std::min<qsizetype>(1, interrupted.size()));
    // Each part is sorted already, but joined they are not in one order.
    sortNewestFirst(removed);
    QStringList directories;
    for (const IssueDemoSessionEntry &entry : removed)
        directories.append(entry.directory);
    return directories;
}

std::optional<QString> interruptedSessionToKeep(const QList<IssueDemoSessionEntry> &entries)
{
    QList<IssueDemoSessionEntry> interrupted;
    for (const IssueDemoSessionEntry &entry : entries) {
        if (entry.isInProgress)
            interrupted.append(entry);
    }
    if (interrupted.isEmpty())
        return std::nullopt;
    sortNewestFirst(interrupted);
    return interrupted.first().directory;
}

} // namespace IssueDemoRetentionPolicy

namespace IssueDemoCapacityPolicy {

std::int64_t requiredBytes(const QList<std::int64_t> &displayPixelCounts, double durationSeconds)
{
    const QList<std::int64_t> counts =
        displayPixelCounts.isEmpty() ? QList<std::int64_t>{defaultPixelCount} : displayPixelCounts;
    const double duration = std::max(durationSeconds, 0.0);
    double bits = 0;
    // The rate is taken per display because its limits hold for one video, not for the sum. One
    // default display for 60 s: 4,561,920 bits/s gives 34,214,400 bytes; with the allowance
    // 290,214,400, doubled 580,428,800.
    for (const std::int64_t count : counts)
        bits += static_cast<double>(IssueDemoScreenVideo::averageBitRate(static_cast<double>(count))) * duration;
    const auto videoBytes = static_cast<std::int64_t>(std::trunc(bits / 8));
    return 2 * (videoBytes + fixedAllowanceBytes);
}

std::int64_t remainingRequiredBytes(std::int64_t totalRequired, std::int64_t alreadyAllocated)
{
    return std::max<std::int64_t>(totalRequired - std::max<std::int64_t>(alreadyAllocated, 0), 0);
}

bool allowsRecording(std::optional<std::int64_t> available, std::int64_t reclaimable, std::int64_t required,
                     std::int64_t startupHeadroom)
{
    // Unknown free space does not stop a recording.
    if (!available || required <= 0)
        return true;
    // This much must be free already, whatever could be reclaimed. With required 500 and headroom
    // 100, 80 available is refused, while 300 passes if 200 can be reclaimed.
    if (*available < std::min(required, startupHeadroom))
        return false;
    if (*available >= required)
        return true;
    return std::max<std::int64_t>(reclaimable, 0) >= required - *available;
}

bool allowsMarkerWrite(std::int64_t bytesWritten, std::int64_t candidateBytes)
{
    const std::int64_t written = std::max<std::int64_t>(bytesWritten, 0);
    // Comparing with what is left of the budget avoids a sum that could overflow. After
    // 127,000,000 bytes a candidate of 1,000,000 still fits, one byte more does not.
    return written <= markerBudgetBytes && std::max<std::int64_t>(candidateBytes, 0) <= markerBudgetBytes - written;
}

} // namespace IssueDemoCapacityPolicy

} // namespace Vorazar
