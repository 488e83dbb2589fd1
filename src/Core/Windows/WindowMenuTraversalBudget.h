#pragma once

#include <algorithm>
#include <functional>
#include <optional>

namespace Vorazar {

// The time and size a search through an application's menus may take: a deadline on an uptime
// clock, a count of elements still allowed, and whether a walk was cut short. Made for one
// search; once incomplete it stays incomplete.
class WindowMenuTraversalBudget {
public:
    // Seconds of uptime.
    using Clock = std::function<double()>;

    // No single accessibility call waits longer than this for the application.
    static constexpr double maximumCallTimeout = 0.25;
    // Levels below the searched menu-bar item (its menu is level 1).
    static constexpr int maximumDepth = 6;

    WindowMenuTraversalBudget(double seconds, int elements, Clock now)
        : m_now(std::move(now))
        , m_deadline(m_now() + seconds)
        , m_remainingElements(elements)
    {
    }

    bool hasTimeRemaining() const { return m_now() < m_deadline; }
    double deadline() const { return m_deadline; }
    int remainingElements() const { return m_remainingElements; }
    bool isIncomplete() const { return m_isIncomplete; }

    // Runs one accessibility call, given the timeout it may wait (the time left, at most
    // maximumCallTimeout), and returns its answer; nothing without calling it when no time is
    // left, and nothing when the time ran out while it ran.
    template <typename Body>
    auto perform(Body &&body) -> decltype(body(0.0f))
    {
        const double remaining = m_deadline - m_now();
        if (!(remaining > 0))
            return {};
        auto result = body(float(std::min(remaining, maximumCallTimeout)));
        if (!hasTimeRemaining())
            return {};
        return result;
    }

    // The value of a finished walk: nothing when the walk was cut short or the time is up.
    template <typename T>
    std::optional<T> completedResult(T value) const
    {
        if (m_isIncomplete || !hasTimeRemaining())
            return std::nullopt;
        return value;
    }

    // Whether one more element at this depth may be visited (and counts it). Too deep or too
    // many elements marks the walk incomplete.
    bool visit(int depth)
    {
        if (m_isIncomplete || !hasTimeRemaining())
            return false;
        if (depth > maximumDepth || m_remainingElements <= 0) {
            m_isIncomplete = true;
            return false;
        }
        --m_remainingElements;
        return true;
    }

    void invalidate() { m_isIncomplete = true; }

private:
    Clock m_now;
    double m_deadline = 0;
    int m_remainingElements = 0;
    bool m_isIncomplete = false;
};

} // namespace Vorazar
