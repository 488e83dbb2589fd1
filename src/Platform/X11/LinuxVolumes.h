#pragma once

#include "Platform/Volumes.h"
#include "Platform/X11/LinuxMountTable.h"

#include <QStringList>

#include <functional>
#include <memory>

class QSocketNotifier;
class QFileSystemWatcher;

namespace Vorazar {

// The mounted volumes of a Linux session, read from the kernel's mount table, /sys and udev's
// /dev/disk links, as a file manager shows them: only what is mounted under /media,
// /run/media/<user> or the home folder (snap loops and system mounts are hidden). Changes of
// the mount table and of the disk labels are followed between start() and stop().
//
//   local      a /dev block device (not NFS, CIFS, FUSE, tmpfs, ...)
//   removable  /sys/block/<disk>/removable
//   ejectable  removable, on USB or a loop device (a disk image); internal: none of these
class LinuxVolumes final : public Platform::Volumes {
public:
    struct FileManager {
        QString identifier; // as the workspace names running applications
        QString name;
    };

    struct Options {
        QString mountInfoPath = QStringLiteral("/proc/self/mountinfo");
        QString sysRoot = QStringLiteral("/sys");
        QString devDiskRoot = QStringLiteral("/dev/disk");
        QString homePath; // empty: none
        QString userName; // for /run/media/<user>; empty: none
        // Starts a program without a shell; QProcess::startDetached when empty.
        std::function<bool(const QString &program, const QStringList &arguments)> startDetached;
        // Unmounts and ejects the disk of the volume mounted there; false when empty.
        std::function<QCoro::Task<bool>(QString mountPoint)> eject;
        // The desktop's file manager, looked up on each call; none when empty.
        std::function<std::optional<FileManager>()> fileManager;
    };

    // The options of this session: the live paths, the user's home and name, xdg-open, UDisks2
    // on the system bus and the default application for folders.
    static Options sessionOptions();

    // Reads and watches nothing until start().
    explicit LinuxVolumes(Options options, QObject *parent = nullptr);
    ~LinuxVolumes() override;

    // Watches the mount table for changes; false when it cannot be opened.
    bool start();
    void stop();

    // The volumes of these mounts, hidden ones left out, in table order.
    QList<Platform::MountedVolume> volumes(const QList<LinuxMount> &mounts) const;

    // --- Platform::Volumes ---
    QList<Platform::MountedVolume> mountedVolumes() override;
    bool open(const QUrl &url) override;
    QCoro::Task<bool> eject(QUrl url) override;
    std::optional<QString> fileManagerIdentifier() const override;
    std::optional<QString> fileManagerName() const override;

private:
    bool isShown(const QString &mountPoint) const;
    std::optional<FileManager> fileManager() const;
    void mountTableChanged();

    Options m_options;
    int m_mountInfoFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<QFileSystemWatcher> m_labelWatcher;
};

} // namespace Vorazar
