/*
 * Keeps the latest timings in a short list ordered by last change, and folds observed preparation
 * times into an average.
 */
#include "Features/Animations/Proxy/WindowProxyRunHistory.h"

#include "Features/Animations/WindowProxyTimingPolicies.h"

namespace Vorazar {

std::optional<WindowProxyAnimationTimings> WindowProxyRunHistory::timings(const QUuid &transition) const
{
    for (auto it = m_recentTimings.crbegin(); it != m_recentTimings.crend(); ++it) {
        if (it->first == transition)
            return it->second;
    }
    return std::nullopt;
}

void WindowProxyRunHistory::recordTimings(const QUuid &transition,
                                          const std::function<void(WindowProxyAnimationTimings &)> &change)
{
    WindowProxyAnimationTimings record = timings(transition).value_or(WindowProxyAnimationTimings{});
    change(record);
    // Copied because the caller's reference could point into the list that removeIf is about to
    // change.
    const QUuid id = transition;
    m_recentTimings.removeIf([&id](const auto &entry) { return entry.first == id; });
    m_recentTimings.append({id, record});
    // With eight records, a ninth transition drops the oldest; updating a listed one drops none.
    while (m_recentTimings.size() > maximumTimingRecords)
        m_recentTimings.removeFirst();
}

void WindowProxyRunHistory::recordPreparation(double observed)
{
    m_recentPreparationDuration =
        WindowProxyPreparationBudget::updatedObservedDuration(m_recentPreparationDuration, observed);
}

} // namespace Vorazar
