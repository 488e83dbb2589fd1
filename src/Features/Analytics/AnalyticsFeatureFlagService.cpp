/*
 * Holds the flags of one activation at a time, reloads them at intervals and answers questions
 * about them. activate starts the client, whose handler feeds apply; refresh asks for a reload,
 * which ends with a result in apply or with the timeout. An activation id and a request id let
 * callbacks and coroutines that outlive their purpose be recognised and ignored. Lookups read the
 * current snapshot, while expose records the values in use and reports each key and value pair at
 * most once per activation.
 */
#include "Features/Analytics/AnalyticsFeatureFlagService.h"

#include <QPointer>

namespace Vorazar {

// The timeout and the automatic refresh may wait on different clocks. The sleep functions built
// here hold the scheduler by reference, so it must outlive them.
AnalyticsFeatureFlagService::AnalyticsFeatureFlagService(std::unique_ptr<AnalyticsFeatureFlagClient> client,
                                                         Scheduler &scheduler, double refreshTimeout,
                                                         CaptureExposure captureExposure, Sleep automaticRefreshSleep,
                                                         QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_uptimeSleep(
          [&scheduler](double seconds, std::stop_token token) { return scheduler.sleep(seconds, std::move(token)); })
    , m_automaticRefreshSleep(automaticRefreshSleep ? std::move(automaticRefreshSleep) : continuousSleep(scheduler))
    , m_refreshTimeout(refreshTimeout)
    , m_captureExposure(std::move(captureExposure))
{
}

AnalyticsFeatureFlagService::~AnalyticsFeatureFlagService()
{
    // Ends the tasks and the client's activation without publishing: observers may be gone.
    m_activationID.reset();
    m_automaticRefreshTask.stop();
    m_timeoutTask.stop();
    if (m_client)
        m_client->stop();
}

AnalyticsFeatureFlagService::Sleep AnalyticsFeatureFlagService::continuousSleep(Scheduler &scheduler)
{
    return [&scheduler](double seconds, std::stop_token token) {
        const auto delay = Scheduler::delayNanoseconds(seconds);
        if (!delay)
            return scheduler.sleep(seconds, std::move(token)); // never ends unless cancelled
        return scheduler.sleepUntilContinuousNanoseconds(scheduler.continuousNanoseconds() + *delay, std::move(token));
    };
}

void AnalyticsFeatureFlagService::activate(const AnalyticsFlagEvaluationContext &context,
                                           const std::optional<AnalyticsFeatureFlagSnapshot> &bootstrap)
{
    deactivate();
    const QUuid activation = QUuid::createUuid();
    // Set before the client starts, because start may call the handler before it returns and apply
    // drops results whose id does not match.
    m_activationID = activation;
    if (bootstrap) {
        // The copy is labelled bootstrap whatever its source was, since assignment and expose rely
        // on that label to keep such flags from being reported.
        m_snapshot = AnalyticsFeatureFlagSnapshot(bootstrap->flags(), AnalyticsFeatureFlagSource::bootstrap);
        loadedFlagCount = int(m_snapshot->count());
    }
    state = AnalyticsFeatureFlagState::loading();
    bumpRevision();

    // The handler can be called after this object or this activation has ended: the guarded
    // pointer covers the first case, the captured id the second.
    QPointer<AnalyticsFeatureFlagService> self(this);
    m_client->start(context, [self, activation](const AnalyticsFeatureFlagSnapshot &snapshot, bool failed) {
        if (self)
            self->apply(activation, snapshot, failed);
    });
    refresh();
    startAutomaticRefresh(activation);
}

void AnalyticsFeatureFlagService::deactivate()
{
    // The ids go first, so a task or callback that runs during the rest of the teardown finds
    // nothing to match.
    m_activationID.reset();
    m_requestID.reset();
    m_automaticRefreshTask.stop();
    m_timeoutTask.stop();
    m_client->stop();
    m_snapshot.reset();
    m_exposures.clear();
    m_reportedExposures.clear();
    loadedFlagCount = 0;
    state = AnalyticsFeatureFlagState::disabled();
    bumpRevision();
}

void AnalyticsFeatureFlagService::refresh()
{
    // One request at a time: further calls do nothing until apply or the timeout clears the
    // request id.
    if (!m_activationID || m_requestID)
        return;
    const QUuid request = QUuid::createUuid();
    m_requestID = request;
    state = AnalyticsFeatureFlagState::loading();
    // Armed before the client is asked, so that a result finds the timeout in place and apply can
    // stop it.
    runTimeout(QPointer<AnalyticsFeatureFlagService>(this), m_uptimeSleep, m_refreshTimeout, m_timeoutTask.replace(),
               *m_activationID, request);
    m_client->refresh();
}

// Takes its arguments by value because a coroutine keeps its own copies across the wait, when the
// service may already be gone.
QCoro::Task<> AnalyticsFeatureFlagService::runTimeout(QPointer<AnalyticsFeatureFlagService> self, Sleep sleep,
                                                      double seconds, std::stop_token token, QUuid activation,
                                                      QUuid request)
{
    const SleepResult result = co_await sleep(seconds, token);
    // Cancelled first: cancellation also comes from the destructor, where self still answers.
    if (result == SleepResult::cancelled || token.stop_requested())
        co_return;
    // If request A was answered and B is now in flight, A's timer finds B's id here and leaves it
    // alone.
    if (!self || self->m_activationID != activation || self->m_requestID != request)
        co_return;
    self->m_requestID.reset();
    // Dropped before publishing: an observer may start the next refresh and its timeout.
    self->m_timeoutTask.clear();
    self->state = AnalyticsFeatureFlagState::failed(AnalyticsFeatureFlagFailure::timeout);
}

void AnalyticsFeatureFlagService::startAutomaticRefresh(const QUuid &activation)
{
    // By now activate has published its state and called the client. Had either led to a
    // deactivation or a new activation, this loop would belong to one that has ended.
    if (m_activationID != activation)
        return;
    runAutomaticRefresh(QPointer<AnalyticsFeatureFlagService>(this), m_automaticRefreshSleep,
                        m_automaticRefreshTask.replace(), activation);
}

QCoro::Task<> AnalyticsFeatureFlagService::runAutomaticRefresh(QPointer<AnalyticsFeatureFlagService> self, Sleep sleep,
                                                               std::stop_token token, QUuid activation)
{
    while (!token.stop_requested()) {
        // Waits first, as activate has already asked for a reload.
        const SleepResult result = co_await sleep(automaticRefreshInterval, token);
        if (result == SleepResult::cancelled || token.stop_requested())
            co_return;
        if (!self || self->m_activationID != activation)
            co_return;
        self->refresh(); // a no-op while a refresh is in flight
    }
}

void AnalyticsFeatureFlagService::apply(const QUuid &activation, const AnalyticsFeatureFlagSnapshot &snapshot,
                                        bool failed)
{
    // The request is not compared, so an answer that arrives after its timeout still replaces the
    // flags and the failed state.
    if (m_activationID != activation)
        return;
    // A failed result replaces the snapshot too; the failure shows only in the state.
    m_snapshot = snapshot;
    loadedFlagCount = int(snapshot.count());
    // Kept or bootstrap flags answer questions but leave the refresh and the state alone.
    if (snapshot.source() != AnalyticsFeatureFlagSource::cached
        && snapshot.source() != AnalyticsFeatureFlagSource::bootstrap) {
        // Cleared before the state is published, so an observer that calls refresh in response is
        // not turned away by the request just answered.
        m_timeoutTask.stop();
        m_requestID.reset();
        state = failed ? AnalyticsFeatureFlagState::failed(AnalyticsFeatureFlagFailure::network)
                       : AnalyticsFeatureFlagState::ready();
    }
    bumpRevision();
}

void AnalyticsFeatureFlagService::bumpRevision()
{
    snapshotRevision = snapshotRevision.value() + 1; // wraps
}

// Treats an empty snapshot like none, so callers need one null test. The pointer refers into
// m_snapshot and must not be kept once that is replaced.
const AnalyticsFeatureFlagSnapshot *AnalyticsFeatureFlagService::currentSnapshot() const
{
    return m_snapshot && m_snapshot->count() > 0 ? &*m_snapshot : nullptr;
}

std::optional<AnalyticsFeatureFlagInspection> AnalyticsFeatureFlagService::inspect(const QString &key) const
{
    if (!m_activationID || !AnalyticsFlagIdentifier::isValid(key))
        return std::nullopt;
    const auto *snapshot = currentSnapshot();
    const auto *record = snapshot ? snapshot->record(key) : nullptr;
    if (!record)
        return std::nullopt;
    return AnalyticsFeatureFlagInspection{key, record->value, snapshot->source(), record->payload.has_value()};
}

AnalyticsFeatureFlagEvaluation AnalyticsFeatureFlagService::evaluate(const AnalyticsBooleanFlag &flag)
{
    const auto *snapshot = m_activationID ? currentSnapshot() : nullptr;
    const auto *record = snapshot ? snapshot->record(flag.key()) : nullptr;
    // A record without a Boolean value ends at the fallback, just like a missing one.
    if (record) {
        if (const auto value = record->value.booleanValue())
            return {*value, snapshot->source(), record->payload};
    }
    return {flag.fallback(), AnalyticsFeatureFlagSource::fallback, std::nullopt};
}

AnalyticsExperimentAssignment AnalyticsFeatureFlagService::assignment(const AnalyticsExperiment &experiment) const
{
    const auto *snapshot = m_activationID ? currentSnapshot() : nullptr;
    const auto *record = snapshot ? snapshot->record(experiment.key()) : nullptr;
    if (record) {
        const auto variant = record->value.variantValue();
        // With variants "control" and "test", a served "blue" yields the fallback, unassigned. A
        // bootstrap variant is used but left unassigned, so expose refuses it.
        if (variant && experiment.variants().contains(*variant))
            return {experiment.key(), *variant, snapshot->source(),
                    snapshot->source() != AnalyticsFeatureFlagSource::bootstrap, m_activationID};
    }
    return {experiment.key(), experiment.fallback(), AnalyticsFeatureFlagSource::fallback, false, std::nullopt};
}

bool AnalyticsFeatureFlagService::expose(const AnalyticsExperimentAssignment &assignment)
{
    if (!assignment.isAssigned || !m_activationID || assignment.activationID != m_activationID)
        return false;
    const auto *snapshot = currentSnapshot();
    const auto *record = snapshot ? snapshot->record(assignment.key) : nullptr;
    // A reload may have changed the flag since the assignment was made; a variant that is no
    // longer current is not reported.
    if (!record || record->value != AnalyticsFeatureFlagValue::variant(assignment.variant))
        return false;
    return expose(assignment.key);
}

bool AnalyticsFeatureFlagService::expose(const QString &key)
{
    if (!m_activationID || !AnalyticsFlagIdentifier::isValid(key))
        return false;
    const auto *snapshot = currentSnapshot();
    if (!snapshot || snapshot->source() == AnalyticsFeatureFlagSource::bootstrap)
        return false;
    const auto *record = snapshot->record(key);
    if (!record)
        return false;

    // The limit stops new keys only; a key already exposed may still change its value.
    if (!m_exposures.contains(key) && m_exposures.size() >= maximumExposedKeys)
        return false;
    AnalyticsFlagExposure exposure{key, record->value};
    // Checked before either container is written, so a refused exposure leaves both as they were.
    // A key seen with two values counts once in m_exposures and twice here.
    if (!m_reportedExposures.contains(exposure) && m_reportedExposures.size() >= maximumReportedExposures)
        return false;
    // Stored even when the pair was reported before: if a flag goes from A to B and back to A, the
    // third call reports nothing, but exposedProperties must give A again.
    m_exposures.insert(key, record->value);
    if (m_reportedExposures.contains(exposure))
        return false;
    // Recorded before the callback runs, so a nested call for the same pair is not reported twice.
    m_reportedExposures.insert(exposure);
    if (m_captureExposure)
        m_captureExposure(exposure);
    return true;
}

QVariantMap AnalyticsFeatureFlagService::exposedProperties() const
{
    QVariantMap properties;
    if (!m_activationID)
        return properties;
    // Gives the value each key had when last exposed, which a later reload does not change.
    for (auto it = m_exposures.cbegin(); it != m_exposures.cend(); ++it)
        properties.insert(QStringLiteral("$feature/") + it.key(), it->analyticsValue());
    return properties;
}

} // namespace Vorazar
