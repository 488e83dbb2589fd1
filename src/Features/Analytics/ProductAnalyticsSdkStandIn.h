#pragma once

#include "Features/Analytics/ProductAnalyticsSdk.h"

namespace Vorazar {

// Stands in for the product-analytics client until one that speaks HTTPS exists: it stores
// and sends nothing, has no flags, and finishes every reload at once without a load.
class ProductAnalyticsSdkStandIn final : public ProductAnalyticsSdk {
public:
    void resetPersonPropertiesForFlags(bool) override {}
    void setPersonPropertiesForFlags(const QVariantMap &, bool) override {}
    std::optional<QList<ProductAnalyticsFlagResult>> allFlagResults() const override { return std::nullopt; }
    void reloadFeatureFlags(ReloadCompletion completion) override
    {
        if (completion)
            completion();
    }
    [[nodiscard]] Subscription subscribeToFlagLoads(FlagLoadHandler) override { return {}; }

    void setup(const ProductAnalyticsSettings &) override {}
    void optIn() override {}
    void optOut() override {}
    void close() override {}
    void capture(const QString &, const QVariantMap &) override {}
    void captureLog(const QString &, ProductAnalyticsLogLevel, const QVariantMap &) override {}
    void captureException(const ProductAnalyticsError &, const QVariantMap &) override {}
    void flush() override {}
};

} // namespace Vorazar
