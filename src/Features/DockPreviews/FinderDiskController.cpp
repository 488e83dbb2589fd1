/*
 * Keeps the sorted list of ejectable disks and opens or ejects them through functions that the
 * environment can replace. Volume changes, failed opens and ejects lead back to refresh, which
 * rereads the volumes and drops failure marks of disks that are gone. Ejecting runs as one
 * coroutine that takes its targets in turn, and further open or eject requests are refused until
 * it ends. Listeners learn of changes through didChange.
 */
#include "Features/DockPreviews/FinderDiskController.h"

#include "Platform/Volumes.h"
#include "Platform/Workspace.h"
#include "Shared/Scheduler.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace Vorazar {

std::shared_ptr<FinderDiskController> FinderDiskController::create(Platform::Volumes &volumes, Scheduler &scheduler,
                                                                   Environment environment)
{
    // Shared ownership is required: beginEjecting calls shared_from_this, and the weak pointer
    // taken in startObserving would be empty without it.
    return std::shared_ptr<FinderDiskController>(new FinderDiskController(volumes, scheduler, std::move(environment)));
}

FinderDiskController::FinderDiskController(Platform::Volumes &volumes, Scheduler &scheduler, Environment environment)
    : m_volumes(volumes)
    , m_scheduler(scheduler)
    , m_environment(std::move(environment))
{
    // Only functions left empty get a default, so a caller can replace a single one. The defaults
    // hold a reference to volumes, which must outlive the controller, including one kept alive by
    // a running eject.
    if (!m_environment.mountedDisks)
        m_environment.mountedDisks = [&volumes] { return mountedDisks(volumes); };
    if (!m_environment.ejectVolume)
        m_environment.ejectVolume = [&volumes](QUrl url) { return volumes.eject(std::move(url)); };
    if (!m_environment.openVolume)
        m_environment.openVolume = [&volumes](const QUrl &url) { return volumes.open(url); };
    if (!m_environment.reportUnmountedFailures)
        m_environment.reportUnmountedFailures = &FinderDiskController::showFailureAlert;
}

// The connection has no receiver object whose end would cut it, so it is cut here.
FinderDiskController::~FinderDiskController() { QObject::disconnect(m_observer); }

QList<FinderDisk> FinderDiskController::mountedDisks(Platform::Volumes &volumes)
{
    QList<FinderDisk> disks;
    for (const Platform::MountedVolume &volume : volumes.mountedVolumes()) {
        if (!volume.values)
            continue;
        const Platform::VolumeValues &values = *volume.values;
        // Tests the root by its path as well as by the flag that canEject checks, after
        // normalizing so that a form such as "/./" matches too.
        if (volume.url.adjusted(QUrl::NormalizePathSegments).path() == QLatin1String("/"))
            continue;
        if (!FinderDiskPolicy::canEject(values.isRoot, values.isLocal, values.isInternal, values.isRemovable,
                                        values.isEjectable))
            continue;
        QString name = values.name.value_or(QString());
        if (!values.name) {
            // fileName is empty for a path ending in a slash, so "/Volumes/Backup/" is stripped
            // first to give "Backup".
            name = volume.url.adjusted(QUrl::StripTrailingSlash).fileName();
        }
        if (auto disk = FinderDisk::make(values.uuid, volume.url, std::move(name)))
            disks.append(std::move(*disk));
    }
    return disks;
}

FinderDiskController::AlertTexts FinderDiskController::failureAlertTexts(const QList<FinderDisk> &disks)
{
    QStringList names;
    for (const FinderDisk &disk : disks)
        names.append(disk.name);
    AlertTexts texts;
    texts.message = disks.size() == 1 ? QStringLiteral("Couldn't eject ") + disks.first().name
                                      : QStringLiteral("Couldn't eject some disks");
    texts.informative = QStringLiteral("Vorazar couldn't confirm that these disks were ejected:\n\n")
        + names.join(QLatin1Char('\n'))
        + QStringLiteral("\n\nThey are no longer mounted. Check them in a disk utility and try "
                         "ejecting them again.");
    return texts;
}

void FinderDiskController::showFailureAlert(const QList<FinderDisk> &disks)
{
    // A widget needs a QApplication; the cast also gives null when there is no application or only
    // a QCoreApplication.
    if (disks.isEmpty() || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    const AlertTexts texts = failureAlertTexts(disks);
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Vorazar"), texts.message, QMessageBox::Ok);
    box->setInformativeText(texts.informative);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Opened, not run: the eject sequence that reports this has ended and nothing waits on it.
    box->open();
    box->raise();
    box->activateWindow();
}

void FinderDiskController::startObserving()
{
    // A repeated start keeps the one connection and only refreshes. The handler holds a weak
    // pointer, so observing doesn't keep the controller alive.
    if (!m_observer) {
        std::weak_ptr<FinderDiskController> weak = weak_from_this();
        m_observer = QObject::connect(&m_volumes, &Platform::Volumes::volumesChanged, [weak] {
            const auto self = weak.lock();
            if (!self)
                return;
            // Handled on a later turn, never inside the platform's delivery.
            self->m_scheduler.after(0, [weak] {
                // Checked again because the controller can go, or observing can stop, between the
                // signal and this turn.
                const auto self = weak.lock();
                if (self && self->isObserving())
                    self->refresh(true);
            });
        });
    }
    refresh(false);
}

void FinderDiskController::stopObserving()
{
    QObject::disconnect(m_observer);
    // Clearing the handle lets the next startObserving connect again; the disk list is left as it
    // was.
    m_observer = {};
}

void FinderDiskController::refresh(bool notify)
{
    QList<FinderDisk> disks = m_environment.mountedDisks();
    FinderDiskPolicy::sortByName(disks);
    QSet<QString> failed;
    // Only marks of disks still listed survive, so a disk that comes back after a refresh without
    // it starts unmarked.
    for (const FinderDisk &disk : disks) {
        if (m_failedIDs.value().contains(disk.id))
            failed.insert(disk.id);
    }
    m_disks = std::move(disks);
    m_failedIDs = std::move(failed);
    // Comes after both assignments, so a listener sees a list and marks that match.
    if (notify)
        notifyChange();
}

bool FinderDiskController::open(const FinderDisk &disk)
{
    if (isEjecting() || !m_disks.value().contains(disk))
        return false;
    // The kept list can be stale, so the volumes are read again. The whole disk is compared, so a
    // renamed one doesn't match either; the refresh below then corrects the list.
    if (m_environment.mountedDisks().contains(disk))
        return m_environment.openVolume(disk.url);
    refresh(true);
    return false;
}

void FinderDiskController::eject(const FinderDisk &disk)
{
    if (m_disks.value().contains(disk))
        beginEjecting({disk}, false);
}

void FinderDiskController::ejectAll() { beginEjecting(m_disks.value(), true); }

void FinderDiskController::beginEjecting(QList<FinderDisk> disks, bool all)
{
    if (isEjecting())
        return;
    const QList<FinderDisk> mounted = m_environment.mountedDisks();
    QList<FinderDisk> targets;
    for (const FinderDisk &disk : disks) {
        if (mounted.contains(disk))
            targets.append(disk);
    }
    // None of the requested disks is mounted any more, or none was given: the list is updated and
    // no eject state is set.
    if (targets.isEmpty()) {
        refresh(true);
        return;
    }
    // Set before the sequence runs, so the view shows it at once and a second request is refused.
    m_isEjectingAll = all;
    m_ejectingID = targets.first().id;
    removeFailedID(targets.first().id);
    // The coroutine owns both arguments: the shared pointer keeps the controller alive across its
    // waits, and its own list of targets is unaffected when refresh replaces m_disks.
    runEjectSequence(shared_from_this(), std::move(targets));
}

QCoro::Task<> FinderDiskController::runEjectSequence(std::shared_ptr<FinderDiskController> self,
                                                     QList<FinderDisk> targets)
{
    // Never stopped: hiding the panel or ending observation leaves a running eject to finish.
    co_await self->m_scheduler.sleep(0);
    QList<FinderDisk> unconfirmed;
    for (const FinderDisk &target : targets) {
        // Asked anew for each target, since earlier ejects take time. Skipping also skips this
        // round's notification, but the one after the loop still goes out.
        if (!self->isMounted(target)) {
            self->refresh(false); // unmounted elsewhere meanwhile: nothing to report
            continue;
        }
        self->m_ejectingID = target.id;
        self->removeFailedID(target.id);
        const bool ejected = co_await self->m_environment.ejectVolume(target.url);
        // Must come before the test below, which needs the list as it stands after the attempt. It
        // doesn't notify, so listeners hear of the new list and a failure mark together.
        self->refresh(false);
        if (!ejected) {
            if (self->m_disks.value().contains(target)) {
                QSet<QString> failed = self->m_failedIDs.value();
                failed.insert(target.id);
                self->m_failedIDs = std::move(failed);
            } else {
                // The eject reported failure, yet the disk is gone from the list and has no entry
                // to mark, so it is kept for the report at the end.
                unconfirmed.append(target);
            }
        }
        self->notifyChange();
    }
    // The eject state is cleared before listeners and the failure report run, so they find the
    // controller idle.
    self->m_ejectingID = std::nullopt;
    self->m_isEjectingAll = false;
    self->notifyChange();
    if (!unconfirmed.isEmpty())
        self->m_environment.reportUnmountedFailures(unconfirmed);
}

bool FinderDiskController::isMounted(const FinderDisk &disk) const
{
    return m_environment.mountedDisks().contains(disk);
}

void FinderDiskController::removeFailedID(const QString &id)
{
    // Returns early so that an unchanged set is not assigned again.
    if (!m_failedIDs.value().contains(id))
        return;
    QSet<QString> failed = m_failedIDs.value();
    failed.remove(id);
    m_failedIDs = std::move(failed);
}

void FinderDiskController::notifyChange() const
{
    if (didChange)
        didChange();
}

bool isFinderProcess(const Platform::Workspace &workspace, const Platform::Volumes &volumes,
                     std::int32_t processIdentifier)
{
    const auto identifier = volumes.fileManagerIdentifier();
    // Without a known file manager no process matches, and neither does a process the workspace
    // can't find.
    if (!identifier)
        return false;
    const auto application = workspace.application(processIdentifier);
    return application && application->bundleIdentifier == identifier;
}

} // namespace Vorazar
