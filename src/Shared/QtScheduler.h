#pragma once

#include "Shared/Scheduler.h"

#include <QObject>

#include <unordered_map>

namespace Vorazar {

// The real scheduler: precise Qt timers on the thread's event loop, clocks from clock_gettime.
// Each timer keeps its due time on the monotonic clock and is re-armed when Qt wakes it early,
// so long delays (beyond Qt's int milliseconds) and sub-millisecond remainders come out right.
class QtScheduler final
    : public QObject
    , public Scheduler {
    Q_OBJECT

public:
    explicit QtScheduler(QObject *parent = nullptr);
    ~QtScheduler() override;

    double uptime() const override;
    double continuousTime() const override;
    std::int64_t continuousNanoseconds() const override;
    double mediaTime() const override;

    void cancel(TimerId id) override;
    // Drops every pending timer; suspended sleeps on them are not resumed.
    void cancelAll();
    std::size_t pendingCount() const { return m_entries.size(); }

protected:
    void schedule(TimerId id, std::int64_t delayNanoseconds, std::function<void()> work) override;
    void timerEvent(QTimerEvent *event) override;

private:
    struct Entry {
        std::int64_t dueNanoseconds = 0;
        int qtTimer = 0;
        std::function<void()> work;
    };

    void arm(std::uint64_t id, Entry &entry);

    std::unordered_map<std::uint64_t, Entry> m_entries;
    std::unordered_map<int, std::uint64_t> m_idByQtTimer;
};

} // namespace Vorazar
