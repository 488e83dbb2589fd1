/*
 * Holds the value logic behind the journal's display and panel fields, and decides whether a
 * window that landed short of its target did so because of the hidden panel. make() measures the
 * gap at each edge and returns nothing for a good landing; matchesDockReservation() then compares
 * those gaps with the panel's edge. Both use the same kind of tolerance, in the units of the
 * rectangles.
 */
#include "Features/Diagnostics/Monitors/PlacementEnvironmentValues.h"

#include "Features/Diagnostics/IssueDemoEvent.h"
#include "Shared/Format.h"

#include <QStringList>

#include <cmath>

namespace Vorazar {

QString toString(DockEdge edge)
{
    switch (edge) {
    case DockEdge::left:
        return QStringLiteral("left");
    case DockEdge::bottom:
        return QStringLiteral("bottom");
    case DockEdge::right:
        return QStringLiteral("right");
    }
    // Reached only by a value outside the enumerators; it agrees with the default edge used
    // elsewhere.
    return QStringLiteral("bottom");
}

DockEdge dockEdgeFromOrientation(const std::optional<QString> &orientation)
{
    // An empty optional equals no string, so a missing orientation falls through both tests to
    // bottom. The match is case-sensitive.
    if (orientation == QStringLiteral("left"))
        return DockEdge::left;
    if (orientation == QStringLiteral("right"))
        return DockEdge::right;
    return DockEdge::bottom;
}

QMap<QString, QString> DockPreferenceState::fields() const
{
    return {{QStringLiteral("dock_autohide"), Format::flag(automaticallyHides)},
            {QStringLiteral("dock_edge"), toString(edge)}};
}

QString describeDisplays(const QList<PlacementDisplaySnapshot> &displays)
{
    QStringList parts;
    for (const auto &display : displays) {
        const QString id = display.displayID ? QString::number(*display.displayID) : QStringLiteral("unknown");
        parts << id + QStringLiteral(":frame(") + IssueDemoEvent::describe(display.frame) + QStringLiteral(")visible(")
                + IssueDemoEvent::describe(display.visibleFrame) + QStringLiteral(")placement(")
                + IssueDemoEvent::describe(display.placementFrame) + QLatin1Char(')');
    }
    return parts.join(QLatin1Char(';'));
}

std::optional<PlacementShortfall> PlacementShortfall::make(const Rect &target, const Rect &observed, double tolerance)
{
    // Near and far edges subtract in opposite directions so that positive means short on all four.
    // A target spanning y 0 to 900 with an observed frame spanning 0 to 830 gives top 0 and bottom
    // 70.
    const PlacementShortfall shortfall{observed.minX() - target.minX(), observed.minY() - target.minY(),
                                       target.maxX() - observed.maxX(), target.maxY() - observed.maxY()};
    const bool short_ = shortfall.left > tolerance || shortfall.top > tolerance || shortfall.right > tolerance
        || shortfall.bottom > tolerance;
    // A frame that only overshoots yields nothing, but once one edge is short the result keeps the
    // negative values of the others too.
    if (!short_)
        return std::nullopt;
    return shortfall;
}

double PlacementShortfall::amount(DockEdge edge) const
{
    switch (edge) {
    case DockEdge::left:
        return left;
    case DockEdge::right:
        return right;
    case DockEdge::bottom:
        break;
    }
    return bottom;
}

bool PlacementShortfall::matchesDockReservation(const DockPreferenceState &dock, double tolerance) const
{
    if (!dock.automaticallyHides)
        return false;
    // The absolute value makes an overshoot beyond the tolerance on another edge rule out a match,
    // just as a shortfall does.
    const auto within = [tolerance](double value) { return std::abs(value) <= tolerance; };
    const bool othersWithin = [&] {
        switch (dock.edge) {
        case DockEdge::left:
            return within(top) && within(right) && within(bottom);
        case DockEdge::right:
            return within(left) && within(top) && within(bottom);
        case DockEdge::bottom:
            break;
        }
        return within(left) && within(top) && within(right);
    }();
    if (!othersWithin)
        return false;
    // Both limits are inclusive: with the panel at the bottom, a bottom gap of 70 and the rest
    // near 0 matches, while a gap of 19.9 or 200.1 does not.
    const double reserved = amount(dock.edge);
    return reserved >= 20.0 && reserved <= 200.0;
}

QString PlacementShortfall::description() const
{
    return QStringLiteral("left=%1,top=%2,right=%3,bottom=%4")
        .arg(Format::fixed(left, 1), Format::fixed(top, 1), Format::fixed(right, 1), Format::fixed(bottom, 1));
}

} // namespace Vorazar
