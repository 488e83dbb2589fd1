#pragma once

#include "Features/Analytics/ProductAnalyticsSdk.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace Vorazar {

// A product-analytics client held in memory for tests. Flag results and load events are
// scripted, and reload completions and load events are delivered on the thread that calls
// completeReload() or deliverLoad(), so a test picks the thread. Captured events and log records
// pass the set-up filters on a second thread, as on the real client's queue, and what passes is
// kept. Thread-safe.
class InMemoryProductAnalyticsSdk final : public ProductAnalyticsSdk {
public:
    InMemoryProductAnalyticsSdk();
    ~InMemoryProductAnalyticsSdk() override;

    void resetPersonPropertiesForFlags(bool reloadFlags) override;
    void setPersonPropertiesForFlags(const QVariantMap &properties, bool reloadFlags) override;
    std::optional<QList<ProductAnalyticsFlagResult>> allFlagResults() const override;
    void reloadFeatureFlags(ReloadCompletion completion) override;
    Subscription subscribeToFlagLoads(FlagLoadHandler handler) override;

    void setup(const ProductAnalyticsSettings &settings) override;
    void optIn() override;
    void optOut() override;
    void close() override;
    void capture(const QString &event, const QVariantMap &properties) override;
    void captureLog(const QString &message, ProductAnalyticsLogLevel level, const QVariantMap &attributes) override;
    void captureException(const ProductAnalyticsError &error, const QVariantMap &properties) override;
    void flush() override;

    // What the client adds to every event of its own (under the caller's properties).
    void setClientProperties(const QVariantMap &properties);
    // The identifiers it puts on log records, and the session also on exceptions.
    void setIdentifiers(std::optional<QString> distinctId, std::optional<QString> sessionId);
    // The frames and images it records with an exception.
    void setExceptionStack(const QVariantList &frames, const QVariantList &debugImages);

    // "setup", "optIn", "optOut", "close", "flush", in call order.
    QStringList lifecycleCalls() const;
    std::optional<ProductAnalyticsSettings> settings() const;
    bool isCapturing() const;
    // What passed the filters, in capture order.
    QList<ProductAnalyticsEvent> sentEvents() const;
    QList<ProductAnalyticsLogRecord> sentLogs() const;
    // What was handed in while capturing, before the filters.
    QList<ProductAnalyticsEvent> capturedEvents() const;
    // Whether every filter ran on a thread other than the capturing one.
    bool filtersRanOffCallerThread() const;
    void clearSent();

    // The results the client holds (none: it has no flags).
    void setFlagResults(std::optional<QList<ProductAnalyticsFlagResult>> results);
    // Runs the oldest pending reload completion on the calling thread; false when none is pending.
    bool completeReload();
    // Records a finished load as the most recent one and hands it to every subscriber on the
    // calling thread.
    void deliverLoad(ProductAnalyticsFlagLoadEvent event);

    int reloadCount() const;
    int pendingReloadCount() const;
    int subscriberCount() const;
    QVariantMap personProperties() const;
    // "reset", "set" with " reload" appended when a reload was asked for, in call order.
    QStringList personPropertyCalls() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace Vorazar
