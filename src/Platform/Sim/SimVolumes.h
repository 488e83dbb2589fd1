#pragma once

#include "Platform/Volumes.h"

#include <QHash>

namespace Vorazar {

class Scheduler;

// A table of mounted volumes that a test fills and scripts. mount(), unmount() and rename()
// change the table and send volumesChanged(); setVolumes() changes it silently (a change the
// platform has not announced yet). Each eject answers with its volume's scripted outcome after
// its delay on the scheduler; a volume without a script is ejected.
class SimVolumes final : public Platform::Volumes {
public:
    enum class EjectOutcome {
        ejected, // unmounted and ejected: the volume leaves the table
        failedMounted, // refused: the volume stays
        failedGone, // unmounted but not ejected: the volume leaves the table, the eject fails
    };

    // Without a scheduler every delay is ignored and ejects answer at once.
    explicit SimVolumes(Scheduler *scheduler = nullptr);

    // --- Platform::Volumes ---
    QList<Platform::MountedVolume> mountedVolumes() override;
    bool open(const QUrl &url) override;
    QCoro::Task<bool> eject(QUrl url) override;
    std::optional<QString> fileManagerIdentifier() const override { return m_fileManagerIdentifier; }
    std::optional<QString> fileManagerName() const override { return m_fileManagerName; }

    // --- the table ---
    void setVolumes(QList<Platform::MountedVolume> volumes) { m_volumes = std::move(volumes); }
    void mount(Platform::MountedVolume volume);
    void unmount(const QUrl &url);
    void rename(const QUrl &url, const QString &name);
    void setEjectOutcome(const QUrl &url, EjectOutcome outcome, double delaySeconds = 0);
    void setOpenAccepted(bool accepted) { m_openAccepted = accepted; }
    void setFileManager(std::optional<QString> identifier, std::optional<QString> name);

    // --- what was asked ---
    const QList<QUrl> &openedURLs() const { return m_opened; }
    const QList<QUrl> &ejectRequests() const { return m_ejectRequests; }
    int queryCount() const { return m_queryCount; }
    // How many receivers volumesChanged() has (observers of the table).
    int observerCount() const;

    // A removable local volume as a USB stick reports it.
    static Platform::MountedVolume removableVolume(const QString &path, const QString &name, const QString &uuid);

private:
    struct Script {
        EjectOutcome outcome = EjectOutcome::ejected;
        double delay = 0;
    };

    bool remove(const QUrl &url);

    Scheduler *m_scheduler = nullptr;
    QList<Platform::MountedVolume> m_volumes;
    QHash<QUrl, Script> m_scripts;
    QList<QUrl> m_opened;
    QList<QUrl> m_ejectRequests;
    int m_queryCount = 0;
    bool m_openAccepted = true;
    std::optional<QString> m_fileManagerIdentifier = QStringLiteral("com.apple.finder");
    std::optional<QString> m_fileManagerName = QStringLiteral("Finder");
};

} // namespace Vorazar
