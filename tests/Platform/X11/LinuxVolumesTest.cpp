/*
 * Checks LinuxVolumes first against an invented system, then against the live one. The fixture
 * writes a mount table, a sysfs tree and /dev/disk links into a temporary folder, and options()
 * points the class at them, so listing, opening and change signals can be tested without real
 * disks. Another test feeds escaped text straight to the LinuxMountTable functions. The last one
 * enters its own mount namespace, mounts and unmounts a small tmpfs and waits for a signal after
 * both steps. Where a signal is awaited, start() comes before the change and the wait itself runs
 * the event loop.
 */
#include "Platform/X11/LinuxVolumes.h"

#include "Platform/X11/LinuxMountTable.h"

#include "Features/DockPreviews/FinderDiskController.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

namespace Vorazar {
namespace {

// A mount table with /sys and /dev/disk trees beside it, as the kernel and udev lay them out.
class LinuxVolumesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        const QString usb = "devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0/block/";
        const QString usb2 = "devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host7/target7:0:0/7:0:0:0/block/";
        const QString nvme = "devices/pci0000:00/0000:00:1d.0/nvme/nvme0/block/";
        const QString ata = "devices/pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0/block/";
        // The device number ties the trees together. For the mount at /run/media/me/STICK the
        // table says 8:17, sys/dev/block/8:17 leads to sdb1, and the links ending in sdb1 give the
        // UUID 1234-ABCD and the label STICK.
        blockDevice("8:17", usb + "sdb", "sdb1", "1");
        blockDevice("8:33", usb2 + "sdc", "sdc1", "0"); // a USB disk that says it is fixed
        blockDevice("259:2", nvme + "nvme0n1", "nvme0n1p2", "0");
        blockDevice("259:1", nvme + "nvme0n1", "nvme0n1p1", "0");
        blockDevice("11:0", ata + "sr0", {}, "1");
        // Loop devices lie under devices/virtual, with no bus above them. One backs an image in
        // /media/me that must be listed, the other a snap that must not.
        blockDevice("7:0", "devices/virtual/block/loop0", {}, "0");
        blockDevice("7:1", "devices/virtual/block/loop1", {}, "0");
        diskLink("by-uuid", "1234-ABCD", "sdb1");
        diskLink("by-label", "STICK", "sdb1");
        diskLink("by-uuid", "5678-EF00", "sdc1");
        // Link names carry a space as the hex escape \x20, while the mount table below writes it
        // as the octal \040. The two sources need different decoding to arrive at the same "My
        // Stick".
        diskLink("by-label", "My\\x20Stick", "sdc1");
        diskLink("by-uuid", "c0ffee00-0000-4000-8000-000000000002", "nvme0n1p2");
        diskLink("by-uuid", "c0ffee00-0000-4000-8000-000000000001", "nvme0n1p1");
        diskLink("by-uuid", "2023-10-07-12-00-00-00", "sr0");
        diskLink("by-label", "My\\x20Disc", "sr0");
        diskLink("by-uuid", "abcdabcd-1111-2222-3333-444455556666", "loop0");
        diskLink("by-uuid", "snap0000-1111-2222-3333-444455556666", "loop1");
        // Eleven mounts, of which eight are expected back: /, /run/user/1000 and /snap/core/123
        // are left out. The closing line is no mount entry and must be skipped without losing the
        // ones before it.
        write("mountinfo",
              "26 1 259:1 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p1 rw\n"
              "27 26 0:24 / /run/user/1000 rw,nosuid shared:2 - tmpfs tmpfs rw\n"
              "28 26 7:1 / /snap/core/123 ro,nodev shared:3 - squashfs /dev/loop1 ro\n"
              "29 26 259:2 / /home/me/data rw,relatime shared:4 - ext4 /dev/nvme0n1p2 rw\n"
              "30 26 8:17 / /run/media/me/STICK rw,nosuid shared:5 - vfat /dev/sdb1 rw\n"
              "31 26 8:33 / /run/media/me/My\\040Stick rw,nosuid shared:6 - exfat /dev/sdc1 rw\n"
              "32 26 11:0 / /media/me/My\\040Disc ro,nosuid shared:7 - iso9660 /dev/sr0 ro\n"
              "33 26 7:0 / /media/me/image rw,nosuid shared:8 - ext4 /dev/loop0 rw\n"
              "34 26 0:55 / /media/me/share rw,relatime shared:9 - nfs4 server:/export rw\n"
              "35 26 0:31 / /home/me/scratch rw shared:10 - tmpfs tmpfs rw\n"
              "36 26 0:56 / /home/me/remote rw shared:11 - fuse.sshfs me@host: rw\n"
              "not a mount line\n");
    }

    // Fixes the home folder and user name as well as the paths, so the result does not depend on
    // who runs the test. The paths lie inside m_root and are good only as long as the fixture
    // lives.
    LinuxVolumes::Options options()
    {
        LinuxVolumes::Options options;
        options.mountInfoPath = path("mountinfo");
        options.sysRoot = path("sys");
        options.devDiskRoot = path("dev/disk");
        options.homePath = QStringLiteral("/home/me");
        options.userName = QStringLiteral("me");
        return options;
    }

    QString path(const QString &relative) const { return m_root.filePath(relative); }

private:
    void blockDevice(const QString &numbers, const QString &disk, const QString &partition, const QString &removable)
    {
        const QString diskFolder = path("sys/" + disk);
        QDir().mkpath(diskFolder);
        // The removable flag is written on the whole disk, not on the partition. A lookup that
        // starts at 8:17 lands in sdb/sdb1 and has to go up one folder to find it.
        write("sys/" + disk + "/removable", removable.toUtf8() + "\n");
        const QString diskName = QFileInfo(disk).fileName();
        QDir().mkpath(path("sys/block"));
        // Link targets are relative to the folder of the link: from sys/block, "../" leads back to
        // sys. nvme0n1 passes here twice, once for each partition; the second link call fails
        // because the name exists, and its result is ignored.
        QFile::link("../" + disk, path("sys/block/" + diskName));
        QString device = disk;
        if (!partition.isEmpty()) {
            device = disk + "/" + partition;
            QDir().mkpath(path("sys/" + device));
            // A device with this file is a partition. For sr0 and the loop devices the name is
            // empty, so `device` stays the disk itself and the number links straight to it.
            write("sys/" + device + "/partition", "1\n");
        }
        QDir().mkpath(path("sys/dev/block"));
        QFile::link("../../" + device, path("sys/dev/block/" + numbers));
    }
    void diskLink(const QString &folder, const QString &name, const QString &kernelName)
    {
        QDir().mkpath(path("dev/disk/" + folder));
        // No dev/sdb1 is ever created, so these links dangle. The device can be told only from the
        // last part of the link's target, not by opening it.
        QFile::link("../../" + kernelName, path("dev/disk/" + folder + "/" + name));
    }
    void write(const QString &relative, const QByteArray &text)
    {
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is closed when `file` goes out of scope, so the text is on disk once this
        // helper returns.
        file.write(text);
    }

    QTemporaryDir m_root;
};

TEST_F(LinuxVolumesTest, ReadsWhatAFileManagerShows)
{
    LinuxVolumes volumes(options());
    struct Expected {
        QString mountPoint;
        Platform::VolumeValues values;
    };
    // Optional values keep "no" apart from "not known". A field left out of a row below keeps its
    // default, so the network and memory mounts must come back without a UUID or any statement on
    // being removable.
    const std::optional<bool> yes = true, no = false;
    // The rows follow the order of the mount table. The My Stick row is the telling one: its disk
    // reports removable 0, yet it sits on USB and so counts as external and ejectable.
    const Expected expected[] = {
        {"/home/me/data",
         {.uuid = "c0ffee00-0000-4000-8000-000000000002",
          .isRoot = no,
          .isLocal = yes,
          .isInternal = yes,
          .isRemovable = no,
          .isEjectable = no}},
        {"/run/media/me/STICK",
         {.name = "STICK",
          .uuid = "1234-ABCD",
          .isRoot = no,
          .isLocal = yes,
          .isInternal = no,
          .isRemovable = yes,
          .isEjectable = yes}},
        {"/run/media/me/My Stick",
         {.name = "My Stick",
          .uuid = "5678-EF00",
          .isRoot = no,
          .isLocal = yes,
          .isInternal = no,
          .isRemovable = no,
          .isEjectable = yes}},
        {"/media/me/My Disc",
         {.name = "My Disc",
          .uuid = "2023-10-07-12-00-00-00",
          .isRoot = no,
          .isLocal = yes,
          .isInternal = no,
          .isRemovable = yes,
          .isEjectable = yes}},
        {"/media/me/image",
         {.uuid = "abcdabcd-1111-2222-3333-444455556666",
          .isRoot = no,
          .isLocal = yes,
          .isInternal = no,
          .isRemovable = no,
          .isEjectable = yes}},
        {"/media/me/share", {.isRoot = no, .isLocal = no}},
        {"/home/me/scratch", {.isRoot = no, .isLocal = no}},
        {"/home/me/remote", {.isRoot = no, .isLocal = no}},
    };
    const QList<Platform::MountedVolume> read = volumes.mountedVolumes();
    // This has to stop the test on a mismatch, because the loop uses the same index for both
    // lists.
    ASSERT_EQ(read.size(), std::size(expected));
    for (qsizetype i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(expected[i].mountPoint.toStdString());
        EXPECT_EQ(read[i].url, QUrl::fromLocalFile(expected[i].mountPoint));
        EXPECT_EQ(read[i].values, expected[i].values);
    }

    // What the disk list makes of them: the internal disk, the network and memory mounts go.
    QStringList names;
    // Four of the eight remain. The image has no label, so its name comes from the last part of
    // /media/me/image.
    for (const FinderDisk &disk : FinderDiskController::mountedDisks(volumes))
        names.append(disk.name);
    EXPECT_EQ(names, (QStringList{"STICK", "My Stick", "My Disc", "image"}));
}

TEST_F(LinuxVolumesTest, NothingReadable)
{
    LinuxVolumes::Options unreadable = options();
    unreadable.mountInfoPath = path("missing");
    LinuxVolumes volumes(unreadable);
    EXPECT_TRUE(volumes.mountedVolumes().isEmpty());
    // start() must report failure when there is no table to watch, and not merely stay silent.
    EXPECT_FALSE(volumes.start());
}

TEST_F(LinuxVolumesTest, OpensWithAnArgumentList)
{
    LinuxVolumes::Options withLauncher = options();
    QList<QStringList> started;
    // Stands in for the process launcher, so nothing is run and the exact program and arguments
    // can be compared.
    withLauncher.startDetached = [&](const QString &program, const QStringList &arguments) {
        started.append(QStringList{program} + arguments);
        return true;
    };
    LinuxVolumes volumes(withLauncher);
    // The spaces, semicolon and tilde have to arrive inside one argument. Were the command joined
    // into a shell line, this name would split into several words and a second command.
    EXPECT_TRUE(volumes.open(QUrl::fromLocalFile("/run/media/me/My Stick; rm -rf ~")));
    // A URL that is no local file is refused before the launcher is reached, which is why
    // `started` holds a single entry afterwards.
    EXPECT_FALSE(volumes.open(QUrl("https://example.org/")));
    EXPECT_EQ(started, (QList<QStringList>{{"xdg-open", "/run/media/me/My Stick; rm -rf ~"}}));
}

TEST_F(LinuxVolumesTest, ANewLabelIsAChange)
{
    LinuxVolumes volumes(options());
    ASSERT_TRUE(volumes.start());
    int changes = 0;
    QObject::connect(&volumes, &Platform::Volumes::volumesChanged, [&changes] { ++changes; });
    // The mount table stays as it was; only a label link appears. loop0 had a UUID but no label
    // until now, so the name can come from nowhere else.
    ASSERT_TRUE(QFile::link("../../loop0", path("dev/disk/by-label/Holiday\\x20Photos")));
    // The wait ends at the first signal or after ten seconds. Events are processed in slices of up
    // to 100 ms, since the signal needs a running event loop.
    waitUntil([&] { return changes > 0; }, std::chrono::seconds(10),
              [](std::chrono::milliseconds) { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100); });
    EXPECT_GE(changes, 1);
    // Index 4 is /media/me/image, the fifth listed mount and the one on loop0.
    EXPECT_EQ(volumes.mountedVolumes()[4].values->name, QStringLiteral("Holiday Photos"));
}

TEST(LinuxMountTableTest, Escapes)
{
    // Octal 040 is 32, a space; 134 is 64 + 24 + 4 = 92, a backslash; 011 is 9, a tab.
    EXPECT_EQ(LinuxMountTable::unescapeOctal("/media/a\\040b\\134c\\011d"), QStringLiteral("/media/a b\\c\td"));
    // An escape needs three digits. With two before the end of the text it is kept as written, and
    // nothing is read past the end.
    EXPECT_EQ(LinuxMountTable::unescapeOctal("trailing\\04"), QStringLiteral("trailing\\04"));
    EXPECT_EQ(LinuxMountTable::unescapeHex("My\\x20Disc\\x2f"), QStringLiteral("My Disc/"));
    // The fields are all in place, but x:y is no pair of numbers, so the line is dropped.
    EXPECT_TRUE(LinuxMountTable::parse("1 2 x:y / /a rw - ext4 /dev/a rw\n").isEmpty());
}

} // namespace
} // namespace Vorazar

namespace Vorazar {
namespace {

// The mount that holds `folder` (the nearest mount point above it in this process's table),
// made private with the mounts beneath it, so that what is mounted below `folder` propagates to
// no other namespace. False when no mount point of the table holds it: in a chroot the tree's
// root is no mount point of its own.
bool makeHoldingMountPrivate(const QString &folder)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // The table lists resolved paths, so symbolic links in `folder` have to be resolved before
    // comparing.
    const QString path = QDir(folder).canonicalPath();
    QString holder;
    for (const LinuxMount &mount : LinuxMountTable::parse(table.readAll())) {
        const QString point = mount.mountPoint;
        // The added slash keeps /tmp from claiming /tmpfiles. The root is tested on its own
        // because "/" plus a slash would match nothing.
        const bool holds = point == u"/" || path == point || path.startsWith(point + u'/');
        // The longest match is the nearest mount: for /dev/shm/x, /dev/shm wins over /dev and /.
        if (holds && point.size() > holder.size())
            holder = point;
    }
    return !holder.isEmpty()
        && ::mount(nullptr, QFile::encodeName(holder).constData(), nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// The live mount table, in a mount namespace of this test process alone, so that mounting
// touches nothing outside it. The test's folder is made in the temporary folder, or in /dev/shm
// where a chroot's temporary folder lies on no mount point of its own.
TEST(LinuxVolumesWatchTest, FollowsMountsOfTheLiveTable)
{
    // This must come before any propagation change or mount, or those would act on the namespace
    // shared with other processes. Without the privilege the test is skipped, not failed.
    if (::unshare(CLONE_NEWNS) != 0)
        GTEST_SKIP() << "no mount namespace of our own here (it needs CAP_SYS_ADMIN)";
    QString parent;
    for (const QString &candidate : {QDir::tempPath(), QStringLiteral("/dev/shm")}) {
        if (makeHoldingMountPrivate(candidate)) {
            parent = candidate;
            break;
        }
    }
    ASSERT_FALSE(parent.isEmpty()) << "neither the temporary folder nor /dev/shm lies on a mount point";
    QTemporaryDir home(QDir(parent).filePath(QStringLiteral("vorazar-volumes-XXXXXX")));
    ASSERT_TRUE(home.isValid());
    const QString stick = home.filePath(QStringLiteral("My Stick"));
    ASSERT_TRUE(QDir().mkpath(stick));

    LinuxVolumes::Options options;
    // A tmpfs is listed when it lies under the home folder, as with /home/me/scratch above, so the
    // temporary folder plays that part. The table path keeps its default.
    options.homePath = home.path();
    LinuxVolumes volumes(options);
    ASSERT_TRUE(volumes.start());
    int changes = 0;
    QObject::connect(&volumes, &Platform::Volumes::volumesChanged, [&changes] { ++changes; });
    // `count` is the total since connecting, not the number of new signals: 1 after the mount, 2
    // after the unmount.
    const auto waitForChange = [&changes](int count) {
        return waitUntil(
            [&] { return changes >= count; }, std::chrono::seconds(10),
            [](std::chrono::milliseconds) { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100); });
    };
    const auto listed = [&] {
        for (const Platform::MountedVolume &volume : volumes.mountedVolumes()) {
            if (volume.url == QUrl::fromLocalFile(stick))
                return true;
        }
        return false;
    };
    // The folder exists already, so this shows that a plain folder is not taken for a volume.
    EXPECT_FALSE(listed());

    const QByteArray path = QFile::encodeName(stick);
    ASSERT_EQ(::mount("vorazar-test", path.constData(), "tmpfs", 0, "size=64k"), 0);
    EXPECT_TRUE(waitForChange(1));
    EXPECT_TRUE(listed());

    // The unmount also has to happen before `home` is destroyed, as a folder with something
    // mounted on it cannot be removed.
    ASSERT_EQ(::umount(path.constData()), 0);
    EXPECT_TRUE(waitForChange(2));
    EXPECT_FALSE(listed());
    volumes.stop();
}

} // namespace
} // namespace Vorazar
