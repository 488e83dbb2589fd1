/*
 * Renders the settings as one line of text for printing, with the assignments in their own braces.
 */
#include "Features/EdgeSnap/EdgeSnapConfiguration.h"

#include <ostream>

namespace Vorazar {

QString toString(const EdgeSnapConfiguration &configuration)
{
    // The assignments text goes in last, so a percent sequence inside it is not taken for a
    // placeholder.
    return QStringLiteral("threshold=%1 cornerZoneFraction=%2 assignments=%3")
        .arg(configuration.threshold)
        .arg(configuration.cornerZoneFraction)
        .arg(toString(configuration.assignments));
}

void PrintTo(const EdgeSnapConfiguration &configuration, std::ostream *os)
{
    *os << toString(configuration).toStdString();
}

} // namespace Vorazar
