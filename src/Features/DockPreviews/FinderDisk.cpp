/*
 * Builds the identity of a listed volume and holds the rules for which volumes can be ejected, how
 * tall their section is and how they are ordered.
 */
#include "Features/DockPreviews/FinderDisk.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace Vorazar {

std::optional<FinderDisk> FinderDisk::make(const std::optional<QString> &volumeUUID, const QUrl &url, QString name)
{
    if (!volumeUUID || volumeUUID->trimmed().isEmpty())
        return std::nullopt;
    // The path keeps apart two volumes that report the same UUID but are mounted at different
    // places.
    return FinderDisk{*volumeUUID + QLatin1Char('|') + url.path(), url, std::move(name)};
}

namespace FinderDiskPolicy {

bool canEject(std::optional<bool> isRoot, std::optional<bool> isLocal, std::optional<bool> isInternal,
              std::optional<bool> isRemovable, std::optional<bool> isEjectable)
{
    // An empty optional equals neither true nor false, so an unknown value is refused here just
    // like a wrong one.
    if (isRoot != false || isLocal != true)
        return false;
    return isRemovable == true || isEjectable == true || isInternal == false;
}

int sectionHeight(int diskCount)
{
    if (diskCount <= 0)
        return 0;
    return 31 + 60 * std::min(diskCount, 3);
}

void sortByName(QList<FinderDisk> &disks)
{
    // The C locale compares code points only, without the numeric or case rules.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(disks.begin(), disks.end(), [&](const FinderDisk &a, const FinderDisk &b) {
        const int order = collator.compare(a.name, b.name);
        if (order != 0)
            return order < 0;
        // Names that differ only in case compare equal; the id then fixes their order, whatever
        // order the volumes arrived in.
        return a.id < b.id;
    });
}

} // namespace FinderDiskPolicy

} // namespace Vorazar
