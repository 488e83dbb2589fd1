#pragma once

#include "Features/DockPreviews/FinderDisk.h"
#include "Shared/Published.h"
#include "Shared/Signal.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace Vorazar {

class Scheduler;
namespace Platform {
class Volumes;
class Workspace;
} // namespace Platform

// The file manager's mounted disks that the user can eject: lists them, follows mounts, unmounts
// and renames while observing, opens them and ejects them one sequence at a time.
//
// Made only through create(): a running eject sequence holds the controller until it ends, so an
// owner that lets go mid-eject does not cut the eject short. Main thread only.
class FinderDiskController : public std::enable_shared_from_this<FinderDiskController> {
public:
    // Side effects; an empty one takes its default over the volumes given to create().
    struct Environment {
        std::function<QList<FinderDisk>()> mountedDisks; // mountedDisks(volumes)
        std::function<QCoro::Task<bool>(QUrl)> ejectVolume; // volumes.eject
        std::function<bool(const QUrl &)> openVolume; // volumes.open
        std::function<void(const QList<FinderDisk> &)> reportUnmountedFailures; // showFailureAlert
    };

    // Neither queries the volumes nor observes anything yet. The volumes and the scheduler must
    // outlive the controller and any eject sequence it runs.
    static std::shared_ptr<FinderDiskController> create(Platform::Volumes &volumes, Scheduler &scheduler,
                                                        Environment environment = {});
    ~FinderDiskController();
    FinderDiskController(const FinderDiskController &) = delete;
    FinderDiskController &operator=(const FinderDiskController &) = delete;

    // The volume query: every volume the platform shows that can be ejected and has a UUID, in
    // the platform's order; the root and unreadable volumes are left out.
    static QList<FinderDisk> mountedDisks(Platform::Volumes &volumes);

    struct AlertTexts {
        QString message;
        QString informative;
        bool operator==(const AlertTexts &) const = default;
    };
    // The alert for disks whose eject was not confirmed although they are gone (a non-empty list).
    static AlertTexts failureAlertTexts(const QList<FinderDisk> &disks);
    // A warning box with those texts, opened without waiting for it, our application raised.
    static void showFailureAlert(const QList<FinderDisk> &disks);

    // Observing follows volume changes with a refresh on a later turn; both refresh at once.
    void startObserving();
    void stopObserving();
    bool isObserving() const { return static_cast<bool>(m_observer); }

    // Reads the volumes again, in name order; drops failure marks of disks that are gone.
    void refresh(bool notify);
    // Opens a listed disk that is still mounted; false while ejecting, for an unlisted disk, or
    // when the disk has gone (the list is then refreshed and the owner told).
    bool open(const FinderDisk &disk);
    // Ejects a listed disk, or every listed one in list order. Refused while an eject runs.
    void eject(const FinderDisk &disk);
    void ejectAll();

    // --- published state (objectWillChange is sent before each change) ---
    Signal<> objectWillChange;
    const QList<FinderDisk> &disks() const { return m_disks.value(); }
    const std::optional<QString> &ejectingID() const { return m_ejectingID.value(); }
    bool isEjectingAll() const { return m_isEjectingAll.value(); }
    const QSet<QString> &failedIDs() const { return m_failedIDs.value(); }
    bool isEjecting() const { return isEjectingAll() || ejectingID().has_value(); }

    // Called after a notified refresh, after each eject attempt and at the end of a sequence.
    std::function<void()> didChange;

private:
    FinderDiskController(Platform::Volumes &volumes, Scheduler &scheduler, Environment environment);

    void beginEjecting(QList<FinderDisk> disks, bool all);
    static QCoro::Task<> runEjectSequence(std::shared_ptr<FinderDiskController> self, QList<FinderDisk> targets);
    bool isMounted(const FinderDisk &disk) const;
    void removeFailedID(const QString &id);
    void notifyChange() const;

    Platform::Volumes &m_volumes;
    Scheduler &m_scheduler;
    Environment m_environment;
    Published<QList<FinderDisk>> m_disks{{}, &objectWillChange};
    Published<std::optional<QString>> m_ejectingID{std::nullopt, &objectWillChange};
    Published<bool> m_isEjectingAll{false, &objectWillChange};
    Published<QSet<QString>> m_failedIDs{{}, &objectWillChange};
    QMetaObject::Connection m_observer;
};

// Whether the application with this process identifier is the file manager that shows the disks.
bool isFinderProcess(const Platform::Workspace &workspace, const Platform::Volumes &volumes,
                     std::int32_t processIdentifier);

} // namespace Vorazar
