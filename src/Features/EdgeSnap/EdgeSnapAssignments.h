#pragma once

#include "Features/EdgeSnap/EdgeSnapZone.h"
#include "Features/EdgeSnap/EdgeSnapZoneAssignment.h"
#include "Shared/JsonCoding.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <expected>
#include <iosfwd>
#include <map>
#include <optional>

namespace Vorazar {

// The user's per-zone Edge Snap overrides. Only zones whose assignment differs from their default
// layout are held, so equal settings always compare and store equal.
//
// Stored form: one JSON object, zone raw value -> storage string, one member per override;
// standard() is the empty object.
class EdgeSnapAssignments {
public:
    EdgeSnapAssignments() = default;

    // No overrides: every zone uses its default layout.
    static EdgeSnapAssignments standard() { return {}; }

    // The zone's override, or layout(defaultAction(zone)) when it has none.
    EdgeSnapZoneAssignment assignment(EdgeSnapZone zone) const;
    // Assigning the zone's default layout removes its override.
    void setAssignment(EdgeSnapZone zone, const EdgeSnapZoneAssignment &assignment);

    std::optional<WindowAction> action(EdgeSnapZone zone, double position) const;

    bool isStandard() const { return m_overrides.empty(); }
    // The zone has no override.
    bool isDefault(EdgeSnapZone zone) const { return !m_overrides.contains(zone); }
    // Drops the zone's override: it uses its default layout again.
    void reset(EdgeSnapZone zone) { m_overrides.erase(zone); }

    // Every override as zone raw value -> storage string.
    QMap<QString, QString> rawOverrides() const;
    // Members whose name is no zone (case-sensitive) or whose value the zone does not accept are
    // ignored one by one; the others still apply.
    static EdgeSnapAssignments fromRawOverrides(const QMap<QString, QString> &rawOverrides);

    std::expected<QByteArray, JsonCodingError> encodeJson() const;
    // Fails only when the data is not a JSON object of string values.
    static std::expected<EdgeSnapAssignments, JsonCodingError> decodeJson(const QByteArray &data);

    bool operator==(const EdgeSnapAssignments &) const = default;

private:
    std::map<EdgeSnapZone, EdgeSnapZoneAssignment> m_overrides;
};

QString toString(const EdgeSnapAssignments &assignments);
void PrintTo(const EdgeSnapAssignments &assignments, std::ostream *os);

} // namespace Vorazar
