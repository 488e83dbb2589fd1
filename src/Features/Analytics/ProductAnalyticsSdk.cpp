/*
 * Gives log levels their lower-case names; the switch has no default label, so compilers that
 * check enum switches can report an unhandled level.
 */
#include "Features/Analytics/ProductAnalyticsSdk.h"

namespace Vorazar {

QString toString(ProductAnalyticsLogLevel level)
{
    switch (level) {
    case ProductAnalyticsLogLevel::trace:
        return QStringLiteral("trace");
    case ProductAnalyticsLogLevel::debug:
        return QStringLiteral("debug");
    case ProductAnalyticsLogLevel::info:
        return QStringLiteral("info");
    case ProductAnalyticsLogLevel::warn:
        return QStringLiteral("warn");
    case ProductAnalyticsLogLevel::error:
        return QStringLiteral("error");
    case ProductAnalyticsLogLevel::fatal:
        // Leaves the switch so that the final return serves this case and any value outside the
        // enum.
        break;
    }
    return QStringLiteral("fatal");
}

} // namespace Vorazar
