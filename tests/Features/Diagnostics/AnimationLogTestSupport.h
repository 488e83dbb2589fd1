#pragma once

#include "Features/Diagnostics/AnimationLogEvent.h"
#include "Features/Diagnostics/AnimationLogSnapshot.h"
#include "Shared/LogSink.h"
#include "Shared/Logging.h"
#include "Shared/VirtualScheduler.h"

#include <QUuid>

namespace Vorazar::Testing {

// A failure record the reader accepts.
inline QString failureMessage(const QString &reason = QStringLiteral("screenshot_timeout"))
{
    return QStringLiteral(R"({"event":"proxy_failure","reason":"%1","schema_version":"1"})").arg(reason);
}

// A finished transition; a reason makes it an animation failure of the sampled path.
inline QString finishedMessage(const QString &placement = QStringLiteral("placed"), const QString &reason = {},
                               const QString &submissionMs = {})
{
    QString members = QStringLiteral(R"("animation":"%1","event":"transition_finished","placement":"%2",)")
                          .arg(reason.isEmpty() ? QStringLiteral("compositor") : QStringLiteral("sampled"), placement);
    if (!reason.isEmpty())
        members += QStringLiteral(R"("reason":"%1",)").arg(reason);
    if (!submissionMs.isEmpty())
        members += QStringLiteral(R"("submission_ms":"%1",)").arg(submissionMs);
    return QStringLiteral(R"({%1"schema_version":"1","transition_id":"%2"})")
        .arg(members, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

inline AnimationLogEvent logEvent(const QDateTime &timestamp, const QString &message)
{
    return *AnimationLogEvent::parse(timestamp, message);
}

inline LogRecord animationRecord(const QDateTime &timestamp, const QString &message,
                                 const QString &subsystem = AppIdentity::bundleIdentifierString())
{
    return LogRecord{subsystem, QString::fromLatin1(LogCategory::animationFailures), LogLevel::defaultLevel, message,
                     timestamp};
}

// A log whose answers the test sets; each query takes `latency` seconds of virtual time and ends
// as cancelled when its token stops.
class ScriptedAnimationLog {
public:
    explicit ScriptedAnimationLog(VirtualScheduler &scheduler)
        : m_scheduler(scheduler)
    {
    }

    AnimationLogLoadResult answer = AnimationLogSnapshot{};
    double latency = 1.0;
    QList<std::optional<QDateTime>> queries; // the mark of every query, in order

    AnimationLogLoad load()
    {
        return [this](std::optional<QDateTime> after, std::stop_token token) { return run(after, token); };
    }

private:
    QCoro::Task<AnimationLogLoadResult> run(std::optional<QDateTime> after, std::stop_token token)
    {
        queries.append(after);
        const AnimationLogLoadResult result = answer;
        auto sleeping = m_scheduler.sleep(latency, token);
        if (co_await sleeping == SleepResult::cancelled)
            co_return std::unexpected(AnimationLogReadError::cancelled);
        co_return result;
    }

    VirtualScheduler &m_scheduler;
};

} // namespace Vorazar::Testing
