#pragma once

#include "Features/Updates/Appcast.h"
#include "Features/Updates/UpdateError.h"
#include "Shared/Published.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace Vorazar {

class UpdateVersionDisplay;

// The questions the updater asks its owner.
class SoftwareUpdaterDelegate {
public:
    virtual ~SoftwareUpdaterDelegate() = default;
    // Channel names whose items may be offered; items without a channel are always offered.
    virtual QStringList allowedChannels() const = 0;
    // The item to offer among the feed's items on the allowed channels; none means no update.
    virtual std::optional<AppcastItem> bestValidUpdate(const QList<AppcastItem> &items) const = 0;
    // A verified update waits for the application to quit. True when the owner installed it with
    // `installNow`; false leaves it to be installed at quit.
    virtual bool handleInstallOnQuit(const AppcastItem &item, const std::function<void()> &installNow) = 0;
};

// The updater: fetches the appcast, offers, downloads, verifies and installs updates.
class SoftwareUpdaterInterface {
public:
    virtual ~SoftwareUpdaterInterface() = default;

    // Observed from their current value on.
    virtual Published<bool> &canCheckForUpdates() = 0;
    virtual Published<bool> &sessionInProgress() = 0;
    virtual Published<bool> &automaticallyChecksForUpdates() = 0;
    virtual Published<bool> &automaticallyDownloadsUpdates() = 0;

    virtual std::expected<void, UpdateError> start() = 0;
    virtual void checkForUpdates() = 0; // asked by the user
    virtual void resetUpdateCycleAfterShortDelay() = 0;
    // Each takes effect at once; the error says why it was not saved (it holds for this run).
    [[nodiscard]] virtual std::expected<void, QString> setAutomaticallyChecksForUpdates(bool on) = 0;
    [[nodiscard]] virtual std::expected<void, QString> setAutomaticallyDownloadsUpdates(bool on) = 0;
    // Installs a verified update that waited for the application to quit.
    virtual void installPendingAtQuit() {}
};

// What the service hands the updater it creates.
struct SoftwareUpdaterSetup {
    QString feedUrl;
    QByteArray publicKey; // 32 bytes, Ed25519
    bool defaultChecksAutomatically = true;
    bool defaultDownloadsAutomatically = false;
    SoftwareUpdaterDelegate *delegate = nullptr;
    const UpdateVersionDisplay *versionDisplay = nullptr;
};

using SoftwareUpdaterFactory = std::function<std::unique_ptr<SoftwareUpdaterInterface>(const SoftwareUpdaterSetup &)>;

} // namespace Vorazar
