/*
 * Answers volume queries from an in-memory list that tests edit. mount(), rename() and remove()
 * end in volumesChanged(), and both unmount() and eject() take volumes out through remove().
 * Requests to list, open or eject are counted or recorded as they arrive, whatever answer is
 * scripted.
 */
#include "Platform/Sim/SimVolumes.h"

#include "Shared/Scheduler.h"

#include <QPointer>

namespace Vorazar {

SimVolumes::SimVolumes(Scheduler *scheduler)
    : m_scheduler(scheduler)
{
}

QList<Platform::MountedVolume> SimVolumes::mountedVolumes()
{
    ++m_queryCount;
    return m_volumes;
}

bool SimVolumes::open(const QUrl &url)
{
    m_opened.append(url);
    return m_openAccepted;
}

QCoro::Task<bool> SimVolumes::eject(QUrl url)
{
    // Recorded before any wait, so the request shows while its answer is still pending. The script
    // is copied next, so a setEjectOutcome() during the delay affects only later ejects.
    m_ejectRequests.append(url);
    const Script script = m_scripts.value(url);
    QPointer self(this);
    if (m_scheduler && script.delay > 0) {
        co_await m_scheduler->sleep(script.delay);
        // The object may be destroyed during the sleep, and then no member may be touched.
        if (!self)
            co_return false;
    }
    switch (script.outcome) {
    case EjectOutcome::ejected:
        // False when the volume has already left the table, for example through unmount() during
        // the delay.
        co_return remove(url);
    case EjectOutcome::failedMounted:
        co_return false;
    case EjectOutcome::failedGone:
        remove(url);
        co_return false;
    }
    co_return false;
}

void SimVolumes::mount(Platform::MountedVolume volume)
{
    m_volumes.append(std::move(volume));
    emit volumesChanged();
}

void SimVolumes::unmount(const QUrl &url) { remove(url); }

void SimVolumes::rename(const QUrl &url, const QString &name)
{
    for (auto &volume : m_volumes) {
        if (volume.url == url && volume.values)
            volume.values->name = name;
    }
    emit volumesChanged();
}

void SimVolumes::setEjectOutcome(const QUrl &url, EjectOutcome outcome, double delaySeconds)
{
    m_scripts.insert(url, {outcome, delaySeconds});
}

void SimVolumes::setFileManager(std::optional<QString> identifier, std::optional<QString> name)
{
    m_fileManagerIdentifier = std::move(identifier);
    m_fileManagerName = std::move(name);
}

int SimVolumes::observerCount() const { return receivers(SIGNAL(volumesChanged())); }

Platform::MountedVolume SimVolumes::removableVolume(const QString &path, const QString &name, const QString &uuid)
{
    Platform::VolumeValues values{.name = name,
                                  .uuid = uuid,
                                  .isRoot = false,
                                  .isLocal = true,
                                  .isInternal = false,
                                  .isRemovable = true,
                                  .isEjectable = true};
    return {QUrl::fromLocalFile(path), values};
}

bool SimVolumes::remove(const QUrl &url)
{
    // Takes out every entry with this URL, since mount() does not check for duplicates. They share
    // one signal; an unknown URL sends none.
    const auto removed = m_volumes.removeIf([&](const Platform::MountedVolume &volume) { return volume.url == url; });
    if (removed > 0)
        emit volumesChanged();
    return removed > 0;
}

} // namespace Vorazar
