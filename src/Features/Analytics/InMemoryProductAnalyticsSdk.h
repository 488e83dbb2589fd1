#pragma once

#include "Features/Analytics/ProductAnalyticsSdk.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace Vorazar {

// A product-analytics client held in memory for tests. Flag results and load events are
// scripted, and reload completions and load events are delivered on the thread that calls
// completeReload() or deliverLoad(), so a test picks the thread. Thread-safe.
class InMemoryProductAnalyticsSdk final : public ProductAnalyticsSdk {
public:
    InMemoryProductAnalyticsSdk();
    ~InMemoryProductAnalyticsSdk() override;

    void resetPersonPropertiesForFlags(bool reloadFlags) override;
    void setPersonPropertiesForFlags(const QVariantMap &properties, bool reloadFlags) override;
    std::optional<QList<ProductAnalyticsFlagResult>> allFlagResults() const override;
    void reloadFeatureFlags(ReloadCompletion completion) override;
    Subscription subscribeToFlagLoads(FlagLoadHandler handler) override;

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
