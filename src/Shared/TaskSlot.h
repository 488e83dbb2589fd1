#pragma once

#include <stop_token>
#include <utility>

namespace Vorazar {

// The one running task of some kind an object has: a new one stops the one before, stop() stops
// it, and the slot stops it when it goes. The slot holds the task's stop source; the task gets the
// token and ends at its next check of it. A stop runs the token's callbacks at once, inside the
// call, after the slot has let go of the task: a task resumed there sees the slot empty (or
// already holding its successor's place), never itself. Main thread only. For many tasks at once
// see TaskScope.
//
//   TaskSlot m_refresh;
//   refreshLater(m_refresh.replace());                  // the refresh before stops here
//   ...in the task, once it has ended by itself:
//   if (m_refresh.holds(stop)) m_refresh.clear();
class TaskSlot {
public:
    TaskSlot() = default;
    ~TaskSlot() { stop(); }
    TaskSlot(const TaskSlot &) = delete;
    TaskSlot &operator=(const TaskSlot &) = delete;

    // Stops the task the slot holds, if any, and holds a new one: the token to give it.
    [[nodiscard]] std::stop_token replace()
    {
        stop();
        m_source = std::stop_source();
        return m_source.get_token();
    }

    // Stops the task, if any; the slot is empty.
    void stop()
    {
        if (!hasTask())
            return;
        std::stop_source source = std::exchange(m_source, std::stop_source(std::nostopstate));
        source.request_stop();
    }

    // Stops the task, if any, and keeps holding its stopped place: hasTask() stays true until
    // replace() or clear(), so whoever starts a task only into an empty slot starts none.
    void stopAndKeep() { m_source.request_stop(); }

    // Lets go of the task without stopping it (it has ended by itself).
    void clear() { m_source = std::stop_source(std::nostopstate); }

    bool hasTask() const { return m_source.stop_possible(); }
    // True when the slot still holds the task that was given `token`.
    bool holds(const std::stop_token &token) const { return hasTask() && m_source.get_token() == token; }

private:
    std::stop_source m_source{std::nostopstate}; // no state: the slot is empty
};

} // namespace Vorazar
