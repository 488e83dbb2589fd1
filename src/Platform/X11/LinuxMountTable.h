#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace Vorazar {

// One line of /proc/<pid>/mountinfo.
struct LinuxMount {
    int major = 0; // 0 for mounts without a block device (tmpfs, NFS, FUSE, proc, ...)
    int minor = 0;
    QString mountPoint; // with the kernel's octal escapes (\040 for a space) undone
    QString fileSystemType;
    QString source; // the device or the remote share, as the kernel gives it

    bool operator==(const LinuxMount &) const = default;
};

namespace LinuxMountTable {

// Every well-formed line, in the table's order; a line that does not parse is skipped.
QList<LinuxMount> parse(const QByteArray &mountInfo);
// "\040" → " ", "\011" → tab, "\012" → line feed, "\134" → backslash; other text as it is.
QString unescapeOctal(const QByteArray &field);
// udev's "\x20" escapes in /dev/disk/by-label names.
QString unescapeHex(const QString &name);

} // namespace LinuxMountTable

} // namespace Vorazar
