#pragma once

#include "Shared/AppIdentity.h"
#include "Shared/LogSink.h"

#include <QLoggingCategory>
#include <QStringList>

#include <functional>

namespace Vorazar {

// One category per service, named "<bundle identifier>.<Category>".
Q_DECLARE_LOGGING_CATEGORY(lcWindowing) // "app.vorazar.Vorazar.Windowing"
Q_DECLARE_LOGGING_CATEGORY(lcPointer) // "app.vorazar.Vorazar.Pointer"
Q_DECLARE_LOGGING_CATEGORY(lcAppSwitch) // "app.vorazar.Vorazar.AppSwitch"
Q_DECLARE_LOGGING_CATEGORY(lcAnalytics) // "app.vorazar.Vorazar.Analytics"
Q_DECLARE_LOGGING_CATEGORY(lcAnimationFailures) // "app.vorazar.Vorazar.AnimationFailures"
Q_DECLARE_LOGGING_CATEGORY(lcIssueDemo) // "app.vorazar.Vorazar.IssueDemo"
Q_DECLARE_LOGGING_CATEGORY(lcPlacementEnvironment) // "app.vorazar.Vorazar.PlacementEnvironment"
Q_DECLARE_LOGGING_CATEGORY(lcPerformance) // "app.vorazar.Vorazar.Performance"
Q_DECLARE_LOGGING_CATEGORY(lcPreferences) // "app.vorazar.Vorazar.Preferences"

// The category names as the system log records them (without the subsystem).
namespace LogCategory {
inline constexpr char windowing[] = "Windowing";
inline constexpr char pointer[] = "Pointer";
inline constexpr char appSwitch[] = "AppSwitch";
inline constexpr char analytics[] = "Analytics";
inline constexpr char animationFailures[] = "AnimationFailures";
inline constexpr char issueDemo[] = "IssueDemo";
inline constexpr char placementEnvironment[] = "PlacementEnvironment";
inline constexpr char performance[] = "Performance";
inline constexpr char preferences[] = "Preferences";

QStringList all();
} // namespace LogCategory

// Writes records of one subsystem and category to a sink, dated by the given clock. Cheap to
// copy; the sink must outlive it. Safe from any thread when the clock is.
class Logger {
public:
    using Now = std::function<QDateTime()>;

    Logger(LogSink &sink, QString subsystem, QString category, Now now);

    bool log(LogLevel level, const QString &message) const;
    bool debug(const QString &message) const { return log(LogLevel::debug, message); }
    bool info(const QString &message) const { return log(LogLevel::info, message); }
    bool notice(const QString &message) const { return log(LogLevel::defaultLevel, message); }
    bool error(const QString &message) const { return log(LogLevel::error, message); }
    bool fault(const QString &message) const { return log(LogLevel::fault, message); }

    const QString &subsystem() const { return m_subsystem; }
    const QString &category() const { return m_category; }

private:
    LogSink *m_sink;
    QString m_subsystem;
    QString m_category;
    Now m_now;
};

} // namespace Vorazar
