/*
 * Checks the value rules for ejectable disks: how a disk gets its identity, which volume flags
 * permit ejecting, how tall the list section is and how disks are sorted. These are pure functions
 * tried on literal values, with no volumes or scheduler. Flags are optional, and the tables pin
 * down that an unknown flag never counts in favour of ejecting.
 */
#include "Features/DockPreviews/FinderDisk.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

TEST(FinderDiskTest, NeedsAUuidThatIsNotBlank)
{
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/media/me/STICK"));
    EXPECT_FALSE(FinderDisk::make(std::nullopt, url, QStringLiteral("STICK")));
    EXPECT_FALSE(FinderDisk::make(QString(), url, QStringLiteral("STICK")));
    EXPECT_FALSE(FinderDisk::make(QStringLiteral(" \t\n"), url, QStringLiteral("STICK")));

    // The id keeps the UUID untrimmed and the path as given.
    const auto disk = FinderDisk::make(QStringLiteral(" 12AB "), QUrl::fromLocalFile(QStringLiteral("/media/me/./A/")),
                                       QStringLiteral("A"));
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk->id, QStringLiteral(" 12AB |/media/me/./A/"));
    EXPECT_EQ(disk->name, QStringLiteral("A"));
}

TEST(FinderDiskPolicyTest, CanEject)
{
    const std::optional<bool> no = false, yes = true, unknown = std::nullopt;
    struct Case {
        const char *what;
        std::optional<bool> root, local, internal, removable, ejectable;
        bool expected;
    };
    // Root must be known to be false and local known to be true. After that a volume known to be
    // external passes by itself, while an internal one needs removable or ejectable to be true. An
    // unknown internal flag is not taken as external, so with neither of the other two it is
    // refused.
    const Case cases[] = {
        {"root, though removable and ejectable", yes, yes, no, yes, yes, false},
        {"root unknown", unknown, yes, no, yes, yes, false},
        {"network", no, no, no, yes, yes, false},
        {"local unknown", no, unknown, no, yes, yes, false},
        {"internal, fixed", no, yes, yes, no, no, false},
        {"internal, ejectable", no, yes, yes, no, yes, true},
        {"internal, removable", no, yes, yes, yes, no, true},
        {"external, neither", no, yes, no, no, no, true},
        {"internal unknown, neither", no, yes, unknown, no, no, false},
        {"everything else unknown", no, yes, unknown, unknown, unknown, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FinderDiskPolicy::canEject(c.root, c.local, c.internal, c.removable, c.ejectable), c.expected);
    }
}

TEST(FinderDiskPolicyTest, SectionHeight)
{
    // One row takes 31 + 60 = 91 and each further row adds 60, up to three rows: 31 + 3 * 60 =
    // 211, the same for seven disks. Zero and negative counts take no space at all.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 91}, {2, 151}, {3, 211}, {7, 211}, {-1, 0}};
    for (const auto &[count, height] : cases) {
        SCOPED_TRACE(count);
        EXPECT_EQ(FinderDiskPolicy::sectionHeight(count), height);
    }
}

TEST(FinderDiskPolicyTest, NaturalCaseInsensitiveOrderThenId)
{
    const auto disk = [](const char *name, const char *uuid) {
        return *FinderDisk::make(QString::fromLatin1(uuid), QUrl::fromLocalFile(QStringLiteral("/media/") + name),
                                 QString::fromLatin1(name));
    };
    // Plain text order would put "Disk 10" before "Disk 9" and the lowercase name last. The ids
    // run in the starting order, so sorting by id alone would also fail.
    QList<FinderDisk> disks{disk("Disk 10", "A"), disk("disk 2", "B"), disk("Disk 9", "C")};
    FinderDiskPolicy::sortByName(disks);
    ASSERT_EQ(disks.size(), 3);
    EXPECT_EQ(disks[0].name, QStringLiteral("disk 2"));
    EXPECT_EQ(disks[1].name, QStringLiteral("Disk 9"));
    EXPECT_EQ(disks[2].name, QStringLiteral("Disk 10"));

    // Equal names fall back to the id, which begins with the UUID. The paths run the other way,
    // /media/a for Z and /media/b for A, so a sort by path would be caught.
    const FinderDisk later =
        *FinderDisk::make(QStringLiteral("Z"), QUrl::fromLocalFile(QStringLiteral("/media/a")), QStringLiteral("Same"));
    const FinderDisk earlier =
        *FinderDisk::make(QStringLiteral("A"), QUrl::fromLocalFile(QStringLiteral("/media/b")), QStringLiteral("Same"));
    QList<FinderDisk> same{later, earlier};
    FinderDiskPolicy::sortByName(same);
    EXPECT_EQ(same, (QList<FinderDisk>{earlier, later}));
}

} // namespace
} // namespace Vorazar
