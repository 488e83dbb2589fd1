/*
 * Renders one journal record as a single line of text: the event, then its fields in the map's key
 * order, with a local timestamp in front for the journal. Only field values pass through
 * sanitized(), so an event name or key that held a space would blur where one field ends and the
 * next begins.
 */
#include "Features/Diagnostics/Monitors/PlacementEnvironmentLine.h"

namespace Vorazar {

QString PlacementEnvironmentLine::description() const
{
    QString text = event;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        text += QLatin1Char(' ') + it.key() + QLatin1Char('=') + sanitized(it.value());
    return text;
}

QString PlacementEnvironmentLine::journalEntry(const QDateTime &at) const
{
    return timestamp(at) + QLatin1Char(' ') + description();
}

QString PlacementEnvironmentLine::timestamp(const QDateTime &at)
{
    // A format string is read in the C locale, so the digits never change with the user's.
    return at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString PlacementEnvironmentLine::sanitized(const QString &value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // The length test comes before the look-ahead, so a CR at the very end is read as ordinary
        // whitespace. "a\r\nb" becomes "a_b", while "a\n\rb" becomes "a__b".
        if (c == QLatin1Char('\r') && i + 1 < value.size() && value.at(i + 1) == QLatin1Char('\n')) {
            result += QLatin1Char('_');
            ++i;
        } else if (c.isSpace()) {
            result += QLatin1Char('_');
        } else {
            result += c;
        }
    }
    return result;
}

} // namespace Vorazar
