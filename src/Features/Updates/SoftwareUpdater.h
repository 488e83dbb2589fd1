#pragma once

#include "Features/Updates/SoftwareUpdaterInterface.h"
#include "Features/Updates/UpdatePackage.h"
#include "Shared/Scheduler.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace Vorazar {

class Scheduler;
class UserDefaults;

// Our updater: reads the appcast over HTTPS, asks its delegate for the offer, downloads the
// package into the private updates folder, checks its length and signature and installs it
// through the installer process. Its own settings live under "UF…" keys. Main thread only.
class SoftwareUpdater final
    : public QObject
    , public SoftwareUpdaterInterface {
public:
    static constexpr char checksKey[] = "UFEnableAutomaticChecks";
    static constexpr char downloadsKey[] = "UFAutomaticallyUpdate";
    static constexpr char lastCheckKey[] = "UFLastCheckTime";

    // The stored flags as the updater reads them, the default where none is stored. A flag that is
    // neither true nor false, or a last check that is no date, is damage of its line, told
    // (UserDefaults::readFlag), whether or not an updater runs.
    struct StoredFlags {
        bool checks = false;
        bool downloads = false;
    };
    static StoredFlags readStoredFlags(UserDefaults &defaults, bool defaultChecks, bool defaultDownloads);

    // What the standard interface shows; `answer(true)` installs the offer.
    struct Interface {
        std::function<void(const AppcastItem &item, const QString &offerText, std::function<void(bool)> answer)> offer;
        std::function<void(const QString &message)> inform; // up to date, or a failure
    };

    struct Options {
        SoftwareUpdaterSetup setup;
        UserDefaults *defaults = nullptr;
        QString cacheHome; // the XDG cache home
        QString bundleIdentifier; // packages go to <cache home>/<bundle identifier>/Updates
        bool runningAsRoot = false;
        UpdateInstallerProcess installer;
        std::function<void()> relaunch; // after a successful installation
        Interface interface;
        // Waits for the daily check and the short delay of a cycle reset; required.
        Scheduler *scheduler = nullptr;
        // The wall clock the last check is stored in; none: the system's.
        std::function<QDateTime()> now;
        std::chrono::milliseconds transferTimeout{60'000};
        QList<QSslCertificate> extraCaCertificates; // tests only
        std::function<void(const QString &)> log;
    };

    explicit SoftwareUpdater(Options options);
    ~SoftwareUpdater() override;

    Published<bool> &canCheckForUpdates() override { return m_canCheck; }
    Published<bool> &sessionInProgress() override { return m_inProgress; }
    Published<bool> &automaticallyChecksForUpdates() override { return m_checks; }
    Published<bool> &automaticallyDownloadsUpdates() override { return m_downloads; }

    std::expected<void, UpdateError> start() override;
    void checkForUpdates() override;
    void resetUpdateCycleAfterShortDelay() override;
    [[nodiscard]] std::expected<void, QString> setAutomaticallyChecksForUpdates(bool on) override;
    [[nodiscard]] std::expected<void, QString> setAutomaticallyDownloadsUpdates(bool on) override;

    // A background check, as the daily schedule runs it.
    void checkInBackground();
    // The verified package that waits for the application to quit, when there is one.
    std::optional<QString> pendingInstallation() const
    {
        return m_pending ? std::optional<QString>(m_pending->path) : std::nullopt;
    }
    // Installs the waiting package; called as the application quits.
    void installPendingAtQuit() override;

private:
    void beginCheck(bool userInitiated);
    void finishSession(const std::optional<QString> &message);
    void appcastArrived(const QByteArray &feed, bool userInitiated);
    void download(const AppcastItem &item);
    void verified(const AppcastItem &item, const QString &path);
    // A verified package and what it was verified against, checked again before it is installed.
    struct PendingUpdate {
        QString path;
        qint64 length = 0;
        QByteArray signature;
    };

    // Checks the pending package again and starts the installer on it; `then` gets why it failed,
    // or nothing. False when `path` is no longer pending. By value: it may be the pending path it
    // clears.
    bool install(QString path, std::function<void(const std::optional<QString> &failure)> then);
    QNetworkReply *get(const QUrl &url, qint64 limit, std::function<void(QNetworkReply *)> onData);
    void scheduleNextCheck();
    void note(const QString &text) const;

    Options m_options;
    std::unique_ptr<QNetworkAccessManager> m_network;
    Published<bool> m_canCheck{false};
    Published<bool> m_inProgress{false};
    Published<bool> m_checks{false};
    Published<bool> m_downloads{false};
    bool m_started = false;
    bool m_tellsUser = false; // the session's outcome is shown, not only logged
    QString m_folder;
    std::optional<PendingUpdate> m_pending;
    std::unique_ptr<UpdatePackageDownload> m_download;
    QPointer<QNetworkReply> m_reply;
    TimerId m_nextCheck;
    std::optional<QDateTime> m_unsavedLastCheck; // the last check's time where the domain refused it
    TimerId m_cycleReset;
};

} // namespace Vorazar
