#pragma once

#include "Features/Analytics/AnalyticsExperiment.h"
#include "Features/Analytics/AnalyticsFeatureFlagClient.h"
#include "Features/Analytics/AnalyticsFeatureFlagServiceInterface.h"
#include "Features/Analytics/AnalyticsFeatureFlagSnapshot.h"
#include "Features/Analytics/AnalyticsFlagExposure.h"
#include "Shared/Published.h"
#include "Shared/Scheduler.h"
#include "Shared/TaskSlot.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Vorazar {

// The remote feature flags of one activation: answers every flag question, owns the refresh
// with its timeout and the automatic refresh, and keeps the exposures reported in the
// activation. Main thread only; activate() and deactivate() are its start and stop.
class AnalyticsFeatureFlagService final
    : public QObject
    , public AnalyticsFeatureFlagServiceInterface {
    Q_OBJECT
public:
    // A cancellable sleep; cancelled when the token stops.
    using Sleep = std::function<QCoro::Task<SleepResult>(double seconds, std::stop_token token)>;
    using CaptureExposure = std::function<void(const AnalyticsFlagExposure &)>;

    static constexpr double automaticRefreshInterval = 60;
    static constexpr qsizetype maximumExposedKeys = 64;
    static constexpr qsizetype maximumReportedExposures = 256;

    // The refresh timeout sleeps on the scheduler's uptime clock. Without an automatic-refresh
    // sleep the scheduler's continuous clock, which counts time asleep, is used. The scheduler
    // must outlive the service. Touches neither the client nor the network.
    AnalyticsFeatureFlagService(std::unique_ptr<AnalyticsFeatureFlagClient> client, Scheduler &scheduler,
                                double refreshTimeout, CaptureExposure captureExposure,
                                Sleep automaticRefreshSleep = {}, QObject *parent = nullptr);
    ~AnalyticsFeatureFlagService() override;

    // The scheduler's sleep until its continuous clock has moved on by the duration.
    static Sleep continuousSleep(Scheduler &scheduler);

    // Starts a new activation: the bootstrap snapshot (normalised again, source bootstrap) answers
    // until the client delivers, then a refresh and the automatic refresh start.
    void activate(const AnalyticsFlagEvaluationContext &context,
                  const std::optional<AnalyticsFeatureFlagSnapshot> &bootstrap = std::nullopt);
    // Ends the activation and forgets all flags and exposures.
    void deactivate();
    bool isActivated() const { return m_activationID.has_value(); }

    // Asks for fresh flags; ignored unless activated and no refresh is in flight.
    void refresh() override;

    std::optional<AnalyticsFeatureFlagInspection> inspect(const QString &key) const;
    // The flag's Boolean from the current snapshot, else its fallback (a variant counts as absent).
    AnalyticsFeatureFlagEvaluation evaluate(const AnalyticsBooleanFlag &flag) override;
    AnalyticsExperimentAssignment assignment(const AnalyticsExperiment &experiment) const;
    // Reports the assignment's exposure when it is a remote one of this activation and still holds.
    bool expose(const AnalyticsExperimentAssignment &assignment);
    // Reports each (key, value) pair at most once per activation, never from a bootstrap
    // snapshot, for at most 64 keys and 256 pairs; answers whether one was reported.
    bool expose(const QString &key) override;
    // "$feature/" + key with the last exposed value of each key; empty while deactivated.
    QVariantMap exposedProperties() const;

    Published<AnalyticsFeatureFlagState> state{AnalyticsFeatureFlagState::disabled()};
    Published<int> loadedFlagCount{0};

private:
    void apply(const QUuid &activation, const AnalyticsFeatureFlagSnapshot &snapshot, bool failed);
    void startAutomaticRefresh(const QUuid &activation);
    void bumpRevision();
    // The current snapshot when it holds at least one flag.
    const AnalyticsFeatureFlagSnapshot *currentSnapshot() const;

    static QCoro::Task<> runTimeout(QPointer<AnalyticsFeatureFlagService> self, Sleep sleep, double seconds,
                                    std::stop_token token, QUuid activation, QUuid request);
    static QCoro::Task<> runAutomaticRefresh(QPointer<AnalyticsFeatureFlagService> self, Sleep sleep,
                                             std::stop_token token, QUuid activation);

    std::unique_ptr<AnalyticsFeatureFlagClient> m_client;
    Sleep m_uptimeSleep;
    Sleep m_automaticRefreshSleep;
    double m_refreshTimeout;
    CaptureExposure m_captureExposure;

    TaskSlot m_timeoutTask;
    TaskSlot m_automaticRefreshTask;
    std::optional<AnalyticsFeatureFlagSnapshot> m_snapshot;
    std::optional<QUuid> m_activationID;
    std::optional<QUuid> m_requestID;
    QHash<QString, AnalyticsFeatureFlagValue> m_exposures;
    QSet<AnalyticsFlagExposure> m_reportedExposures;
};

} // namespace Vorazar
