/*
 * Lists the mounted volumes that belong in front of a desktop user and reports when that list may
 * have changed. Each listing parses the mount table afresh, filters it by mount point and
 * describes the device from sysfs and the udev link folders, so it works without start(). Change
 * signals do need start(), which holds a descriptor and two watchers until stop(). The signal
 * carries no details; a receiver lists again. Ejecting and finding the file manager go through
 * functions in the options, which sessionOptions() fills in for the real session.
 */
#include "Platform/X11/LinuxVolumes.h"

#include "Platform/X11/UDisks2Ejector.h"
#include "Platform/X11/XdgDefaultApplications.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QSocketNotifier>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace Vorazar {

namespace {

// Trims the line feed that sysfs puts after a value. An unreadable file gives an empty string, so
// a comparison with "1" is simply false.
QString linuxVolumeSysValue(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).trimmed();
}

// The link in a /dev/disk/by-* folder that points at the kernel device, by its name.
std::optional<QString> linuxVolumeLink(const QString &folder, const QString &kernelName)
{
    // These links lead to block devices, which QDir counts as system files; without QDir::System
    // they would be left out.
    const QFileInfoList links = QDir(folder).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &link : links) {
        if (link.isSymLink() && QFileInfo(link.symLinkTarget()).fileName() == kernelName)
            return link.fileName();
    }
    return std::nullopt;
}

} // namespace

LinuxVolumes::Options LinuxVolumes::sessionOptions()
{
    Options options;
    options.homePath = QDir::homePath();
    // getpwuid returns null when the user has no password entry; the name is then left unset.
    if (const passwd *entry = ::getpwuid(::getuid()))
        options.userName = QString::fromLocal8Bit(entry->pw_name);
    options.eject = [](QString mountPoint) {
        return UDisks2Ejector::eject(QDBusConnection::systemBus(), std::move(mountPoint));
    };
    // Runs the lookup on each call. No default entry, or one without an application identifier,
    // means no file manager is known.
    options.fileManager = []() -> std::optional<FileManager> {
        const auto entry = XdgDefaultApplications::defaultEntry(QStringLiteral("inode/directory"),
                                                                XdgDefaultApplications::sessionFolders());
        if (!entry)
            return std::nullopt;
        const auto identifier = entry->applicationIdentifier();
        if (!identifier)
            return std::nullopt;
        return FileManager{*identifier, entry->name};
    };
    return options;
}

LinuxVolumes::LinuxVolumes(Options options, QObject *parent)
    : Platform::Volumes(parent)
    , m_options(std::move(options))
{
}

LinuxVolumes::~LinuxVolumes() { stop(); }

bool LinuxVolumes::start()
{
    // An open descriptor marks the watch as running, so a second call changes nothing.
    if (m_mountInfoFd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(m_options.mountInfoPath);
    // O_CLOEXEC keeps the descriptor out of programs started from here, such as xdg-open.
    m_mountInfoFd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (m_mountInfoFd < 0)
        return false;
    // The kernel marks the table with POLLPRI when a mount comes or goes; reading it anew
    // clears the mark.
    m_notifier = std::make_unique<QSocketNotifier>(m_mountInfoFd, QSocketNotifier::Exception);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { mountTableChanged(); });
    // A new label shows as a changed link in by-label.
    const QString labels = m_options.devDiskRoot + QStringLiteral("/by-label");
    m_labelWatcher = std::make_unique<QFileSystemWatcher>();
    // The label folder is optional: without it start() still succeeds and mount changes are still
    // reported.
    if (QFileInfo(labels).isDir())
        m_labelWatcher->addPath(labels);
    QObject::connect(m_labelWatcher.get(), &QFileSystemWatcher::directoryChanged, this,
                     [this] { emit volumesChanged(); });
    return true;
}

void LinuxVolumes::stop()
{
    // The notifier goes before the descriptor is closed, or it would watch a number that is closed
    // or already reused. Resetting the number to -1 makes a repeated stop() harmless and lets
    // start() open the table again.
    m_notifier.reset();
    m_labelWatcher.reset();
    if (m_mountInfoFd >= 0) {
        ::close(m_mountInfoFd);
        m_mountInfoFd = -1;
    }
}

void LinuxVolumes::mountTableChanged()
{
    // The rewind is needed because the previous pass left the offset at the end, where a read
    // returns nothing. The bytes are discarded; mountedVolumes() reads the table through its own
    // file.
    char buffer[4096];
    ::lseek(m_mountInfoFd, 0, SEEK_SET);
    while (::read(m_mountInfoFd, buffer, sizeof buffer) > 0) {}
    emit volumesChanged();
}

bool LinuxVolumes::isShown(const QString &mountPoint) const
{
    const QString path = QDir::cleanPath(mountPoint);
    QStringList roots{QStringLiteral("/media")};
    if (!m_options.userName.isEmpty())
        roots.append(QStringLiteral("/run/media/") + m_options.userName);
    // An empty home would make the prefix a bare "/", which matches every mount point.
    if (!m_options.homePath.isEmpty())
        roots.append(QDir::cleanPath(m_options.homePath));
    for (const QString &root : roots) {
        // The added slash keeps the match to whole path components below a root: "/media/stick" is
        // shown, "/media" itself and "/mediafiles" are not.
        if (path.startsWith(root + QLatin1Char('/')))
            return true;
    }
    return false;
}

QList<Platform::MountedVolume> LinuxVolumes::volumes(const QList<LinuxMount> &mounts) const
{
    QList<Platform::MountedVolume> result;
    for (const LinuxMount &mount : mounts) {
        if (!isShown(mount.mountPoint))
            continue;
        Platform::VolumeValues values;
        values.isRoot = QDir::cleanPath(mount.mountPoint) == QLatin1String("/");
        // Stays false for mounts without a resolvable block device, such as network shares; these
        // are still listed, with name, uuid and the removal flags absent.
        values.isLocal = false;
        // A block device: /sys/dev/block/<major>:<minor> leads to its kernel name, and a
        // partition's folder lies inside its disk's.
        const QString device = m_options.sysRoot + QStringLiteral("/dev/block/%1:%2").arg(mount.major).arg(mount.minor);
        // The canonical path is empty when the sysfs entry does not exist, so such a mount skips
        // the device details as well.
        const QString devicePath = mount.major != 0 ? QFileInfo(device).canonicalFilePath() : QString();
        if (!devicePath.isEmpty()) {
            const QString kernelName = QFileInfo(devicePath).fileName();
            const bool isPartition = QFileInfo::exists(devicePath + QStringLiteral("/partition"));
            // The removable flag belongs to the whole disk, while uuid and label belong to the
            // partition. For a path ending in "block/sda/sda1", diskName is "sda" and kernelName
            // stays "sda1".
            const QString diskName = isPartition ? QFileInfo(QFileInfo(devicePath).path()).fileName() : kernelName;
            const QString disk = m_options.sysRoot + QStringLiteral("/block/") + diskName;
            const bool removable = linuxVolumeSysValue(disk + QStringLiteral("/removable")) == QLatin1String("1");
            const bool usb = QFileInfo(disk).canonicalFilePath().contains(QStringLiteral("/usb"));
            const bool loop = diskName.startsWith(QLatin1String("loop"));
            values.isLocal = true;
            values.isRemovable = removable;
            // A USB hard disk usually reports removable as 0, so the bus is checked too: it ends
            // up ejectable and not internal, yet not removable. Loop devices, which back mounted
            // image files, count as ejectable as well.
            values.isEjectable = removable || usb || loop;
            values.isInternal = !*values.isEjectable;
            values.uuid = linuxVolumeLink(m_options.devDiskRoot + QStringLiteral("/by-uuid"), kernelName);
            // Without a label the name stays absent rather than falling back to the mount point.
            if (const auto label = linuxVolumeLink(m_options.devDiskRoot + QStringLiteral("/by-label"), kernelName))
                values.name = LinuxMountTable::unescapeHex(*label);
        }
        result.append({QUrl::fromLocalFile(mount.mountPoint), values});
    }
    return result;
}

QList<Platform::MountedVolume> LinuxVolumes::mountedVolumes()
{
    QFile file(m_options.mountInfoPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return volumes(LinuxMountTable::parse(file.readAll()));
}

bool LinuxVolumes::open(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    // An argument list, never a command line: a label may hold anything.
    const QStringList arguments{url.toLocalFile()};
    if (m_options.startDetached)
        return m_options.startDetached(QStringLiteral("xdg-open"), arguments);
    // True means that xdg-open was started, not that a window has opened.
    return QProcess::startDetached(QStringLiteral("xdg-open"), arguments);
}

// The URL is taken by value so that the coroutine owns its copy; a reference could dangle once the
// caller moves on during a suspension.
QCoro::Task<bool> LinuxVolumes::eject(QUrl url)
{
    if (!m_options.eject || !url.isLocalFile())
        co_return false;
    co_return co_await m_options.eject(url.toLocalFile());
}

std::optional<LinuxVolumes::FileManager> LinuxVolumes::fileManager() const
{
    // Asked anew by both getters below, so identifier and name come from separate lookups.
    return m_options.fileManager ? m_options.fileManager() : std::nullopt;
}

std::optional<QString> LinuxVolumes::fileManagerIdentifier() const
{
    const auto manager = fileManager();
    return manager ? std::optional(manager->identifier) : std::nullopt;
}

std::optional<QString> LinuxVolumes::fileManagerName() const
{
    const auto manager = fileManager();
    return manager ? std::optional(manager->name) : std::nullopt;
}

} // namespace Vorazar
