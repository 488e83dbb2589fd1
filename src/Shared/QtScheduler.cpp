#include "Shared/QtScheduler.h"

#include <QTimerEvent>

#include <algorithm>

namespace Vorazar {

namespace {

// Qt takes whole milliseconds in an int; longer waits are made of several arms.
constexpr std::int64_t maximumArmMilliseconds = 24 * 60 * 60 * 1000;

} // namespace

QtScheduler::QtScheduler(QObject *parent)
    : QObject(parent)
{
}

// The application's scheduler outlives its services: at exit, coroutines still sleeping belong to
// services already gone and are left as they are rather than resumed into freed objects.
QtScheduler::~QtScheduler() = default;

double QtScheduler::uptime() const { return double(SystemClock::monotonicNanoseconds()) / 1e9; }

double QtScheduler::continuousTime() const { return double(SystemClock::bootNanoseconds()) / 1e9; }

std::int64_t QtScheduler::continuousNanoseconds() const { return SystemClock::bootNanoseconds(); }

double QtScheduler::mediaTime() const { return uptime(); }

void QtScheduler::schedule(TimerId id, std::int64_t delayNanoseconds, std::function<void()> work)
{
    auto [it, inserted] =
        m_entries.emplace(id.value, Entry{SystemClock::monotonicNanoseconds() + delayNanoseconds, 0, std::move(work)});
    if (inserted)
        arm(id.value, it->second);
}

void QtScheduler::arm(std::uint64_t id, Entry &entry)
{
    const std::int64_t remaining =
        std::max<std::int64_t>(0, entry.dueNanoseconds - SystemClock::monotonicNanoseconds());
    // Rounded up: a timer must never end a wait early.
    const std::int64_t milliseconds = std::min(maximumArmMilliseconds, (remaining + 999'999) / 1'000'000);
    entry.qtTimer = startTimer(int(milliseconds), Qt::PreciseTimer);
    if (entry.qtTimer != 0)
        m_idByQtTimer.emplace(entry.qtTimer, id);
    else
        qWarning("QtScheduler: no timer available (no event loop on this thread?); work will not run");
}

void QtScheduler::cancel(TimerId id)
{
    const auto it = m_entries.find(id.value);
    if (it == m_entries.end())
        return;
    if (it->second.qtTimer != 0) {
        killTimer(it->second.qtTimer);
        m_idByQtTimer.erase(it->second.qtTimer);
    }
    m_entries.erase(it);
}

void QtScheduler::cancelAll()
{
    for (const auto &[qtTimer, id] : m_idByQtTimer)
        killTimer(qtTimer);
    m_idByQtTimer.clear();
    m_entries.clear();
}

void QtScheduler::timerEvent(QTimerEvent *event)
{
    const auto byTimer = m_idByQtTimer.find(event->timerId());
    if (byTimer == m_idByQtTimer.end())
        return QObject::timerEvent(event);
    const std::uint64_t id = byTimer->second;
    killTimer(event->timerId()); // Qt timers repeat; ours are one-shot
    m_idByQtTimer.erase(byTimer);

    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    if (it->second.dueNanoseconds > SystemClock::monotonicNanoseconds()) {
        arm(id, it->second);
        return;
    }
    // Taken out first: the work may schedule or cancel other timers.
    auto work = std::move(it->second.work);
    m_entries.erase(it);
    work();
}

} // namespace Vorazar
