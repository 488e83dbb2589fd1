/*
 * Drives the disk controller against simulated volumes and a virtual clock, covering listing,
 * observing, opening and ejecting. Ejects and volume notifications finish on later scheduler
 * turns, so a test first makes a request, checks the state shown at once, then runs the scheduler
 * and checks the outcome. The results are read from the controller's disk list and failure marks,
 * from the count of change callbacks, and from the alerts collected by the fixture. Tests that
 * call refresh without observing hold a list that can go stale, and several cases depend on that.
 */
#include "Features/DockPreviews/FinderDiskController.h"

#include "Platform/Sim/SimVolumes.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimDesktop.h"
#include "Shared/VirtualScheduler.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

QUrl diskUrl(const QString &name) { return QUrl::fromLocalFile(QStringLiteral("/media/me/") + name); }

// The controller is declared after the scheduler and the volumes it is created with, so it is
// released before them. Its callbacks write into the fixture, which lets tests count notifications
// exactly and see how disks are grouped into alerts.
class FinderDiskControllerTest : public ::testing::Test {
protected:
    FinderDiskControllerTest()
    {
        FinderDiskController::Environment environment;
        environment.reportUnmountedFailures = [this](const QList<FinderDisk> &disks) { alerts.append(disks); };
        controller = FinderDiskController::create(volumes, scheduler, environment);
        controller->didChange = [this] { ++changes; };
    }

    // Setting the volumes replaces the whole table, so the new disk is appended to a copy of the
    // current one. Without a given UUID one is derived from the name, which keeps the ids of
    // differently named disks apart.
    void addDisk(const QString &name, const QString &uuid = {})
    {
        QList<Platform::MountedVolume> table = volumes.mountedVolumes();
        table.append(SimVolumes::removableVolume(diskUrl(name).path(), name, uuid.isEmpty() ? name + "-uuid" : uuid));
        volumes.setVolumes(table);
    }
    // A missing disk records a failure but does not stop the test; the caller goes on with a
    // default disk.
    FinderDisk listed(const QString &name) const
    {
        for (const FinderDisk &disk : controller->disks()) {
            if (disk.name == name)
                return disk;
        }
        ADD_FAILURE() << "not listed: " << name.toStdString();
        return {};
    }
    QStringList names() const
    {
        QStringList result;
        for (const FinderDisk &disk : controller->disks())
            result.append(disk.name);
        return result;
    }

    VirtualScheduler scheduler;
    SimVolumes volumes{&scheduler};
    std::shared_ptr<FinderDiskController> controller;
    QList<QList<FinderDisk>> alerts;
    int changes = 0;
};

TEST_F(FinderDiskControllerTest, QueryLeavesOutWhatCannotBeEjected)
{
    using Platform::MountedVolume;
    using Platform::VolumeValues;
    // Each volume starts out acceptable and gets its own UUID from its path, so the single field
    // changed afterwards is what decides its fate.
    const auto removable = [](const char *path) {
        return SimVolumes::removableVolume(QString::fromLatin1(path), {}, QStringLiteral("U-") + path);
    };
    MountedVolume root = removable("/");
    MountedVolume unreadable{QUrl::fromLocalFile(QStringLiteral("/media/me/odd")), std::nullopt};
    MountedVolume noUuid = removable("/media/me/blank");
    noUuid.values->uuid = QStringLiteral("  ");
    MountedVolume network = removable("/mnt/share");
    network.values->isLocal = false;
    // Without a name the last path component is used, and the trailing slash must not turn that
    // into an empty string.
    MountedVolume unnamed = removable("/media/me/NO NAME/");
    unnamed.values->name = std::nullopt;
    MountedVolume named = removable("/media/me/sdb1");
    named.values->name = QStringLiteral("Photos");
    volumes.setVolumes({root, unreadable, noUuid, network, unnamed, named});

    // Root, the volume without values, the blank UUID and the network share drop out. The
    // remaining two come back sorted by name.
    const QList<FinderDisk> disks = FinderDiskController::mountedDisks(volumes);
    ASSERT_EQ(disks.size(), 2);
    EXPECT_EQ(disks[0].name, QStringLiteral("NO NAME"));
    EXPECT_EQ(disks[0].url, unnamed.url);
    EXPECT_EQ(disks[1].name, QStringLiteral("Photos"));
}

TEST_F(FinderDiskControllerTest, ObservesOnceAndStopsQuietly)
{
    addDisk(QStringLiteral("B"));
    controller->startObserving();
    // A second start must not register a second observer, or each mount would be handled twice.
    controller->startObserving();
    EXPECT_EQ(volumes.observerCount(), 1);
    EXPECT_EQ(names(), QStringList{QStringLiteral("B")});
    EXPECT_EQ(changes, 0); // refreshes on start do not notify

    volumes.mount(SimVolumes::removableVolume(diskUrl(QStringLiteral("A")).path(), QStringLiteral("A"), "ua"));
    EXPECT_EQ(controller->disks().size(), 1); // handled on a later turn
    scheduler.runDue();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(changes, 1);

    // The rename is already queued when observing stops. The pending turn must then do nothing, so
    // the list keeps the old name A and the count stays at 1.
    volumes.rename(diskUrl(QStringLiteral("A")), QStringLiteral("C"));
    controller->stopObserving(); // the notification's turn comes after the stop
    scheduler.runDue();
    EXPECT_EQ(volumes.observerCount(), 0);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(changes, 1);

    volumes.unmount(diskUrl(QStringLiteral("B")));
    scheduler.runDue();
    EXPECT_EQ(changes, 1);
}

TEST_F(FinderDiskControllerTest, FailedMarkDroppedWhenTheDiskGoesElsewhere)
{
    addDisk(QStringLiteral("A"));
    volumes.setEjectOutcome(diskUrl(QStringLiteral("A")), SimVolumes::EjectOutcome::failedMounted);
    controller->startObserving();
    controller->eject(listed(QStringLiteral("A")));
    scheduler.runDue();
    EXPECT_EQ(controller->failedIDs(), QSet<QString>{listed(QStringLiteral("A")).id});

    // The disk vanishes by itself, not through the controller. The mark has to go with it, or a
    // disk mounted later under the same id would appear as failed.
    volumes.unmount(diskUrl(QStringLiteral("A")));
    scheduler.runDue();
    EXPECT_TRUE(controller->failedIDs().isEmpty());
    EXPECT_TRUE(controller->disks().isEmpty());
}

// Follows one sequence through its turns: A is ejected at once, B is refused after one second, and
// C is ejected a second later. A refusal neither ends the sequence nor raises an alert, because
// the disk is still mounted and can carry the mark itself.
TEST_F(FinderDiskControllerTest, EjectAllWithTheSecondRefused)
{
    for (const char *name : {"A", "B", "C"})
        addDisk(QString::fromLatin1(name));
    volumes.setEjectOutcome(diskUrl(QStringLiteral("B")), SimVolumes::EjectOutcome::failedMounted, 1.0);
    volumes.setEjectOutcome(diskUrl(QStringLiteral("C")), SimVolumes::EjectOutcome::ejected, 1.0);
    // Nothing is observing here, so the list has to be loaded by hand. Passing false keeps this
    // refresh out of the change count.
    controller->refresh(false);
    const QString idB = listed(QStringLiteral("B")).id;

    controller->ejectAll();
    // Shown at once, before the sequence runs; a second request is refused.
    EXPECT_TRUE(controller->isEjectingAll());
    EXPECT_EQ(controller->ejectingID(), listed(QStringLiteral("A")).id);
    controller->eject(listed(QStringLiteral("C")));
    EXPECT_FALSE(controller->open(listed(QStringLiteral("C"))));

    // Each attempt reports one change when it finishes, and the end of the sequence reports one
    // more: A makes 1, B 2, C 3 and the end 4.
    scheduler.runDue();
    EXPECT_EQ(changes, 1); // A ejected
    EXPECT_EQ(controller->ejectingID(), idB);
    scheduler.advance(1.0);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(controller->failedIDs(), QSet<QString>{idB});
    scheduler.advance(1.0);
    EXPECT_EQ(changes, 4); // C, then the end of the sequence
    EXPECT_FALSE(controller->isEjecting());
    EXPECT_EQ(names(), QStringList{QStringLiteral("B")});
    EXPECT_EQ(controller->failedIDs(), QSet<QString>{idB});
    EXPECT_TRUE(alerts.isEmpty());
    // Three requests for three disks show that the separate eject of C made during the sequence
    // was dropped, not queued.
    EXPECT_EQ(volumes.ejectRequests().size(), 3);

    // A new eject of it clears the mark while it runs.
    controller->eject(listed(QStringLiteral("B")));
    EXPECT_TRUE(controller->failedIDs().isEmpty());
    EXPECT_FALSE(controller->isEjectingAll());
    scheduler.advance(1.0);
    EXPECT_EQ(controller->failedIDs(), QSet<QString>{idB});
}

// A failed eject whose disk is gone leaves no row to mark, so it is reported by alert instead.
// Failures are gathered until the sequence ends, giving one alert for A and C rather than two; B
// ejects normally and is not in it.
TEST_F(FinderDiskControllerTest, UnconfirmedEjectsMakeOneAlert)
{
    for (const char *name : {"A", "B", "C"})
        addDisk(QString::fromLatin1(name));
    volumes.setEjectOutcome(diskUrl(QStringLiteral("A")), SimVolumes::EjectOutcome::failedGone);
    volumes.setEjectOutcome(diskUrl(QStringLiteral("C")), SimVolumes::EjectOutcome::failedGone);
    controller->refresh(false);
    controller->ejectAll();
    scheduler.runDue();

    ASSERT_EQ(alerts.size(), 1);
    ASSERT_EQ(alerts[0].size(), 2);
    EXPECT_TRUE(controller->failedIDs().isEmpty());
    const auto texts = FinderDiskController::failureAlertTexts(alerts[0]);
    EXPECT_EQ(texts.message, QStringLiteral("Couldn't eject some disks"));
    EXPECT_EQ(texts.informative,
              QStringLiteral("Vorazar couldn't confirm that these disks were ejected:\n\nA\nC\n\n"
                             "They are no longer mounted. Check them in a disk utility and try "
                             "ejecting them again."));
    // With a single disk the message names it, while with several the names move to the
    // informative text.
    EXPECT_EQ(FinderDiskController::failureAlertTexts({alerts[0][1]}).message, QStringLiteral("Couldn't eject C"));
}

TEST_F(FinderDiskControllerTest, DiskGoneMidSequenceIsSkipped)
{
    for (const char *name : {"A", "B"})
        addDisk(QString::fromLatin1(name));
    volumes.setEjectOutcome(diskUrl(QStringLiteral("A")), SimVolumes::EjectOutcome::ejected, 1.0);
    controller->refresh(false);
    controller->ejectAll();
    scheduler.runDue();
    // B disappears while A's eject still has a second to run. The sequence therefore has to check
    // each disk again when its turn comes, and it sends no request for B.
    volumes.unmount(diskUrl(QStringLiteral("B")));
    scheduler.advance(1.0);

    EXPECT_EQ(volumes.ejectRequests(), QList<QUrl>{diskUrl(QStringLiteral("A"))});
    EXPECT_EQ(changes, 2); // A's attempt and the end; nothing for B
    EXPECT_TRUE(controller->failedIDs().isEmpty());
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_TRUE(controller->disks().isEmpty());
}

TEST_F(FinderDiskControllerTest, RequestsForDisksNoLongerThere)
{
    addDisk(QStringLiteral("A"));
    controller->refresh(false);
    const FinderDisk a = listed(QStringLiteral("A"));

    // Only the name differs, while id and URL still match a listed disk. The request is refused
    // all the same, so matching by id alone would break this case.
    FinderDisk unlisted = a;
    unlisted.name = QStringLiteral("Other");
    controller->eject(unlisted);
    EXPECT_FALSE(controller->isEjecting());
    EXPECT_FALSE(controller->open(unlisted));
    EXPECT_EQ(changes, 0);

    EXPECT_TRUE(controller->open(a));
    EXPECT_EQ(volumes.openedURLs(), QList<QUrl>{a.url});

    // Gone since it was listed: refreshed and told, nothing else.
    volumes.setVolumes({});
    EXPECT_FALSE(controller->open(a));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(controller->disks().isEmpty());

    // With nothing to eject no sequence starts, yet the change callback still fires once.
    controller->ejectAll();
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(controller->isEjecting());
    EXPECT_TRUE(volumes.ejectRequests().isEmpty());
}

// The test gives up its only strong reference while the eject is pending. The running eject must
// keep the controller alive for its last second, so that the failure is still reported, and then
// let go of it.
TEST_F(FinderDiskControllerTest, EjectOutlivesItsOwner)
{
    addDisk(QStringLiteral("A"));
    volumes.setEjectOutcome(diskUrl(QStringLiteral("A")), SimVolumes::EjectOutcome::failedGone, 1.0);
    controller->refresh(false);
    controller->startObserving();
    controller->ejectAll();
    std::weak_ptr<FinderDiskController> weak = controller;
    controller.reset();
    EXPECT_FALSE(weak.expired());
    scheduler.advance(1.0);
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_TRUE(weak.expired());
    // Observing was never stopped explicitly, so destroying the controller has to remove its
    // observer.
    EXPECT_EQ(volumes.observerCount(), 0);
}

TEST_F(FinderDiskControllerTest, TheFileManagerProcess)
{
    SimDesktop desktop;
    const auto finder = desktop.addApplication(QStringLiteral("com.apple.finder")).processIdentifier();
    const auto editor = desktop.addApplication(QStringLiteral("org.example.editor")).processIdentifier();
    EXPECT_TRUE(isFinderProcess(desktop.workspace(), volumes, finder));
    EXPECT_FALSE(isFinderProcess(desktop.workspace(), volumes, editor));
    EXPECT_FALSE(isFinderProcess(desktop.workspace(), volumes, 99999));
    // Once the volumes name no file manager, the same process no longer counts. The answer thus
    // depends on what the volumes report and not on a fixed application identifier.
    volumes.setFileManager(std::nullopt, std::nullopt);
    EXPECT_FALSE(isFinderProcess(desktop.workspace(), volumes, finder));
}

} // namespace
} // namespace Vorazar
