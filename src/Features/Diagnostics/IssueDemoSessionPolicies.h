#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace Vorazar {

// Session folder names ("Vorazar-IssueDemo-2025-03-01-090507-1A2B3C4D") and the owner markers
// (".vorazar-owned-<name>") that lie beside them in the issue-demo root.
namespace IssueDemoSessionNaming {

inline constexpr char16_t folderPrefix[] = u"Vorazar-IssueDemo-";
inline constexpr char16_t ownerMarkerPrefix[] = u".vorazar-owned-";

// The start date in local time with ASCII digits and a 24-hour clock, whatever the locale.
QString name(const QDateTime &startedAt, const QUuid &identifier);
// Only the form is tested: 4, 2, 2 and 6 ASCII digits, then 8 hexadecimal digits.
bool isSessionDirectoryName(const QString &name);
QString ownershipMarkerName(const QString &sessionName);
std::optional<QString> sessionName(const QString &ownershipMarkerName);
// The session folder in root that a marker names, when it is a real folder (links are not
// followed) holding .in-progress, manifest.json or INTERRUPTED.md.
std::optional<QString> existingSessionDirectory(const QString &ownershipMarkerName, const QString &root);

} // namespace IssueDemoSessionNaming

// One session folder found in the root. An invalid modifiedAt stands for "never".
struct IssueDemoSessionEntry {
    QString directory;
    QDateTime modifiedAt;
    bool isInProgress = false;

    bool operator==(const IssueDemoSessionEntry &) const = default;
};

namespace IssueDemoRetentionPolicy {

// Newest first: later modifiedAt, then the later folder name; stable otherwise.
void sortNewestFirst(QList<IssueDemoSessionEntry> &entries);
// The folders to delete, newest first: all finished sessions but the `keeping` newest, and all
// interrupted ones but the newest.
QStringList sessionsToRemove(const QList<IssueDemoSessionEntry> &entries, int keeping);
std::optional<QString> interruptedSessionToKeep(const QList<IssueDemoSessionEntry> &entries);

} // namespace IssueDemoRetentionPolicy

namespace IssueDemoCapacityPolicy {

inline constexpr std::int64_t defaultPixelCount = 2'073'600;
inline constexpr std::int64_t fixedAllowanceBytes = 256'000'000;
inline constexpr std::int64_t markerBudgetBytes = 128'000'000;

// 2 x (video bytes + the fixed allowance); no display counts as one of 1920 by 1080.
std::int64_t requiredBytes(const QList<std::int64_t> &displayPixelCounts, double durationSeconds);
std::int64_t remainingRequiredBytes(std::int64_t totalRequired, std::int64_t alreadyAllocated);
// `available` is nothing when the volume cannot tell its free space.
bool allowsRecording(std::optional<std::int64_t> available, std::int64_t reclaimable, std::int64_t required,
                     std::int64_t startupHeadroom);
bool allowsMarkerWrite(std::int64_t bytesWritten, std::int64_t candidateBytes);

} // namespace IssueDemoCapacityPolicy

} // namespace Vorazar
