#pragma once

#include "Features/Diagnostics/AnimationLogSnapshot.h"

namespace Vorazar {

class AnimationLogLaunchSink;

// One bounded query of the animation event log: this application's records of the last 24 hours,
// or since the clearing mark when that is later, newest first, at most 100 events and 1,000
// entries examined. The system log is read; when it cannot be, this launch's copy of its records.
class AnimationLogReader {
public:
    static constexpr int maximumEvents = 100;
    static constexpr int maximumExaminedEntries = 1000;
    static constexpr qint64 windowSeconds = 24 * 60 * 60;

    using Now = std::function<QDateTime()>;

    // subsystem: the application's bundle identifier, as the writer names it (empty: this build's).
    explicit AnimationLogReader(AnimationLogLaunchSink &log, QString subsystem = {},
                                Now now = &QDateTime::currentDateTimeUtc);

    // Runs the query on the log's reader thread; the calling (main) thread awaits it. A stop of
    // the token ends the wait at once as cancelled, and the query stops at its next entry.
    QCoro::Task<AnimationLogLoadResult> load(std::optional<QDateTime> after, std::stop_token token) const;

    // The store's default load: a new reader for every query.
    static AnimationLogLoad loader(AnimationLogLaunchSink &log, QString subsystem = {},
                                   Now now = &QDateTime::currentDateTimeUtc);

    // The query itself, on the calling thread, at the time `now`.
    static AnimationLogLoadResult read(const LogSink &systemLog, const LogSink &launchCopy, const QString &subsystem,
                                       const QDateTime &now, const std::optional<QDateTime> &after,
                                       const std::stop_token &token);

private:
    static QCoro::Task<AnimationLogLoadResult> run(AnimationLogLaunchSink *log, QString subsystem, QDateTime now,
                                                   std::optional<QDateTime> after, std::stop_token token);

    AnimationLogLaunchSink *m_log;
    QString m_subsystem;
    Now m_now;
};

} // namespace Vorazar
