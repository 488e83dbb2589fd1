/*
 * Builds the updater only when the bundle allows updates, then passes choices down to it and its
 * state back up. selectChannel() and selectAutomation() carry the user's choices, while
 * subscriptions copy the updater's values into this object's Published members, which the getters
 * read. The updater calls back through the delegate methods for the channels, the best item and
 * the decision at quit. A running session blocks changes of channel and behaviour. Without an
 * updater a channel can still be chosen and stored, but the other requests do nothing.
 */
#include "Features/Updates/AppUpdateService.h"

#include "Features/Updates/SoftwareUpdater.h"
#include "Features/Updates/UpdatePolicies.h"
#include "Shared/UserDefaults.h"

namespace Vorazar {

AppUpdateService::AppUpdateService(UserDefaults &defaults, const AppBundleInfo &bundle, bool isDevelopmentCopy,
                                   SoftwareUpdaterFactory makeUpdater)
    : m_installedVersion(bundle.shortVersion.value_or(QStringLiteral("0.0.0")))
    , m_versionDisplay(AppVersion::fromBundle(bundle))
    , m_defaults(defaults)
    , m_defaultChannel(restoredUpdateChannel(std::nullopt, bundle.releaseChannel))
    , m_defaultAutomation(updateAutomation(bundle.updateChecksAutomatically.value_or(true),
                                           bundle.updateInstallsAutomatically.value_or(false)))
{
    // Replaces the empty function of the interface, which handleInstallOnQuit() would take as a
    // refusal.
    canInstallAutomatically = [] { return true; };
    // A channel that names none is damage of its line.
    channel =
        restoredUpdateChannel(m_defaults.readText(
                                  QString::fromLatin1(channelKey),
                                  [](const QString &text) { return updateChannelFromRawValue(text).has_value(); },
                                  QStringLiteral("names no update channel"),
                                  QStringLiteral("the \"%1\" channel (its default)").arg(rawValue(m_defaultChannel))),
                              bundle.releaseChannel);

    // The updater's own settings are read, and their damage told, whether or not it runs.
    SoftwareUpdater::readStoredFlags(m_defaults, checksAutomatically(m_defaultAutomation),
                                     installsAutomatically(m_defaultAutomation));

    // The dereferences of the feed address and the decoded key below rely on this test having
    // returned no reason.
    if (const auto reason = updateUnavailableReason(isDevelopmentCopy, bundle.updateFeedUrl, bundle.updatePublicKey)) {
        unavailableReason = *reason;
        return;
    }
    SoftwareUpdaterSetup setup;
    setup.feedUrl = *bundle.updateFeedUrl;
    setup.publicKey = *decodedUpdatePublicKey(bundle.updatePublicKey);
    setup.defaultChecksAutomatically = checksAutomatically(m_defaultAutomation);
    setup.defaultDownloadsAutomatically = installsAutomatically(m_defaultAutomation);
    // The updater receives plain pointers to this object and its version display, so the service
    // has to stay at one address and outlive the updater it owns.
    setup.delegate = this;
    setup.versionDisplay = &m_versionDisplay;
    m_updater = makeUpdater ? makeUpdater(setup) : nullptr;
    if (!m_updater) {
        unavailableReason = QString::fromLatin1(updatesUnavailableText);
        return;
    }
    // Our updater never sends a system profile, so there is nothing to switch off.
    const auto mirror = [this](Published<bool> &source, Published<bool> &target) {
        // Keeping the subscription in m_mirrors keeps the mirror connected; the callback holds a
        // reference to the target, a member of this object.
        m_mirrors.push_back(source.subscribe([&target](bool value) { target = value; }));
    };
    mirror(m_updater->canCheckForUpdates(), m_canCheckForUpdates);
    mirror(m_updater->sessionInProgress(), m_sessionInProgress);
    mirror(m_updater->automaticallyChecksForUpdates(), automaticallyChecksForUpdates);
    mirror(m_updater->automaticallyDownloadsUpdates(), automaticallyDownloadsUpdates);
}

// The callbacks write into members of this object, so they are dropped before any member is
// destroyed.
AppUpdateService::~AppUpdateService() { m_mirrors.clear(); }

void AppUpdateService::start()
{
    // A second call after a successful start does nothing. A failed start leaves m_hasStarted
    // false, so another call tries again.
    if (!m_updater || m_hasStarted)
        return;
    if (const auto started = m_updater->start(); started)
        m_hasStarted = true;
    else
        unavailableReason = QStringLiteral("Updates could not start: ") + started.error().description();
}

void AppUpdateService::checkForUpdates()
{
    if (m_canCheckForUpdates.value() && m_updater)
        m_updater->checkForUpdates();
}

// Asks the updater itself rather than the mirrored value; without an updater the answer is false.
bool AppUpdateService::updateInProgress() const { return m_updater && m_updater->sessionInProgress().value(); }

void AppUpdateService::selectChannel(UpdateChannel selected)
{
    if (updateInProgress() || selected == channel.value())
        return;
    // The new channel takes effect before it is stored, so a failed save still leaves it in force
    // for this run, with the reason in channelNotSaved.
    channel = selected;
    channelNotSaved = notSaved(m_defaults.set(QString::fromLatin1(channelKey), rawValue(selected)));
    if (m_updater)
        m_updater->resetUpdateCycleAfterShortDelay();
}

void AppUpdateService::selectAutomation(UpdateAutomation selected)
{
    // A failed start() also sets unavailableReason and so blocks this.
    if (unavailableReason.value() || !m_updater || updateInProgress())
        return;
    if (selected == UpdateAutomation::install) {
        // Checks go on before downloads here, and downloads go off before checks in the other
        // branch, so a change never creates downloads without checks on the way. Both settings are
        // always attempted, and the first failure is the one reported.
        const auto checks = m_updater->setAutomaticallyChecksForUpdates(true);
        const auto downloads = m_updater->setAutomaticallyDownloadsUpdates(true);
        automationNotSaved = notSaved(checks ? downloads : checks);
    } else {
        const auto downloads = m_updater->setAutomaticallyDownloadsUpdates(false);
        const auto checks = m_updater->setAutomaticallyChecksForUpdates(selected == UpdateAutomation::notify);
        automationNotSaved = notSaved(downloads ? checks : downloads);
    }
}

std::optional<QString> AppUpdateService::notSaved(const std::expected<void, QString> &stored)
{
    // Success gives no text, so assigning the result also clears the message of an earlier failed
    // save.
    if (stored)
        return std::nullopt;
    return QStringLiteral("Not saved, in effect until Vorazar quits: %1").arg(stored.error());
}

void AppUpdateService::restoreDefaults()
{
    // Tested once before both halves, so a running session leaves channel and behaviour both
    // untouched.
    if (m_sessionInProgress.value() || updateInProgress())
        return;
    restoreChannelDefault();
    restoreAutomationDefault();
}

void AppUpdateService::installPendingAtQuit()
{
    if (m_updater && m_hasStarted)
        m_updater->installPendingAtQuit();
}

UpdateAutomation AppUpdateService::automation() const
{
    // Derived from the two mirrored flags instead of a stored choice, so it follows what the
    // updater reports.
    return updateAutomation(automaticallyChecksForUpdates.value(), automaticallyDownloadsUpdates.value());
}

// The qualifier reaches the free function, which this method's own name would otherwise hide.
QStringList AppUpdateService::allowedChannels() const { return Vorazar::allowedChannels(channel.value()); }

std::optional<AppcastItem> AppUpdateService::bestValidUpdate(const QList<AppcastItem> &items) const
{
    return Vorazar::bestValidUpdate(items, m_installedVersion);
}

bool AppUpdateService::handleInstallOnQuit(const AppcastItem &, const std::function<void()> &installNow)
{
    // False leaves installNow uncalled; true is returned only after it has run.
    if (!canInstallAutomatically || !canInstallAutomatically())
        return false;
    installNow();
    return true;
}

} // namespace Vorazar
