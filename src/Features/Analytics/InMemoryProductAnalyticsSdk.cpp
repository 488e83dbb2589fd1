/*
 * Records what callers ask of an analytics client and lets a test script the answers, with no
 * network or disk involved. One shared state object holds everything behind a single non-recursive
 * mutex. Events and logs are accepted only between setup and close while not opted out, then go
 * through the filters from the settings, and the survivors land in the sent lists. Exceptions are
 * turned into ordinary events and take the same path. Reload completions and flag-load handlers
 * are taken out under the lock but called after it is released, so they may call back into the
 * client.
 */
#include "Features/Analytics/InMemoryProductAnalyticsSdk.h"

#include <QList>

#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace Vorazar {

// Held by shared pointer so that a flag-load subscription can keep a weak reference to it and
// outlive the client. The mutex guards every other field here.
struct InMemoryProductAnalyticsSdk::State {
    mutable std::mutex mutex;
    std::optional<QList<ProductAnalyticsFlagResult>> results;
    QList<ReloadCompletion> pendingReloads;
    int reloadCount = 0;
    // Keyed by a rising number, so iterating the map visits handlers in subscription order.
    // Handlers are shared so that a delivery in progress keeps its copies alive.
    std::map<std::uint64_t, std::shared_ptr<const FlagLoadHandler>> subscribers;
    std::uint64_t lastSubscriber = 0;
    std::optional<ProductAnalyticsFlagLoadEvent> latestLoad;
    QVariantMap personProperties;
    QStringList personPropertyCalls;

    std::optional<ProductAnalyticsSettings> settings;
    bool isSetUp = false;
    bool optedOut = false;
    QStringList lifecycleCalls;
    QVariantMap clientProperties;
    std::optional<QString> distinctId;
    std::optional<QString> sessionId;
    QVariantList frames;
    QVariantList debugImages;
    QList<ProductAnalyticsEvent> captured;
    QList<ProductAnalyticsEvent> sent;
    QList<ProductAnalyticsLogRecord> sentLogs;
    // Starts true because each filter run is combined into it with a logical and; it therefore
    // also reads true when nothing has been filtered yet.
    bool filtersOffCaller = true;
};

namespace {

// Runs the filters in order on a second thread; none when one of them drops the value.
template <typename Value, typename Filter>
std::optional<Value> runFilters(const QList<Filter> &filters, Value value, bool &offCaller)
{
    // Taken before the second thread starts, since the same call inside the lambda returns that
    // thread's own id.
    const auto caller = std::this_thread::get_id();
    // The filters are captured by reference, which holds because this function waits for the
    // result before returning. The lambda is mutable so that the value can be moved out of its
    // capture.
    auto result = std::async(std::launch::async, [&filters, caller, value = std::move(value)]() mutable {
        std::optional<Value> current = std::move(value);
        for (const auto &filter : filters) {
            // Ends the chain at the first drop: if the second of three filters returns none, the
            // third is not called and none is returned.
            if (!current)
                break;
            current = filter(std::move(*current));
        }
        return std::pair(std::move(current), std::this_thread::get_id() != caller);
    });
    // Blocks until the filters finish; an exception thrown by a filter is rethrown here on the
    // calling thread.
    auto [filtered, elsewhere] = result.get();
    // One run on the calling thread turns the flag false for good, as later runs can only keep it
    // or clear it.
    offCaller = offCaller && elsewhere;
    return filtered;
}

} // namespace

InMemoryProductAnalyticsSdk::InMemoryProductAnalyticsSdk()
    : m_state(std::make_shared<State>())
{
}

InMemoryProductAnalyticsSdk::~InMemoryProductAnalyticsSdk() = default;

void InMemoryProductAnalyticsSdk::resetPersonPropertiesForFlags(bool reloadFlags)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->personProperties.clear();
    m_state->personPropertyCalls << (reloadFlags ? QStringLiteral("reset reload") : QStringLiteral("reset"));
}

void InMemoryProductAnalyticsSdk::setPersonPropertiesForFlags(const QVariantMap &properties, bool reloadFlags)
{
    const std::lock_guard lock(m_state->mutex);
    // Merges into what is already there: {a: 1, b: 2} followed by {b: 3} leaves {a: 1, b: 3}. The
    // reload wish is only noted in the call list; no pending reload is added and the reload count
    // stays as it is.
    m_state->personProperties.insert(properties);
    m_state->personPropertyCalls << (reloadFlags ? QStringLiteral("set reload") : QStringLiteral("set"));
}

std::optional<QList<ProductAnalyticsFlagResult>> InMemoryProductAnalyticsSdk::allFlagResults() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->results;
}

void InMemoryProductAnalyticsSdk::reloadFeatureFlags(ReloadCompletion completion)
{
    const std::lock_guard lock(m_state->mutex);
    ++m_state->reloadCount;
    m_state->pendingReloads.append(std::move(completion));
}

Subscription InMemoryProductAnalyticsSdk::subscribeToFlagLoads(FlagLoadHandler handler)
{
    auto shared = std::make_shared<const FlagLoadHandler>(std::move(handler));
    std::optional<ProductAnalyticsFlagLoadEvent> latest;
    std::uint64_t id = 0;
    {
        // Registering and reading the latest load under one lock means a concurrent delivery
        // reaches this handler exactly once, either through the replay below or through the
        // subscriber list, never both.
        const std::lock_guard lock(m_state->mutex);
        id = ++m_state->lastSubscriber;
        m_state->subscribers.emplace(id, shared);
        latest = m_state->latestLoad;
    }
    // Replays the last load on the subscribing thread, before the caller has the subscription in
    // hand. An empty handler is registered and counted but skipped.
    if (latest && *shared)
        (*shared)(*latest);
    std::weak_ptr<State> weak = m_state;
    return Subscription([weak, id] {
        // Does nothing once the client and its state are gone.
        if (const auto state = weak.lock()) {
            const std::lock_guard lock(state->mutex);
            state->subscribers.erase(id);
        }
    });
}

void InMemoryProductAnalyticsSdk::setFlagResults(std::optional<QList<ProductAnalyticsFlagResult>> results)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->results = std::move(results);
}

bool InMemoryProductAnalyticsSdk::completeReload()
{
    ReloadCompletion completion;
    {
        const std::lock_guard lock(m_state->mutex);
        if (m_state->pendingReloads.isEmpty())
            return false;
        // Removed before it runs, so the pending count has already dropped when the completion is
        // called, and a completion that asks for another reload queues it behind the others.
        completion = m_state->pendingReloads.takeFirst();
    }
    // An empty completion is skipped, yet it still counts as completed and the result is true.
    if (completion)
        completion();
    return true;
}

void InMemoryProductAnalyticsSdk::deliverLoad(ProductAnalyticsFlagLoadEvent event)
{
    QList<std::shared_ptr<const FlagLoadHandler>> handlers;
    {
        // Storing the event and copying the handlers must stay in one locked step, which the
        // replay on subscription relies on. Because the copies are used after unlocking, an
        // unsubscribe during a delivery takes effect from the next one.
        const std::lock_guard lock(m_state->mutex);
        m_state->latestLoad = event;
        for (const auto &[id, handler] : m_state->subscribers)
            handlers.append(handler);
    }
    for (const auto &handler : handlers) {
        if (*handler)
            (*handler)(event);
    }
}

void InMemoryProductAnalyticsSdk::setup(const ProductAnalyticsSettings &settings)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->settings = settings;
    // Leaves an earlier opt-out in force: after optOut and then setup, events are still dropped
    // until optIn.
    m_state->isSetUp = true;
    m_state->lifecycleCalls << QStringLiteral("setup");
}

void InMemoryProductAnalyticsSdk::optIn()
{
    const std::lock_guard lock(m_state->mutex);
    m_state->optedOut = false;
    m_state->lifecycleCalls << QStringLiteral("optIn");
}

void InMemoryProductAnalyticsSdk::optOut()
{
    const std::lock_guard lock(m_state->mutex);
    m_state->optedOut = true;
    m_state->lifecycleCalls << QStringLiteral("optOut");
}

void InMemoryProductAnalyticsSdk::close()
{
    const std::lock_guard lock(m_state->mutex);
    // The settings stay readable after closing; this flag alone stops capturing. Pending reloads
    // and subscribers are untouched.
    m_state->isSetUp = false;
    m_state->lifecycleCalls << QStringLiteral("close");
}

void InMemoryProductAnalyticsSdk::flush()
{
    const std::lock_guard lock(m_state->mutex);
    m_state->lifecycleCalls << QStringLiteral("flush");
}

void InMemoryProductAnalyticsSdk::capture(const QString &event, const QVariantMap &properties)
{
    const std::lock_guard lock(m_state->mutex);
    if (!m_state->isSetUp || m_state->optedOut || !m_state->settings)
        return;
    QVariantMap all = m_state->clientProperties;
    // The caller's value wins where both maps have a key: client {a: 1, b: 2} with properties {b:
    // 3} gives {a: 1, b: 3}.
    all.insert(properties);
    ProductAnalyticsEvent outgoing{event, all};
    // Must come before the filter call, which moves the event away.
    m_state->captured.append(outgoing);
    // The lock is held while the filters run on the other thread, so a filter must not call into
    // this client: it would wait for the mutex while this thread waits for the filter.
    if (auto kept = runFilters(m_state->settings->beforeSend, std::move(outgoing), m_state->filtersOffCaller))
        m_state->sent.append(std::move(*kept));
}

void InMemoryProductAnalyticsSdk::captureLog(const QString &message, ProductAnalyticsLogLevel level,
                                             const QVariantMap &attributes)
{
    const std::lock_guard lock(m_state->mutex);
    if (!m_state->isSetUp || m_state->optedOut || !m_state->settings)
        return;
    ProductAnalyticsLogRecord record;
    record.message = message;
    record.level = level;
    record.attributes = attributes;
    record.distinctId = m_state->distinctId;
    record.sessionId = m_state->sessionId;
    // This and the following fields get fixed values on every record, so the log filters see them
    // filled in. The client properties are not merged into logs, unlike events.
    record.flagKeys = {QStringLiteral("client-flag")};
    record.screenName = QStringLiteral("Settings");
    record.traceId = QStringLiteral("trace");
    record.spanId = QStringLiteral("span");
    record.traceFlags = 1;
    if (auto kept = runFilters(m_state->settings->logs.beforeSend, std::move(record), m_state->filtersOffCaller))
        m_state->sentLogs.append(std::move(*kept));
}

void InMemoryProductAnalyticsSdk::captureException(const ProductAnalyticsError &error, const QVariantMap &properties)
{
    // Starts from the caller's properties, so the exception keys inserted below replace any the
    // caller passed under the same names.
    QVariantMap all = properties;
    {
        const std::lock_guard lock(m_state->mutex);
        QVariantMap exception{{QStringLiteral("type"), error.type}, {QStringLiteral("value"), error.description}};
        // Without frames the key is left out rather than sent as an empty list; the debug images
        // are treated the same way.
        if (!m_state->frames.isEmpty())
            exception.insert(QStringLiteral("stacktrace"), QVariantMap{{QStringLiteral("frames"), m_state->frames}});
        all.insert(QStringLiteral("$exception_list"), QVariantList{exception});
        if (!m_state->debugImages.isEmpty())
            all.insert(QStringLiteral("$debug_images"), m_state->debugImages);
        if (m_state->sessionId)
            all.insert(QStringLiteral("$session_id"), *m_state->sessionId);
    }
    // Called after the block above has released the mutex, because capture locks it again. It also
    // applies the set-up and opt-out checks and the event filters.
    capture(QStringLiteral("$exception"), all);
}

void InMemoryProductAnalyticsSdk::setClientProperties(const QVariantMap &properties)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->clientProperties = properties;
}

void InMemoryProductAnalyticsSdk::setIdentifiers(std::optional<QString> distinctId, std::optional<QString> sessionId)
{
    const std::lock_guard lock(m_state->mutex);
    // Both identifiers are replaced on each call, so passing none clears one.
    m_state->distinctId = std::move(distinctId);
    m_state->sessionId = std::move(sessionId);
}

void InMemoryProductAnalyticsSdk::setExceptionStack(const QVariantList &frames, const QVariantList &debugImages)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->frames = frames;
    m_state->debugImages = debugImages;
}

QStringList InMemoryProductAnalyticsSdk::lifecycleCalls() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->lifecycleCalls;
}

std::optional<ProductAnalyticsSettings> InMemoryProductAnalyticsSdk::settings() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->settings;
}

bool InMemoryProductAnalyticsSdk::isCapturing() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->isSetUp && !m_state->optedOut;
}

QList<ProductAnalyticsEvent> InMemoryProductAnalyticsSdk::sentEvents() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->sent;
}

QList<ProductAnalyticsLogRecord> InMemoryProductAnalyticsSdk::sentLogs() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->sentLogs;
}

QList<ProductAnalyticsEvent> InMemoryProductAnalyticsSdk::capturedEvents() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->captured;
}

bool InMemoryProductAnalyticsSdk::filtersRanOffCallerThread() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->filtersOffCaller;
}

void InMemoryProductAnalyticsSdk::clearSent()
{
    const std::lock_guard lock(m_state->mutex);
    // Clears the recorded traffic and the lifecycle calls only; settings, opt-out, person
    // properties, reloads and the filter-thread flag carry over.
    m_state->captured.clear();
    m_state->sent.clear();
    m_state->sentLogs.clear();
    m_state->lifecycleCalls.clear();
}

int InMemoryProductAnalyticsSdk::reloadCount() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->reloadCount;
}

int InMemoryProductAnalyticsSdk::pendingReloadCount() const
{
    const std::lock_guard lock(m_state->mutex);
    return int(m_state->pendingReloads.size());
}

int InMemoryProductAnalyticsSdk::subscriberCount() const
{
    const std::lock_guard lock(m_state->mutex);
    return int(m_state->subscribers.size());
}

QVariantMap InMemoryProductAnalyticsSdk::personProperties() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->personProperties;
}

QStringList InMemoryProductAnalyticsSdk::personPropertyCalls() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->personPropertyCalls;
}

} // namespace Vorazar
