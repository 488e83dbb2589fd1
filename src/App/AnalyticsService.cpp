/*
 * Turns start, stop and consent changes into the state of one analytics client, and lets data
 * through to it after a shared test, canSend(). setEnabled() is the hub: start() and
 * setDiagnosticsEnabled() both end in it, and it erases local data that is due for erasing before
 * it starts the client. m_usageConsentEnabled holds what the user chose, isEnabled whether the
 * client is started; the two differ while the service is stopped or after an erase failed. State
 * changes of the feature flags come back through a subscription and are reported under the same
 * test.
 */
#include "App/AnalyticsService.h"

#include "Features/Analytics/AnalyticsClient.h"
#include "Features/Analytics/AnalyticsErrorTracking.h"
#include "Features/Analytics/PostHogAnalyticsClient.h"
#include "Features/Analytics/PostHogFeatureFlagClient.h"
#include "Features/Analytics/ProductAnalyticsSdk.h"
#include "Features/Layouts/WindowAction.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Logging.h"

#include <QPointer>

namespace Vorazar {

namespace {

// Adds the entries of `extra` whose keys `properties` lacks.
void addMissing(QVariantMap &properties, const QVariantMap &extra)
{
    // The test comes first because insert() replaces the value of an existing key. What the caller
    // put in beforehand therefore wins over `extra`.
    for (auto entry = extra.cbegin(); entry != extra.cend(); ++entry) {
        if (!properties.contains(entry.key()))
            properties.insert(entry.key(), entry.value());
    }
}

} // namespace

AnalyticsService::AnalyticsService(std::optional<AnalyticsConfiguration> configuration, ProductAnalyticsSdk &sdk,
                                   Scheduler &scheduler, PreferencesStore *consent, Collaborators collaborators,
                                   QObject *parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_client(collaborators.client ? std::move(collaborators.client) : std::make_unique<PostHogAnalyticsClient>(sdk))
    , m_consent(consent)
    , m_errorLog(collaborators.errorLog ? std::move(collaborators.errorLog) : ErrorLog([](const QString &message) {
        qCCritical(lcAnalytics).noquote() << message;
    }))
{
    // Without a consent store diagnostics start off.
    diagnosticsEnabled = m_consent && m_consent->analyticsDiagnosticsEnabled.value();

    if (collaborators.featureFlags) {
        m_featureFlags = std::move(collaborators.featureFlags);
    } else if (!collaborators.client || collaborators.featureFlagClient) {
        auto flagClient = collaborators.featureFlagClient ? std::move(collaborators.featureFlagClient)
                                                          : std::make_unique<PostHogFeatureFlagClient>(sdk);
        QPointer<AnalyticsService> self(this);
        m_featureFlags = std::make_unique<AnalyticsFeatureFlagService>(
            std::move(flagClient), scheduler, featureFlagRefreshTimeout,
            [self](const AnalyticsFlagExposure &exposure) {
                if (self)
                    self->captureFlagExposure(exposure);
            },
            std::move(collaborators.automaticRefreshSleep));
    }
    if (m_featureFlags) {
        QPointer<AnalyticsService> self(this);
        // States that arrive before start() go no further than canSend(), which refuses while the
        // service is not running.
        m_flagStateObservation = m_featureFlags->state.publisher().removeDuplicates().subscribe(
            [self](const AnalyticsFeatureFlagState &state) {
                if (self)
                    self->flagStateChanged(state);
            });
    }
}

// Cancelled while the members still exist, so a state sent during the flag service's teardown does
// not reach flagStateChanged().
AnalyticsService::~AnalyticsService() { m_flagStateObservation.cancel(); }

void AnalyticsService::flagStateChanged(const AnalyticsFeatureFlagState &state)
{
    using Kind = AnalyticsFeatureFlagState::Kind;
    if (state.kind == Kind::ready) {
        log(AnalyticsLog::featureFlagsRefreshed, {AnalyticsLogOperation::featureFlags, AnalyticsLogOutcome::succeeded});
    } else if (state.kind == Kind::failed) {
        // A failed refresh sends three things: this log, the exception, and the errorReported log
        // that captureError() adds.
        log(AnalyticsLog::featureFlagRefreshFailed, {AnalyticsLogOperation::featureFlags, AnalyticsLogOutcome::failed});
        captureError(AnalyticsFailure::featureFlagRefresh);
    }
}

void AnalyticsService::start(bool isEnabled)
{
    if (m_isRunning)
        return;
    m_isRunning = true;
    // Picks up an erase still owed from an earlier launch. It must be known before setEnabled()
    // below, which carries it out.
    m_needsDiscard = m_needsDiscard || (m_consent && m_consent->analyticsDiscardRequired());
    setEnabled(isEnabled);
    if (!m_hasStartedBefore)
        capture(AnalyticsEvent::appLaunched);
    // Set even when consent kept the launch event from being sent, so a later stop() and start()
    // do not report a launch.
    m_hasStartedBefore = true;
}

void AnalyticsService::stop()
{
    if (!m_isRunning)
        return;
    // Comes first: canSend() refuses once m_isRunning or isEnabled is false.
    log(AnalyticsLog::serviceStopped, {AnalyticsLogOperation::shutdown, AnalyticsLogOutcome::succeeded});
    deactivateFlags();
    if (isEnabled.value())
        m_client->stop();
    isEnabled = false;
    m_isRunning = false;
}

void AnalyticsService::setEnabled(bool enabled)
{
    m_usageConsentEnabled = enabled;
    if (!m_configuration)
        return;
    if (!enabled) {
        deactivateFlags();
        isEnabled = false;
        // Stored before the erase is tried, so a failure, or a service that is not running, leaves
        // the mark for a later start().
        markDiscardRequired();
    }
    if (!m_isRunning)
        return;
    if (m_needsDiscard) {
        // A failed erase leaves m_needsDiscard set and returns before the start below, so the
        // client is not started over data that should be gone. The next call while running tries
        // again.
        if (!m_client->discard(*m_configuration)) {
            // The description may name folders of the user's home; it stays out of the log.
            m_errorLog(QStringLiteral("Could not clear local analytics data: <private>"));
            return;
        }
        m_needsDiscard = false;
        if (m_consent)
            m_consent->setAnalyticsDiscardRequired(false);
    }
    if (enabled && !isEnabled.value()) {
        m_client->start(*m_configuration, diagnosticsEnabled.value());
        // Set before the flags are activated and the start is logged, since what follows is sent
        // through canSend().
        isEnabled = true;
        if (m_featureFlags)
            m_featureFlags->activate(AnalyticsFlagEvaluationContext::from(*m_configuration));
        log(AnalyticsLog::serviceStarted, {AnalyticsLogOperation::startup, AnalyticsLogOutcome::succeeded});
    }
}

void AnalyticsService::setDiagnosticsEnabled(bool enabled)
{
    if (enabled == diagnosticsEnabled.value())
        return;
    diagnosticsEnabled = enabled;
    if (!enabled)
        markDiscardRequired();
    if (m_isRunning && m_usageConsentEnabled) {
        if (isEnabled.value()) {
            deactivateFlags();
            // The client is given the diagnostics choice in start(), so a change needs a stop and
            // a new start. setEnabled(true) below also carries out the erase when diagnostics were
            // switched off.
            m_client->stop();
            isEnabled = false;
        }
        setEnabled(true);
    }
}

void AnalyticsService::capture(AnalyticsEvent event, std::optional<WindowAction> action)
{
    if (!canSend(false))
        return;
    // Later sources yield to earlier ones, except the action: the configuration's values stand,
    // exposed flags fill the gaps, and insert() of the action's map replaces equal keys.
    // captureFlagExposure() differs, as there the exposure's values win over the configuration's.
    QVariantMap properties = m_configuration->properties();
    if (m_featureFlags)
        addMissing(properties, m_featureFlags->exposedProperties());
    if (event == AnalyticsEvent::windowActionRequested && action)
        properties.insert(actionProperties(*action));
    m_client->capture(event, sanitizedProperties(event, properties));
}

void AnalyticsService::captureFlagExposure(const AnalyticsFlagExposure &exposure)
{
    if (!canSend(false))
        return;
    QVariantMap properties = exposure.properties();
    addMissing(properties, m_configuration->properties());
    m_client->capture(AnalyticsEvent::featureFlagCalled,
                      sanitizedProperties(AnalyticsEvent::featureFlagCalled, properties));
}

void AnalyticsService::log(AnalyticsLog log, const AnalyticsLogContext &context)
{
    if (!canSend(true))
        return;
    m_client->captureLog(log, sanitizedAttributes(log, context.attributes(), *m_configuration));
}

void AnalyticsService::captureError(AnalyticsFailure failure)
{
    if (!canSend(true))
        return;
    if (failure == AnalyticsFailure::developmentTest
        && m_configuration->releaseChannel() != QLatin1String("development"))
        return;
    QVariantMap properties = AnalyticsErrorTracking::properties(failure);
    addMissing(properties, m_configuration->properties());
    m_client->captureException(failure, properties);
    log(AnalyticsLog::errorReported, {std::nullopt, AnalyticsLogOutcome::failed, std::nullopt, failure});
}

void AnalyticsService::flush()
{
    if (m_isRunning && isEnabled.value())
        m_client->flush();
}

bool AnalyticsService::canSend(bool needsDiagnostics) const
{
    // Tests m_configuration too, so callers may dereference it after a true answer.
    return m_isRunning && isEnabled.value() && m_configuration && (!needsDiagnostics || diagnosticsEnabled.value());
}

void AnalyticsService::markDiscardRequired()
{
    m_needsDiscard = true;
    if (m_consent)
        m_consent->setAnalyticsDiscardRequired(true);
}

void AnalyticsService::deactivateFlags()
{
    if (m_featureFlags)
        m_featureFlags->deactivate();
}

} // namespace Vorazar
