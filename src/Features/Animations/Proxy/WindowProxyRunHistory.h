#pragma once

#include "Features/Animations/WindowProxyAnimationTimings.h"

#include <QList>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

namespace Vorazar {

namespace Testing {
class WindowProxyAnimationControllerProbe;
}

// What the proxy controller's runs leave for later runs and readers: the timings of the newest
// transitions and the learned preparation time, the input of the next run's budget.
class WindowProxyRunHistory final {
    friend class Testing::WindowProxyAnimationControllerProbe;

public:
    static constexpr int maximumTimingRecords = 8;

    // The newest timings of the transition; nothing when it is not among the 8 newest.
    std::optional<WindowProxyAnimationTimings> timings(const QUuid &transition) const;
    // Changes the transition's timings (empty ones when it has none) and makes them the newest;
    // the oldest beyond 8 are dropped.
    void recordTimings(const QUuid &transition, const std::function<void(WindowProxyAnimationTimings &)> &change);

    // The exponential average of recent preparation times; none before the first usable one.
    std::optional<double> recentPreparationDuration() const { return m_recentPreparationDuration; }
    void recordPreparation(double observed);

private:
    std::optional<double> m_recentPreparationDuration;
    // Newest last.
    QList<std::pair<QUuid, WindowProxyAnimationTimings>> m_recentTimings;
};

} // namespace Vorazar
