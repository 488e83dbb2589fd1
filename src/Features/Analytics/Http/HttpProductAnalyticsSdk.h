#pragma once

#include "Features/Analytics/ProductAnalyticsSdk.h"

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace Vorazar {

// The product-analytics client over HTTPS: PostHog's public batch, flag and log intakes on the
// configured host only. Events are filtered, then queued on disk under
// <data folder>/<bundle identifier>/<project token> (folder 0700, files 0600) and kept across
// launches; log records are filtered and buffered in memory. All network work, the filters and
// the disk queue run on the client's own worker thread.
class HttpProductAnalyticsSdk final : public ProductAnalyticsSdk {
public:
    struct Options {
        QString dataFolder; // the XDG data folder
        QString bundleIdentifier; // names the queue folder beneath it
        QString libraryVersion; // sent as "$lib_version"
        std::chrono::milliseconds transferTimeout{10'000};
        std::chrono::milliseconds firstRetryDelay{1'000};
        std::chrono::milliseconds longestRetryDelay{300'000};
        std::chrono::milliseconds flushInterval{30'000};
        // Trusted in addition to the system's certificates (tests only).
        QList<QSslCertificate> extraCaCertificates;
        // One line per note about the transport; never given the token.
        std::function<void(const QString &)> log;
        // The longest a request may take in all, however steadily its answer trickles in.
        std::chrono::milliseconds requestDeadline{30'000};
        // The clock of the log records' rate cap; called on the worker thread.
        std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
    };

    explicit HttpProductAnalyticsSdk(Options options);
    ~HttpProductAnalyticsSdk() override;

    void setup(const ProductAnalyticsSettings &settings) override;
    void optIn() override;
    void optOut() override;
    // Stops the worker's work on the queue; when it returns, nothing is written or sent any more.
    void close() override;
    void capture(const QString &event, const QVariantMap &properties) override;
    void captureLog(const QString &message, ProductAnalyticsLogLevel level, const QVariantMap &attributes) override;
    void captureException(const ProductAnalyticsError &error, const QVariantMap &properties) override;
    void flush() override;

    void resetPersonPropertiesForFlags(bool reloadFlags) override;
    void setPersonPropertiesForFlags(const QVariantMap &properties, bool reloadFlags) override;
    std::optional<QList<ProductAnalyticsFlagResult>> allFlagResults() const override;
    void reloadFeatureFlags(ReloadCompletion completion) override;
    [[nodiscard]] Subscription subscribeToFlagLoads(FlagLoadHandler handler) override;

    // What every request trusts: the system's certificate authorities and the extras.
    static QSslConfiguration tlsConfiguration(const QList<QSslCertificate> &extraCaCertificates);

    // The queue folder of the current set-up; empty before it.
    QString queueFolder() const;
    // Events waiting on disk (tests).
    int queuedEventCount() const;

    // The largest answer body read; a longer one counts as malformed.
    static constexpr qint64 maximumAnswerBytes = 1024 * 1024;
    static constexpr int maximumQueuedEvents = 1000;

    struct Worker;

private:
    std::shared_ptr<Worker> m_worker;
};

} // namespace Vorazar
