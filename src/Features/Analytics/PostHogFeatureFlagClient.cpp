/*
 * Loads remote flags through the product-analytics client and hands snapshots to a handler on the
 * main thread. Starting creates a new activation id, and queued work carries the id it was made
 * under, so late results of an ended activation can be told apart and dropped. Kept results are
 * delivered during start; refresh() requests a reload, whose first completion subscribes to
 * further loads. Completions and load events both pass through the refresh state, which decides
 * whether there is an update to deliver.
 */
#include "Features/Analytics/PostHogFeatureFlagClient.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace Vorazar {

namespace {

// Queues work to the main thread, also when called there; nothing without an application.
void onMainThread(std::function<void()> work)
{
    if (auto *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

} // namespace

PostHogFeatureFlagClient::PostHogFeatureFlagClient(ProductAnalyticsSdk &sdk, QObject *parent)
    : QObject(parent)
    , m_sdk(sdk)
{
}

PostHogFeatureFlagClient::~PostHogFeatureFlagClient() { stop(); }

void PostHogFeatureFlagClient::start(const AnalyticsFlagEvaluationContext &context, UpdateHandler onUpdate)
{
    // Ends an earlier activation first: its subscription is cancelled and its refresh state
    // cleared, so the next completed reload subscribes anew.
    stop();
    m_activationID = QUuid::createUuid();
    m_onUpdate = std::move(onUpdate);
    // Clearing first keeps properties of an earlier context from lingering beside the new ones.
    // Both calls pass false, leaving the reload to refresh().
    m_sdk.resetPersonPropertiesForFlags(false);
    m_sdk.setPersonPropertiesForFlags(context.properties(), false);
    // What the analytics client kept from its last load, also from an earlier launch.
    if (const auto results = m_sdk.allFlagResults())
        deliver(AnalyticsFeatureFlagUpdate{snapshot(*results, AnalyticsFeatureFlagSource::cached), false});
}

void PostHogFeatureFlagClient::refresh()
{
    if (!m_activationID)
        return;
    const QUuid request = m_refreshState.begin();
    const QUuid activation = *m_activationID;
    QPointer<PostHogFeatureFlagClient> self(this);
    // This may run on any thread, so it just passes the values on; self is tested and used on the
    // main thread.
    m_sdk.reloadFeatureFlags([self, activation, request] {
        onMainThread([self, activation, request] {
            // An empty optional differs from any id, so this one comparison catches both a stopped
            // and a restarted client.
            if (!self || self->m_activationID != activation)
                return;
            self->deliver(self->m_refreshState.complete(request));
            // The handler may have stopped this activation.
            if (!self || self->m_activationID != activation)
                return;
            // The first completed reload subscribes; the subscription's replay of the most recent
            // load brings its flags.
            if (!self->m_subscription.isActive())
                self->subscribe(activation);
        });
    });
}

void PostHogFeatureFlagClient::stop()
{
    // Work already queued to the main thread cannot be recalled by the cancel below; with the id
    // gone it fails its comparison and returns.
    m_activationID.reset();
    m_subscription.cancel();
    m_onUpdate = nullptr;
    m_refreshState = {};
}

AnalyticsFeatureFlagSnapshot PostHogFeatureFlagClient::snapshot(const QList<ProductAnalyticsFlagResult> &results,
                                                                AnalyticsFeatureFlagSource source)
{
    QMap<QString, AnalyticsFeatureFlagRecord> flags;
    for (const ProductAnalyticsFlagResult &result : results) {
        // A result with enabled true and variant "b" becomes the variant "b"; without a variant it
        // becomes the boolean true.
        AnalyticsFeatureFlagRecord record{result.variant ? AnalyticsFeatureFlagValue::variant(*result.variant)
                                                         : AnalyticsFeatureFlagValue::boolean(result.enabled),
                                          std::nullopt};
        if (result.payload)
            record.payload = AnalyticsFeatureFlagPayload::fromJsonObject(*result.payload);
        flags.insert(result.key, std::move(record));
    }
    return AnalyticsFeatureFlagSnapshot(flags, source);
}

void PostHogFeatureFlagClient::subscribe(QUuid activation)
{
    QPointer<PostHogFeatureFlagClient> self(this);
    // A plain pointer lets the handler read results without going through self on a foreign
    // thread. It stays valid because the analytics client outlives this object.
    ProductAnalyticsSdk *sdk = &m_sdk;
    m_subscription = m_sdk.subscribeToFlagLoads([self, sdk, activation](const ProductAnalyticsFlagLoadEvent &event) {
        // On the event's thread: read the results only.
        AnalyticsFeatureFlagUpdate update{snapshot(sdk->allFlagResults().value_or(QList<ProductAnalyticsFlagResult>()),
                                                   AnalyticsFeatureFlagSource::postHog),
                                          event.hasErrors};
        onMainThread([self, activation, update = std::move(update)] {
            if (!self || self->m_activationID != activation)
                return;
            self->deliver(self->m_refreshState.receive(update));
        });
    });
}

void PostHogFeatureFlagClient::deliver(const std::optional<AnalyticsFeatureFlagUpdate> &update)
{
    // Nothing is delivered when the refresh state has no update or stop() has cleared the handler.
    if (update && m_onUpdate) {
        const auto handler = m_onUpdate; // the handler may stop or restart this client
        handler(update->snapshot, update->failed);
    }
}

} // namespace Vorazar
