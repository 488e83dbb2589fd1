#include "Features/Analytics/InMemoryProductAnalyticsSdk.h"

#include <QList>

#include <map>
#include <mutex>

namespace Vorazar {

struct InMemoryProductAnalyticsSdk::State {
    mutable std::mutex mutex;
    std::optional<QList<ProductAnalyticsFlagResult>> results;
    QList<ReloadCompletion> pendingReloads;
    int reloadCount = 0;
    std::map<std::uint64_t, std::shared_ptr<const FlagLoadHandler>> subscribers;
    std::uint64_t lastSubscriber = 0;
    std::optional<ProductAnalyticsFlagLoadEvent> latestLoad;
    QVariantMap personProperties;
    QStringList personPropertyCalls;
};

InMemoryProductAnalyticsSdk::InMemoryProductAnalyticsSdk() : m_state(std::make_shared<State>()) {}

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
        const std::lock_guard lock(m_state->mutex);
        id = ++m_state->lastSubscriber;
        m_state->subscribers.emplace(id, shared);
        latest = m_state->latestLoad;
    }
    if (latest && *shared)
        (*shared)(*latest);
    std::weak_ptr<State> weak = m_state;
    return Subscription([weak, id] {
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
        completion = m_state->pendingReloads.takeFirst();
    }
    if (completion)
        completion();
    return true;
}

void InMemoryProductAnalyticsSdk::deliverLoad(ProductAnalyticsFlagLoadEvent event)
{
    QList<std::shared_ptr<const FlagLoadHandler>> handlers;
    {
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
