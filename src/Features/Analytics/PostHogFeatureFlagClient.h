#pragma once

#include "Features/Analytics/AnalyticsFeatureFlagClient.h"
#include "Features/Analytics/AnalyticsFeatureFlagRefreshState.h"
#include "Features/Analytics/ProductAnalyticsSdk.h"
#include "Shared/Subscription.h"

#include <QObject>
#include <QUuid>

#include <optional>

namespace Vorazar {

// The flag client over the product-analytics client. Reload completions and load events may
// arrive on any thread: there only the flag results and the error mark are read; the rest runs
// on the main thread, and results of a stopped or earlier activation are dropped.
class PostHogFeatureFlagClient final
    : public QObject
    , public AnalyticsFeatureFlagClient {
    Q_OBJECT
public:
    // The analytics client must outlive this one.
    explicit PostHogFeatureFlagClient(ProductAnalyticsSdk &sdk, QObject *parent = nullptr);
    ~PostHogFeatureFlagClient() override;

    void start(const AnalyticsFlagEvaluationContext &context, UpdateHandler onUpdate) override;
    void refresh() override;
    void stop() override;

    // The analytics client's results as a snapshot: a variant when the result has one, else its
    // enabled flag; a later result for a key replaces an earlier one.
    static AnalyticsFeatureFlagSnapshot snapshot(const QList<ProductAnalyticsFlagResult> &results,
                                                 AnalyticsFeatureFlagSource source);

    bool isActive() const { return m_activationID.has_value(); }
    bool isSubscribed() const { return m_subscription.isActive(); }

private:
    void subscribe(QUuid activation);
    void deliver(const std::optional<AnalyticsFeatureFlagUpdate> &update);

    ProductAnalyticsSdk &m_sdk;
    Subscription m_subscription;
    std::optional<QUuid> m_activationID;
    AnalyticsFeatureFlagRefreshState m_refreshState;
    UpdateHandler m_onUpdate;
};

} // namespace Vorazar
