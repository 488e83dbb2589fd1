/*
 * Works out which UDisks2 objects stand behind a mount path and releases the whole medium they
 * belong to. A single GetManagedObjects reply serves as the snapshot from which the block, its
 * drive or loop device, the final method and the file systems to unmount are all derived. Only
 * then do calls that change anything go out, one at a time, with the final one sent after the last
 * unmount has succeeded. Mounts that appear after the snapshot are not taken into account.
 */
#include "Platform/X11/UDisks2Ejector.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDir>
#include <QMap>
#include <QVariantMap>

using UDisks2Interfaces = QMap<QString, QVariantMap>;
using UDisks2Objects = QMap<QDBusObjectPath, UDisks2Interfaces>;

namespace Vorazar::UDisks2Ejector {

namespace {

const QString udisks2Root = QStringLiteral("/org/freedesktop/UDisks2");
const QString udisks2BlockInterface = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString udisks2FilesystemInterface = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString udisks2PartitionInterface = QStringLiteral("org.freedesktop.UDisks2.Partition");
const QString udisks2LoopInterface = QStringLiteral("org.freedesktop.UDisks2.Loop");
const QString udisks2DriveInterface = QStringLiteral("org.freedesktop.UDisks2.Drive");

// The static's initialiser runs once per process, even with concurrent first calls, so eject can
// call this every time.
void registerUDisks2Types()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<UDisks2Interfaces>();
        qDBusRegisterMetaType<UDisks2Objects>();
        qDBusRegisterMetaType<QList<QByteArray>>();
        return true;
    }();
    Q_UNUSED(registered);
}

// A missing property gives an invalid QVariant, which casts to a default object path, so the
// result is then an empty string.
QString udisks2ObjectPath(const QVariantMap &properties, const QString &name)
{
    return qvariant_cast<QDBusObjectPath>(properties.value(name)).path();
}

// MountPoints is an array of NUL-terminated byte strings.
QStringList udisks2MountPoints(const QVariantMap &filesystem)
{
    const QVariant value = filesystem.value(QStringLiteral("MountPoints"));
    QList<QByteArray> raw;
    // QtDBus leaves a compound type inside a variant as an undecoded QDBusArgument; a value
    // already held as a list is taken directly.
    if (value.canConvert<QDBusArgument>())
        raw = qdbus_cast<QList<QByteArray>>(value.value<QDBusArgument>());
    else
        raw = value.value<QList<QByteArray>>();
    QStringList points;
    for (QByteArray point : raw) {
        // The bytes "/media/usb/" plus NUL end up as "/media/usb", the same cleaned form eject
        // gives its target, so that plain string comparison works.
        while (point.endsWith('\0'))
            point.chop(1);
        points.append(QDir::cleanPath(QString::fromUtf8(point)));
    }
    return points;
}

// The device a disk image's file systems share: the loop block itself, or the loop block that
// holds the partition table.
QString udisks2WholeBlock(const QString &path, const UDisks2Interfaces &interfaces)
{
    // A partition loop0p1 leads through its Table property to loop0, while an unpartitioned loop0
    // gives its own path.
    if (interfaces.contains(udisks2PartitionInterface))
        return udisks2ObjectPath(interfaces.value(udisks2PartitionInterface), QStringLiteral("Table"));
    return path;
}

// The parameters are taken by value because the coroutine can outlive the caller's arguments once
// it suspends. An error reply is reported as false, not thrown.
QCoro::Task<bool> udisks2Call(QDBusConnection connection, QString path, QString interface, QString method)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), path, interface, method);
    message.setArguments({QVariantMap()});
    const QDBusMessage reply = co_await connection.asyncCall(message);
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

QCoro::Task<bool> eject(QDBusConnection connection, QString mountPoint)
{
    registerUDisks2Types();
    if (!connection.isConnected())
        co_return false;
    const QString target = QDir::cleanPath(mountPoint);

    const QDBusMessage query = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), udisks2Root,
                                                              QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                              QStringLiteral("GetManagedObjects"));
    const QDBusMessage reply = co_await connection.asyncCall(query);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return false; // no UDisks2 here: nothing was touched
    const auto objects = qdbus_cast<UDisks2Objects>(reply.arguments().first().value<QDBusArgument>());

    QString block;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        // The whole path must match: with a disk mounted at /media/usb, asking for
        // /media/usb/photos finds nothing.
        if (it->contains(udisks2FilesystemInterface)
            && udisks2MountPoints(it->value(udisks2FilesystemInterface)).contains(target)) {
            block = it.key().path();
            break;
        }
    }
    if (block.isEmpty())
        co_return false;

    // value() returns a temporary copy, which the const reference keeps alive until the coroutine
    // ends.
    const UDisks2Interfaces &blockInterfaces = objects.value(QDBusObjectPath(block));
    QString drive = udisks2ObjectPath(blockInterfaces.value(udisks2BlockInterface), QStringLiteral("Drive"));
    // UDisks2 reports "/" for a block without a drive; clearing it lets isEmpty() below cover this
    // and a missing property alike.
    if (drive == QLatin1String("/"))
        drive.clear();
    const QString loop = udisks2WholeBlock(block, blockInterfaces);
    // Without a drive, only a loop device gives something to release.
    if (drive.isEmpty() && !objects.value(QDBusObjectPath(loop)).contains(udisks2LoopInterface))
        co_return false;

    // The last step, chosen before anything is unmounted: a drive that can neither eject nor
    // power off (an internal disk) is left alone.
    QString finalPath = loop;
    QString finalInterface = udisks2LoopInterface;
    QString finalMethod = QStringLiteral("Delete");
    if (!drive.isEmpty()) {
        const QVariantMap driveProperties = objects.value(QDBusObjectPath(drive)).value(udisks2DriveInterface);
        finalPath = drive;
        finalInterface = udisks2DriveInterface;
        // An absent property converts to false. Eject is preferred when both are offered.
        if (driveProperties.value(QStringLiteral("Ejectable")).toBool())
            finalMethod = QStringLiteral("Eject");
        else if (driveProperties.value(QStringLiteral("CanPowerOff")).toBool())
            finalMethod = QStringLiteral("PowerOff");
        else
            co_return false;
    }

    // Every mounted file system of the same medium, so that it can go.
    QStringList mounted;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        // File systems that are not mounted are left out, since a refused Unmount would abort the
        // whole ejection.
        if (!it->contains(udisks2FilesystemInterface)
            || udisks2MountPoints(it->value(udisks2FilesystemInterface)).isEmpty())
            continue;
        // Without a drive, blocks are matched by their whole block, so loop0p1 and loop0p2 both
        // count as loop0. Otherwise the Drive paths are compared, which brings in sdb2 when sdb1
        // was asked for.
        const bool sameMedium = drive.isEmpty()
            ? udisks2WholeBlock(it.key().path(), *it) == loop
            : udisks2ObjectPath(it->value(udisks2BlockInterface), QStringLiteral("Drive")) == drive;
        if (sameMedium)
            mounted.append(it.key().path());
    }
    for (const QString &filesystem : mounted) {
        if (!co_await udisks2Call(connection, filesystem, udisks2FilesystemInterface, QStringLiteral("Unmount")))
            co_return false;
    }
    co_return co_await udisks2Call(connection, finalPath, finalInterface, finalMethod);
}

} // namespace Vorazar::UDisks2Ejector
