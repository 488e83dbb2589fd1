#pragma once

#include "Features/Analytics/AnalyticsClient.h"
#include "Features/Analytics/ProductAnalyticsSdk.h"

#include <functional>
#include <optional>

namespace Vorazar {

// The analytics seam over the product-analytics client: sets it up for this copy with the
// event and log filters, hands it events, logs and exceptions, and erases its queue folder.
class PostHogAnalyticsClient final : public AnalyticsClient {
public:
    // The folder the client keeps its queue under (the XDG data folder); none when there is none.
    using DataFolder = std::function<std::optional<QString>()>;

    // The analytics client must outlive this one. Without a data folder, the user's XDG data
    // folder is used.
    explicit PostHogAnalyticsClient(ProductAnalyticsSdk &sdk, DataFolder dataFolder = {});

    void start(const AnalyticsConfiguration &configuration, bool diagnosticsEnabled) override;
    void stop() override;
    void flush() override;
    std::expected<void, AnalyticsStorageError> discard(const AnalyticsConfiguration &configuration) override;
    void capture(AnalyticsEvent event, const QVariantMap &properties) override;
    void captureLog(AnalyticsLog log, const QVariantMap &attributes) override;
    void captureException(AnalyticsFailure failure, const QVariantMap &properties) override;

    static ProductAnalyticsSettings sdkConfiguration(const AnalyticsConfiguration &configuration,
                                                     bool diagnosticsEnabled);
    // Removes <folder>/<bundle identifier>/<project token> with everything in it; both names are
    // validated by the configuration, so the path stays inside the folder. A missing folder is
    // no error.
    static std::expected<void, AnalyticsStorageError> discardStorage(const AnalyticsConfiguration &configuration,
                                                                     const QString &dataFolder);

private:
    ProductAnalyticsSdk &m_sdk;
    DataFolder m_dataFolder;
};

} // namespace Vorazar
