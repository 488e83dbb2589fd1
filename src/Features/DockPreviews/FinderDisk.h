#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace Vorazar {

// One listed volume, identified by its UUID and mount point.
struct FinderDisk {
    QString id; // the UUID as the volume reports it, "|", then the path of url
    QUrl url; // the mount point exactly as the volume query returned it
    QString name; // the volume's name, else the last component of its path

    // Nothing for an absent UUID or one that is blank once trimmed; the id keeps the UUID as
    // given and the path of url as returned (not a cleaned form).
    static std::optional<FinderDisk> make(const std::optional<QString> &volumeUUID, const QUrl &url, QString name);

    bool operator==(const FinderDisk &) const = default;
};

// The disk rules shared by the controller, the panel's placement and the disk section.
namespace FinderDiskPolicy {

// True exactly when the volume is known not to be the root and known to be local, and it is
// known removable, known ejectable or known not internal. An absent value never passes a test.
bool canEject(std::optional<bool> isRoot, std::optional<bool> isLocal, std::optional<bool> isInternal,
              std::optional<bool> isRemovable, std::optional<bool> isEjectable);

// The section's height in points: 0 without disks, else the 1-point divider and 30-point header
// plus 60 points a row for up to three rows (more scroll): 91, 151, 211.
int sectionHeight(int diskCount);

// The file manager's name order: natural (runs of digits by value), case-insensitive and
// locale-aware; equal names by the smaller id. Sorts in place.
void sortByName(QList<FinderDisk> &disks);

} // namespace FinderDiskPolicy

} // namespace Vorazar
