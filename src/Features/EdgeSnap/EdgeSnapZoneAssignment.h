#pragma once

#include "Features/EdgeSnap/EdgeSnapSplit.h"
#include "Features/EdgeSnap/EdgeSnapZone.h"
#include "Features/Layouts/WindowAction.h"

#include <QString>

#include <iosfwd>
#include <optional>

namespace Vorazar {

// What one Edge Snap zone does: a fixed layout, a split whose segment under the pointer wins, or
// nothing (resolution falls through to the next candidate zone).
class EdgeSnapZoneAssignment {
public:
    enum class Kind {
        layout,
        split,
        off,
    };

    static EdgeSnapZoneAssignment layout(WindowAction action);
    static EdgeSnapZoneAssignment split(EdgeSnapSplit split);
    static EdgeSnapZoneAssignment off();

    // Parses one stored string for one zone: "off", "split:<split>" for a split the zone offers,
    // or the raw value of a fixed layout. None for anything else, so the zone keeps its default.
    static std::optional<EdgeSnapZoneAssignment> fromStorageValue(QStringView storageValue, EdgeSnapZone zone);

    Kind kind() const { return m_kind; }
    // The payload of a layout or split assignment; none for the other kinds.
    std::optional<WindowAction> layoutAction() const;
    std::optional<EdgeSnapSplit> splitValue() const;

    QString title() const;
    QString storageValue() const;

    // The layout applied at `position` (0...1 along the zone's edge), none when off or when the
    // split has no segments on this zone.
    std::optional<WindowAction> action(EdgeSnapZone zone, double position) const;

    bool operator==(const EdgeSnapZoneAssignment &other) const;

private:
    EdgeSnapZoneAssignment(Kind kind, WindowAction action, EdgeSnapSplit split)
        : m_kind(kind)
        , m_action(action)
        , m_split(split)
    {
    }

    Kind m_kind;
    WindowAction m_action; // meaningful for layout only
    EdgeSnapSplit m_split; // meaningful for split only
};

QString toString(const EdgeSnapZoneAssignment &assignment); // the storage value
void PrintTo(const EdgeSnapZoneAssignment &assignment, std::ostream *os);

} // namespace Vorazar
