/*
 * Defines the Qt logging categories, lists the category names and stamps each Logger message with
 * its subsystem, category and time before handing it to the sink.
 */
#include "Shared/Logging.h"

namespace Vorazar {

// The name is joined from adjacent literals, so the identifier macro must expand to a string
// literal.
Q_LOGGING_CATEGORY(lcWindowing, VORAZAR_BUNDLE_IDENTIFIER ".Windowing")
Q_LOGGING_CATEGORY(lcPointer, VORAZAR_BUNDLE_IDENTIFIER ".Pointer")
Q_LOGGING_CATEGORY(lcAppSwitch, VORAZAR_BUNDLE_IDENTIFIER ".AppSwitch")
Q_LOGGING_CATEGORY(lcAnalytics, VORAZAR_BUNDLE_IDENTIFIER ".Analytics")
Q_LOGGING_CATEGORY(lcAnimationFailures, VORAZAR_BUNDLE_IDENTIFIER ".AnimationFailures")
Q_LOGGING_CATEGORY(lcIssueDemo, VORAZAR_BUNDLE_IDENTIFIER ".IssueDemo")
Q_LOGGING_CATEGORY(lcPlacementEnvironment, VORAZAR_BUNDLE_IDENTIFIER ".PlacementEnvironment")
Q_LOGGING_CATEGORY(lcPerformance, VORAZAR_BUNDLE_IDENTIFIER ".Performance")
Q_LOGGING_CATEGORY(lcPreferences, VORAZAR_BUNDLE_IDENTIFIER ".Preferences")

QStringList LogCategory::all()
{
    // Kept by hand: a new name in LogCategory must be added here too.
    return {QLatin1String(windowing),
            QLatin1String(pointer),
            QLatin1String(appSwitch),
            QLatin1String(analytics),
            QLatin1String(animationFailures),
            QLatin1String(issueDemo),
            QLatin1String(placementEnvironment),
            QLatin1String(performance),
            QLatin1String(preferences)};
}

// The sink is held as a pointer, which keeps a Logger assignable.
Logger::Logger(LogSink &sink, QString subsystem, QString category, Now now)
    : m_sink(&sink)
    , m_subsystem(std::move(subsystem))
    , m_category(std::move(category))
    , m_now(std::move(now))
{
}

bool Logger::log(LogLevel level, const QString &message) const
{
    // Calling an empty std::function would throw, so without a clock the record goes out undated.
    return m_sink->write(LogRecord{m_subsystem, m_category, level, message, m_now ? m_now() : QDateTime()});
}

} // namespace Vorazar
