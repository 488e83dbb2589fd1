#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

namespace Vorazar {

// How soon our overlays may be raised again over a foreign window. The first raise after a quiet
// spell goes at once; raises that follow each other closely wait twice as long each time, up to
// a bound, so a client that keeps itself on top as we do meets a slowing answer, never a raise
// war. Times are monotonic nanoseconds. Pure; main thread only.
class X11RestackLimit {
public:
    static constexpr std::int64_t firstWait = 50'000'000; // 50 ms after a raise that came soon
    static constexpr std::int64_t longestWait = 2'000'000'000;
    static constexpr std::int64_t quiet = 1'000'000'000; // no raise for this long: start over

    // Nanoseconds to wait before the raise asked for at `now`.
    std::int64_t delay(std::int64_t now) const
    {
        if (!m_last || now - *m_last >= quiet + m_wait)
            return 0;
        return std::max<std::int64_t>(0, *m_last + nextWait() - now);
    }
    // Records a raise made at `now`.
    void raised(std::int64_t now)
    {
        m_wait = (!m_last || now - *m_last >= quiet + m_wait) ? 0 : nextWait();
        m_last = now;
    }

private:
    std::int64_t nextWait() const { return m_wait == 0 ? firstWait : std::min(longestWait, m_wait * 2); }

    std::optional<std::int64_t> m_last;
    std::int64_t m_wait = 0;
};

} // namespace Vorazar
