#pragma once

#include "Features/Analytics/AnalyticsClient.h"
#include "Features/Analytics/AnalyticsConfiguration.h"
#include "Features/Analytics/AnalyticsFeatureFlagClient.h"
#include "Features/Analytics/AnalyticsFeatureFlagService.h"
#include "Features/Analytics/AnalyticsServiceInterface.h"
#include "Shared/Subscription.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace Vorazar {

class PreferencesStore;
class ProductAnalyticsSdk;
class Scheduler;

// The application's only gateway to product analytics: turns the two consents into the state of
// the analytics client, sends usage events, operational logs and handled errors, owns the remote
// feature flags and erases local analytics data when consent is withdrawn (also at a later launch
// when an erase failed). Every operation is a silent no-op without a configuration, before
// start() or without the consent it needs. Main thread only.
class AnalyticsService final
    : public QObject
    , public AnalyticsServiceInterface {
    Q_OBJECT
public:
    using ErrorLog = std::function<void(const QString &message)>;

    struct Collaborators {
        // None: the client over the product-analytics client given.
        std::unique_ptr<AnalyticsClient> client;
        // None: one is made over the flag client, unless only an analytics client was given.
        std::unique_ptr<AnalyticsFeatureFlagService> featureFlags;
        // None: the flag client over the product-analytics client given.
        std::unique_ptr<AnalyticsFeatureFlagClient> featureFlagClient;
        // None: the flag service's sleep on the scheduler's continuous clock.
        AnalyticsFeatureFlagService::Sleep automaticRefreshSleep;
        // None: the "Analytics" log category at error level.
        ErrorLog errorLog;
    };

    static constexpr double featureFlagRefreshTimeout = 15;

    // The product-analytics client and the scheduler must outlive the service; so must the
    // consent store, when given. Touches neither the client nor the network.
    AnalyticsService(std::optional<AnalyticsConfiguration> configuration, ProductAnalyticsSdk &sdk,
                     Scheduler &scheduler, PreferencesStore *consent, Collaborators collaborators = {},
                     QObject *parent = nullptr);
    ~AnalyticsService() override;

    bool isAvailable() const override { return m_configuration.has_value(); }
    void start(bool isEnabled) override;
    void stop() override;
    void setEnabled(bool enabled) override;
    void setDiagnosticsEnabled(bool enabled) override;
    void capture(AnalyticsEvent event, std::optional<WindowAction> action = std::nullopt) override;
    void captureError(AnalyticsFailure failure) override;
    void log(AnalyticsLog log, const AnalyticsLogContext &context) override;
    void flush() override;
    AnalyticsFeatureFlagServiceInterface *featureFlags() override { return m_featureFlags.get(); }

    AnalyticsFeatureFlagService *featureFlagService() const { return m_featureFlags.get(); }
    bool isRunning() const { return m_isRunning; }

private:
    void captureFlagExposure(const AnalyticsFlagExposure &exposure);
    void flagStateChanged(const AnalyticsFeatureFlagState &state);
    void markDiscardRequired();
    void deactivateFlags();
    // Running, sending and configured; with diagnostics when asked.
    bool canSend(bool needsDiagnostics) const;

    const std::optional<AnalyticsConfiguration> m_configuration;
    std::unique_ptr<AnalyticsClient> m_client;
    PreferencesStore *const m_consent;
    ErrorLog m_errorLog;
    bool m_isRunning = false;
    bool m_usageConsentEnabled = false;
    std::unique_ptr<AnalyticsFeatureFlagService> m_featureFlags;
    Subscription m_flagStateObservation;
    bool m_needsDiscard = false;
    bool m_hasStartedBefore = false;
};

} // namespace Vorazar
