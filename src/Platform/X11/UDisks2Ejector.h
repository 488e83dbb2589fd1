#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QString>

namespace Vorazar {

// Ejects a disk through UDisks2 on a D-Bus connection (the system bus in a session): finds the
// block device mounted at the path, unmounts every mounted file system of its drive (or of its
// loop device, for a disk image), then ejects the drive, powers it off where only that is
// offered, or deletes the loop device. Every call is asynchronous and names UDisks2's own
// object paths; the mount path is only compared, never passed on.
namespace UDisks2Ejector {

inline constexpr char serviceName[] = "org.freedesktop.UDisks2";

// True when the medium was ejected (or powered off, or the loop device deleted). False when no
// UDisks2 answers (before anything is touched), when no block device is mounted there, when an
// unmount is refused (those before it stay unmounted), or when the last step fails.
QCoro::Task<bool> eject(QDBusConnection connection, QString mountPoint);

} // namespace UDisks2Ejector

} // namespace Vorazar
