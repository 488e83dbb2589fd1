/*
 * Runs UDisks2Ejector against a fake UDisks2 service on a private message bus, so no real disk is
 * involved. The fixture starts the bus, opens one connection for the service and one for the
 * client, and fills the fake with drives, partitions and a loop device. serve() then puts the fake
 * on the bus, and eject() starts the task and processes events until it answers. The fake keeps a
 * log of the calls it gets, which the tests compare with the expected order.
 */
#include "Platform/X11/UDisks2Ejector.h"

#include "support/AwaitTask.h"
#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

using FakeInterfaces = QMap<QString, QVariantMap>;
using FakeObjects = QMap<QDBusObjectPath, FakeInterfaces>;

const QString fakeRoot = QStringLiteral("/org/freedesktop/UDisks2");

// UDisks2's object tree as plain data: GetManagedObjects answers it, Unmount empties a file
// system's mount points (or is refused), every other call is recorded and succeeds.
class FakeUDisks2 final : public QDBusVirtualObject {
public:
    FakeUDisks2()
    {
        // QtDBus can marshal these nested types only once they are registered, so this has to
        // happen before the first reply is built from them.
        qDBusRegisterMetaType<FakeInterfaces>();
        qDBusRegisterMetaType<FakeObjects>();
        qDBusRegisterMetaType<QList<QByteArray>>();
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Answered before the log is written, so `calls` holds just the requests that act on a
        // device, however often the tree is read.
        if (message.member() == QLatin1String("GetManagedObjects")) {
            connection.send(message.createReply(QVariant::fromValue(objects)));
            return true;
        }
        // The key is the method and the last part of the path: Unmount on .../block_devices/sdb1
        // becomes "Unmount sdb1". `refused` uses the same form.
        const QString call = message.member() + QLatin1Char(' ') + message.path().section(QLatin1Char('/'), -1);
        calls.append(call);
        // The call is logged before it is refused, so a failed attempt still shows in the expected
        // lists.
        if (refused.contains(call)) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.UDisks2.Error.DeviceBusy"),
                                                     QStringLiteral("Target is busy")));
            return true;
        }
        // The tree changes along with the reply, so a client that reads it again sees the file
        // system without mount points.
        if (message.member() == QLatin1String("Unmount"))
            objects[QDBusObjectPath(message.path())][QStringLiteral("org.freedesktop.UDisks2.Filesystem")]
                   [QStringLiteral("MountPoints")] = QVariant::fromValue(QList<QByteArray>());
        connection.send(message.createReply());
        return true;
    }

    void drive(const QString &name, bool ejectable, bool canPowerOff)
    {
        objects[path(QStringLiteral("drives/") + name)][QStringLiteral("org.freedesktop.UDisks2.Drive")] =
            QVariantMap{{QStringLiteral("Ejectable"), ejectable}, {QStringLiteral("CanPowerOff"), canPowerOff}};
    }
    // A block device on a drive ("" for none); a mount point makes it a mounted file system.
    FakeInterfaces &block(const QString &name, const QString &drive, const QString &mountPoint = {})
    {
        FakeInterfaces &interfaces = objects[path(QStringLiteral("block_devices/") + name)];
        // A D-Bus object path cannot be empty, so "/" stands for no drive.
        interfaces[QStringLiteral("org.freedesktop.UDisks2.Block")] =
            QVariantMap{{QStringLiteral("Drive"),
                         QVariant::fromValue(drive.isEmpty() ? QDBusObjectPath(QStringLiteral("/"))
                                                             : path(QStringLiteral("drives/") + drive))}};
        if (!mountPoint.isEmpty()) {
            // UDisks2 passes mount points as byte strings with a closing zero byte. It is added
            // here so that the client has to strip it before comparing paths.
            interfaces[QStringLiteral("org.freedesktop.UDisks2.Filesystem")] = QVariantMap{
                {QStringLiteral("MountPoints"), QVariant::fromValue(QList<QByteArray>{mountPoint.toUtf8() + '\0'})}};
        }
        return interfaces;
    }
    static QDBusObjectPath path(const QString &relative)
    {
        return QDBusObjectPath(fakeRoot + QLatin1Char('/') + relative);
    }

    FakeObjects objects;
    QStringList calls;
    QSet<QString> refused;
};

class UDisks2EjectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString address = m_bus.start();
        ASSERT_FALSE(address.isEmpty()) << "dbus-daemon did not start";
        // Two separate connections make the calls travel through the bus daemon as they would
        // between two processes.
        m_service = QDBusConnection::connectToBus(address, QStringLiteral("fake-udisks2"));
        m_client = QDBusConnection::connectToBus(address, QStringLiteral("udisks2-client"));
        ASSERT_TRUE(m_service.isConnected());
        ASSERT_TRUE(m_client.isConnected());

        // The drives cover the choices: Stick can both eject and power off, Disk can only power
        // off, Internal can do neither. The whole disk sdb has no file system and must not be
        // unmounted.
        fake.drive(QStringLiteral("Stick"), true, true);
        fake.block(QStringLiteral("sdb"), QStringLiteral("Stick"));
        fake.block(QStringLiteral("sdb1"), QStringLiteral("Stick"), QStringLiteral("/run/media/me/STICK"));
        fake.block(QStringLiteral("sdb2"), QStringLiteral("Stick"), QStringLiteral("/run/media/me/My Stick"));
        fake.drive(QStringLiteral("Disk"), false, true);
        fake.block(QStringLiteral("sdc1"), QStringLiteral("Disk"), QStringLiteral("/run/media/me/Backup"));
        fake.drive(QStringLiteral("Internal"), false, false);
        fake.block(QStringLiteral("nvme0n1p2"), QStringLiteral("Internal"), QStringLiteral("/home/me/data"));
        // The image has no drive at all. Its partition leads to loop0 through Table, and the Loop
        // interface there is what marks it as something to delete.
        fake.block(QStringLiteral("loop0"), {})[QStringLiteral("org.freedesktop.UDisks2.Loop")] = QVariantMap{};
        fake.block(QStringLiteral("loop0p1"), {},
                   QStringLiteral("/media/me/image"))[QStringLiteral("org.freedesktop.UDisks2.Partition")] =
            QVariantMap{{QStringLiteral("Table"), QVariant::fromValue(FakeUDisks2::path("block_devices/loop0"))}};
    }

    void TearDown() override
    {
        // Connections are kept by name for the whole process. Unless the names are released, the
        // next test would get the old connection back, tied to a bus that is gone.
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-udisks2"));
        QDBusConnection::disconnectFromBus(QStringLiteral("udisks2-client"));
    }

    // Kept out of SetUp because one test needs the service to be absent. The object is registered
    // before the name, so whoever sees the name finds the tree behind it. SubPath sends calls for
    // all paths below the root to the fake.
    bool serve()
    {
        return m_service.registerVirtualObject(fakeRoot, &fake, QDBusConnection::SubPath)
            && m_service.registerService(QString::fromLatin1(UDisks2Ejector::serviceName));
    }

    // Waits for the bus to answer, at most 20 s.
    std::optional<bool> eject(const QString &mountPoint, QDBusConnection connection)
    {
        // Shared with the task, so an answer that comes after the time limit still has somewhere
        // to go. An empty result means no answer came, which compares unequal to both true and
        // false.
        auto result = std::make_shared<std::optional<bool>>();
        into(UDisks2Ejector::eject(connection, mountPoint), result);
        waitUntil(
            [&] { return result->has_value(); }, std::chrono::seconds(20),
            [](std::chrono::milliseconds) { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100); });
        return *result;
    }
    std::optional<bool> eject(const QString &mountPoint) { return eject(mountPoint, m_client); }

    FakeUDisks2 fake;

private:
    // Members are destroyed in reverse order: the connections go first, then the bus, and the fake
    // they refer to last.
    PrivateBus m_bus;
    QDBusConnection m_service{QString()};
    QDBusConnection m_client{QString()};
};

TEST_F(UDisks2EjectorTest, UnmountsTheMediumThenEjectsIt)
{
    ASSERT_TRUE(serve());
    struct Case {
        const char *mountPoint;
        QSet<QString> refused;
        bool expected;
        QStringList calls;
    };
    // The first row asks for one partition, with a trailing slash, yet both partitions of Stick
    // are unmounted before the eject. In the second, a refused unmount ends the attempt, so sdb2
    // stays mounted and nothing is ejected. Stick could also power off, but eject is preferred;
    // Disk falls back to PowerOff.
    const Case cases[] = {
        {"/run/media/me/My Stick/", {}, true, {"Unmount sdb1", "Unmount sdb2", "Eject Stick"}},
        {"/run/media/me/STICK", {"Unmount sdb1"}, false, {"Unmount sdb1"}},
        {"/run/media/me/STICK", {"Eject Stick"}, false, {"Unmount sdb1", "Unmount sdb2", "Eject Stick"}},
        {"/run/media/me/Backup", {}, true, {"Unmount sdc1", "PowerOff Disk"}},
        {"/media/me/image", {}, true, {"Unmount loop0p1", "Delete loop0"}},
        {"/home/me/data", {}, false, {}}, // neither ejects nor powers off: left mounted
        {"/media/me/nothing", {}, false, {}},
    };
    // Unmount alters the tree, so each case starts again from this copy. Otherwise the second row
    // would find STICK no longer mounted.
    const FakeObjects original = fake.objects;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mountPoint);
        fake.objects = original;
        fake.calls.clear();
        fake.refused = c.refused;
        EXPECT_EQ(eject(QString::fromUtf8(c.mountPoint)), c.expected);
        EXPECT_EQ(fake.calls, c.calls);
    }
}

TEST_F(UDisks2EjectorTest, WithoutTheServiceNothingIsTouched)
{
    // serve() was not called, so nobody owns the service name. The answer must be a plain false,
    // not an empty result after the full wait.
    EXPECT_EQ(eject(QStringLiteral("/run/media/me/STICK")), false);
    // A connection that was never opened has to give the same false.
    EXPECT_EQ(eject(QStringLiteral("/run/media/me/STICK"), QDBusConnection(QStringLiteral("never-connected"))), false);
    EXPECT_TRUE(fake.calls.isEmpty());
}

} // namespace
} // namespace Vorazar
