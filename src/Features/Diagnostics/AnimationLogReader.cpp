/*
 * Runs one bounded query of the log away from the calling thread and hands the result back to a
 * coroutine. load() copies its inputs into run(), which queues read() on the log's reader thread;
 * the finished result is posted to the application object's thread, where it resolves the
 * completion that run() awaits. read() chooses the source, walks the entries and parses them. The
 * stop token is checked before queuing, during the wait, at the start of the read and at each
 * entry.
 */
#include "Features/Diagnostics/AnimationLogReader.h"

#include "Features/Diagnostics/AnimationLogLaunchSink.h"
#include "Shared/AppIdentity.h"
#include "Shared/Completion.h"
#include "Shared/Logging.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace Vorazar {

QString toString(AnimationLogReadError error)
{
    switch (error) {
    case AnimationLogReadError::cancelled:
        return QStringLiteral("cancelled");
    case AnimationLogReadError::unsupported:
        return QStringLiteral("unsupported");
    case AnimationLogReadError::unreadable:
        return QStringLiteral("unreadable");
    }
    return {};
}

AnimationLogReadError animationLogReadError(LogReadError error)
{
    switch (error) {
    case LogReadError::unsupported:
        return AnimationLogReadError::unsupported;
    case LogReadError::unreadable:
        break;
    }
    // unreadable leaves the switch and lands here, as would any value outside the enum.
    return AnimationLogReadError::unreadable;
}

AnimationLogReader::AnimationLogReader(AnimationLogLaunchSink &log, QString subsystem, Now now)
    : m_log(&log)
    , m_subsystem(subsystem.isEmpty() ? AppIdentity::bundleIdentifierString() : std::move(subsystem))
    , m_now(now ? std::move(now) : Now(&QDateTime::currentDateTimeUtc))
{
}

QCoro::Task<AnimationLogLoadResult> AnimationLogReader::load(std::optional<QDateTime> after,
                                                             std::stop_token token) const
{
    // Everything the query needs is copied now: the reader may be gone before it ends.
    return run(m_log, m_subsystem, m_now(), std::move(after), std::move(token));
}

AnimationLogLoad AnimationLogReader::loader(AnimationLogLaunchSink &log, QString subsystem, Now now)
{
    // The log is captured by reference and must outlive the returned function. The temporary
    // reader dies as soon as load() returns, which works because the task holds its own copies.
    return [&log, subsystem = std::move(subsystem), now = std::move(now)](std::optional<QDateTime> after,
                                                                          std::stop_token token) {
        return AnimationLogReader(log, subsystem, now).load(std::move(after), std::move(token));
    };
}

// Static, with its parameters by value, so the coroutine frame owns all it needs across the
// suspension except the log itself, which must stay alive.
QCoro::Task<AnimationLogLoadResult> AnimationLogReader::run(AnimationLogLaunchSink *log, QString subsystem,
                                                            QDateTime now, std::optional<QDateTime> after,
                                                            std::stop_token token)
{
    if (token.stop_requested())
        co_return std::unexpected(AnimationLogReadError::cancelled);
    Completion<AnimationLogLoadResult> done;
    // Turns null if the application object is destroyed while the read runs; the result is then
    // dropped instead of posted.
    QPointer<QCoreApplication> application(QCoreApplication::instance());
    log->runRead([log, subsystem, now, after, token, done, application]() mutable {
        AnimationLogLoadResult result = read(log->systemLog(), log->launchCopy(), subsystem, now, after, token);
        // The completion belongs to the main thread: it is resolved there.
        if (application)
            QMetaObject::invokeMethod(
                application.data(), [done, result = std::move(result)]() mutable { done.resolve(std::move(result)); },
                Qt::QueuedConnection);
    });
    auto waiting = done.wait(token);
    std::optional<AnimationLogLoadResult> result = co_await waiting;
    // No value means the wait ended before a result came. The queued job may still be running
    // then, on its own copies, until it next looks at the token.
    if (!result)
        co_return std::unexpected(AnimationLogReadError::cancelled);
    co_return std::move(*result);
}

AnimationLogLoadResult AnimationLogReader::read(const LogSink &systemLog, const LogSink &launchCopy,
                                                const QString &subsystem, const QDateTime &now,
                                                const std::optional<QDateTime> &after, const std::stop_token &token)
{
    if (token.stop_requested())
        return std::unexpected(AnimationLogReadError::cancelled);
    // With now at noon on the 10th the bound is noon on the 9th. A mark at 09:00 on the 10th moves
    // it there, and a mark from the 7th changes nothing.
    QDateTime bound = now.addSecs(-windowSeconds);
    if (after && after->isValid() && *after > bound)
        bound = *after;
    // Newest first from now back to the bound: the log stops at the entry limit itself.
    const LogReadQuery query{subsystem,
                             QString::fromLatin1(LogCategory::animationFailures),
                             bound,
                             now,
                             LogReadOrder::newestFirst,
                             maximumExaminedEntries};

    AnimationLogSnapshot snapshot;
    // Only an error leads to the launch copy; a system log that reads back empty is a valid
    // answer. If both fail, the launch copy's error is the one reported.
    auto records = systemLog.readBack(query);
    if (!records) {
        records = launchCopy.readBack(query);
        if (!records)
            return std::unexpected(animationLogReadError(records.error()));
        snapshot.currentLaunchOnly = true;
    }

    int examined = 0;
    for (auto it = records->cbegin(); it != records->cend(); ++it) {
        if (token.stop_requested())
            return std::unexpected(AnimationLogReadError::cancelled);
        if (it->timestamp > now)
            continue; // written after the query began
        // Stopping here relies on newest-first order. The bound itself is excluded, so an entry
        // stamped exactly at the clearing mark stays cleared.
        if (it->timestamp <= bound)
            break;
        if (auto event = AnimationLogEvent::parse(it->timestamp, it->message))
            snapshot.events.append(std::move(*event));
        // Entries that do not parse count too, so 1,000 foreign messages end the query with no
        // events. Those later than now were skipped uncounted.
        ++examined;
        if (snapshot.events.size() >= maximumEvents || examined >= maximumExaminedEntries)
            break;
    }
    // The stable sort keeps entries with equal timestamps in the order they were read.
    std::stable_sort(snapshot.events.begin(), snapshot.events.end(),
                     [](const AnimationLogEvent &a, const AnimationLogEvent &b) { return a.timestamp > b.timestamp; });
    // Also true when the log ends exactly at a limit: 100 events set it even if nothing older
    // exists.
    snapshot.reachedLimit = snapshot.events.size() >= maximumEvents || examined >= maximumExaminedEntries;
    return snapshot;
}

} // namespace Vorazar
