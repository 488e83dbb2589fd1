/*
 * Turns the outcome of a deadline race into its enumerator's name.
 */
#include "Shared/Deadline.h"

namespace Vorazar {

QString toString(DeadlineEnd end)
{
    switch (end) {
    case DeadlineEnd::value:
        return QStringLiteral("value");
    case DeadlineEnd::error:
        return QStringLiteral("error");
    case DeadlineEnd::timedOut:
        return QStringLiteral("timedOut");
    case DeadlineEnd::cancelled:
        return QStringLiteral("cancelled");
    }
    // Reached only by a value outside the enumerators; gives a null string.
    return QString();
}

} // namespace Vorazar
