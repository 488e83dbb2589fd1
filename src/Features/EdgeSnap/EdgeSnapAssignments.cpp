/*
 * Looks up, edits and stores the per-zone overrides in m_overrides, a sparse map where a missing
 * zone stands for its default layout. Lookups go through assignment(), so action() treats a
 * default and an override alike. Storage passes through one text map: encodeJson() writes what
 * rawOverrides() returns, and decodeJson() hands its members to fromRawOverrides(), which adds
 * them back through setAssignment().
 */
#include "Features/EdgeSnap/EdgeSnapAssignments.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <ostream>

namespace Vorazar {

EdgeSnapZoneAssignment EdgeSnapAssignments::assignment(EdgeSnapZone zone) const
{
    const auto it = m_overrides.find(zone);
    if (it == m_overrides.end())
        return EdgeSnapZoneAssignment::layout(defaultAction(zone));
    return it->second;
}

void EdgeSnapAssignments::setAssignment(EdgeSnapZone zone, const EdgeSnapZoneAssignment &assignment)
{
    // A value equal to the default is erased rather than stored. operator== and isStandard() look
    // at the map itself, so a stored default would make equal settings differ.
    if (assignment == EdgeSnapZoneAssignment::layout(defaultAction(zone)))
        m_overrides.erase(zone);
    else
        m_overrides.insert_or_assign(zone, assignment);
}

std::optional<WindowAction> EdgeSnapAssignments::action(EdgeSnapZone zone, double position) const
{
    return assignment(zone).action(zone, position);
}

QMap<QString, QString> EdgeSnapAssignments::rawOverrides() const
{
    QMap<QString, QString> raw;
    for (const auto &[zone, assignment] : m_overrides)
        raw.insert(rawValue(zone), assignment.storageValue());
    return raw;
}

EdgeSnapAssignments EdgeSnapAssignments::fromRawOverrides(const QMap<QString, QString> &rawOverrides)
{
    EdgeSnapAssignments assignments;
    for (auto it = rawOverrides.cbegin(); it != rawOverrides.cend(); ++it) {
        const auto zone = edgeSnapZoneFromRawValue(it.key());
        if (!zone)
            continue;
        const auto assignment = EdgeSnapZoneAssignment::fromStorageValue(it.value(), *zone);
        if (!assignment)
            continue;
        // Going through setAssignment() drops a stored value that merely repeats the default, so
        // loaded settings keep the sparse form.
        assignments.setAssignment(*zone, *assignment);
    }
    return assignments;
}

std::expected<QByteArray, JsonCodingError> EdgeSnapAssignments::encodeJson() const
{
    QJsonObject object;
    const QMap<QString, QString> raw = rawOverrides();
    for (auto it = raw.cbegin(); it != raw.cend(); ++it)
        object.insert(it.key(), it.value());
    return JsonCoding::compact(object);
}

std::expected<EdgeSnapAssignments, JsonCodingError> EdgeSnapAssignments::decodeJson(const QByteArray &data)
{
    auto object = JsonCoding::parseObject(data);
    if (!object)
        return std::unexpected(object.error());
    QMap<QString, QString> raw;
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        // One member that is not a string fails the whole decode, while an unknown zone or value
        // is only skipped later, in fromRawOverrides().
        if (!it.value().isString())
            return std::unexpected(JsonCodingError::wrongType);
        raw.insert(it.key(), it.value().toString());
    }
    return fromRawOverrides(raw);
}

QString toString(const EdgeSnapAssignments &assignments)
{
    QStringList members;
    const QMap<QString, QString> raw = assignments.rawOverrides();
    // QMap iterates in key order, so the text is the same for equal overrides.
    for (auto it = raw.cbegin(); it != raw.cend(); ++it)
        members << QStringLiteral("%1=%2").arg(it.key(), it.value());
    return QStringLiteral("{%1}").arg(members.join(QLatin1Char(',')));
}

void PrintTo(const EdgeSnapAssignments &assignments, std::ostream *os) { *os << toString(assignments).toStdString(); }

} // namespace Vorazar
