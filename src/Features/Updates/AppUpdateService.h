#pragma once

#include "Features/Updates/AppUpdateServiceInterface.h"
#include "Features/Updates/SoftwareUpdaterInterface.h"
#include "Features/Updates/UpdateAutomation.h"
#include "Features/Updates/UpdateVersionDisplay.h"
#include "Shared/AppVersion.h"
#include "Shared/Published.h"
#include "Shared/Signal.h"
#include "Shared/Subscription.h"

#include <memory>
#include <optional>
#include <vector>

namespace Vorazar {

class UserDefaults;

// The application's one gateway to the updater: decides whether updates can run, keeps the
// release channel, maps the update behaviour onto the updater's two automatic settings and
// mirrors the updater's state. Main thread only.
class AppUpdateService final
    : public AppUpdateServiceInterface
    , private SoftwareUpdaterDelegate {
public:
    static constexpr char channelKey[] = "updateChannel";

    // `isDevelopmentCopy`: the bundle carries the development identifier. `makeUpdater` is asked
    // only when updates are available.
    AppUpdateService(UserDefaults &defaults, const AppBundleInfo &bundle, bool isDevelopmentCopy,
                     SoftwareUpdaterFactory makeUpdater);
    ~AppUpdateService() override;

    void start() override;
    void stop() override {}
    bool canCheckForUpdates() const override { return m_canCheckForUpdates.value(); }
    void checkForUpdates() override;
    bool sessionInProgress() const override { return m_sessionInProgress.value(); }
    void restoreDefaults() override;
    void installPendingAtQuit() override;

    void selectChannel(UpdateChannel channel);
    void selectAutomation(UpdateAutomation automation);
    void restoreChannelDefault() { selectChannel(m_defaultChannel); }
    void restoreAutomationDefault() { selectAutomation(m_defaultAutomation); }

    bool hasStarted() const { return m_hasStarted; }
    bool hasUpdater() const { return m_updater != nullptr; }
    const QString &installedVersion() const { return m_installedVersion; }
    const UpdateVersionDisplay &versionDisplay() const { return m_versionDisplay; }
    UpdateChannel defaultChannel() const { return m_defaultChannel; }
    UpdateAutomation defaultAutomation() const { return m_defaultAutomation; }
    UpdateAutomation automation() const;

    Signal<> objectWillChange;
    Published<UpdateChannel> channel{UpdateChannel::stable, &objectWillChange};
    Published<bool> &canCheckForUpdatesProperty() { return m_canCheckForUpdates; }
    Published<bool> &sessionInProgressProperty() { return m_sessionInProgress; }
    Published<bool> automaticallyChecksForUpdates{false, &objectWillChange};
    Published<bool> automaticallyDownloadsUpdates{false, &objectWillChange};
    Published<std::optional<QString>> unavailableReason{std::nullopt, &objectWillChange};
    // Why the last change of the channel, or of the behaviour, was not saved; none once one is.
    Published<std::optional<QString>> channelNotSaved{std::nullopt, &objectWillChange};
    Published<std::optional<QString>> automationNotSaved{std::nullopt, &objectWillChange};

    // The updater's questions, public for the views' and tests' sake.
    QStringList allowedChannels() const override;
    std::optional<AppcastItem> bestValidUpdate(const QList<AppcastItem> &items) const override;
    bool handleInstallOnQuit(const AppcastItem &item, const std::function<void()> &installNow) override;

private:
    bool updateInProgress() const;
    static std::optional<QString> notSaved(const std::expected<void, QString> &stored);

    bool m_hasStarted = false;
    QString m_installedVersion;
    UpdateVersionDisplay m_versionDisplay;
    UserDefaults &m_defaults;
    UpdateChannel m_defaultChannel;
    UpdateAutomation m_defaultAutomation;
    Published<bool> m_canCheckForUpdates{false, &objectWillChange};
    Published<bool> m_sessionInProgress{false, &objectWillChange};
    std::unique_ptr<SoftwareUpdaterInterface> m_updater;
    std::vector<Subscription> m_mirrors;
};

} // namespace Vorazar
