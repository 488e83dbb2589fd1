/*
 * Simulates dragging and snapping one practice window. A gesture is a run of dragChanged calls
 * closed by dragEnded or cancelDrag; meanwhile m_drag holds the live frame and target, and
 * m_window keeps the resting state until the drop. Modifier changes resolve the running drag again
 * through retarget. Settings come with each call and are not kept, so a new gap shows when a frame
 * is next asked for.
 */
#include "Features/EdgeSnap/Settings/SnapZonePractice.h"

#include "Core/Windows/WindowRestoreFramePolicy.h"
#include "Platform/ModifierFlags.h"

namespace Vorazar {

SnapZonePractice::SnapZonePractice(double mapWidth) { setMapWidth(mapWidth); }

void SnapZonePractice::setMapWidth(double mapWidth)
{
    // A 720 wide map gives 720 / 1440 = 0.5 map points per display point. A NaN width also fails
    // the comparison and gives 1.
    m_geometry.scale = mapWidth > 0 ? mapWidth / EdgeSnapPlaygroundGeometry::displayWidth : 1;
}

Rect SnapZonePractice::restingFrame(const SnapZonePracticeSettings &settings) const
{
    if (m_window.kind == SnapZonePracticeWindow::Kind::floating)
        return m_window.frame;
    // The snapped frame is worked out from action and gap on each call; m_window.frame still holds
    // the frame from before the snap.
    return EdgeSnapPlaygroundGeometry::frame(m_window.action, settings.gap, m_window.frame)
        .value_or(defaultFloatingFrame);
}

Rect SnapZonePractice::shownFrame(const SnapZonePracticeSettings &settings) const
{
    return m_drag ? m_drag->frame : restingFrame(settings);
}

EdgeSnapReach SnapZonePractice::reach(const SnapZonePracticeSettings &settings) const
{
    return EdgeSnapReachRule::forDrag(m_heldModifiers, settings.anywhereWithOption, false)
        .value_or(EdgeSnapReach::edges);
}

Rect SnapZonePractice::dragStartFrame(Point grabbedAt, const SnapZonePracticeSettings &settings) const
{
    const double s = m_geometry.scale;
    if (m_window.kind != SnapZonePracticeWindow::Kind::snapped || !settings.restoresSizeOnDragAway || !(s > 0))
        return restingFrame(settings);
    // Map points become display points: at scale 0.5 a grab at (100, 50) is (200, 100).
    const Point p{grabbedAt.x / s, grabbedAt.y / s};
    return WindowRestoreFramePolicy::frameRestoring(m_window.frame.size, p, restingFrame(settings), p);
}

std::optional<EdgeSnapTarget> SnapZonePractice::target(Point mapLocation,
                                                       const SnapZonePracticeSettings &settings) const
{
    // The previous target is an input to the next one, so the result can depend on the drag so
    // far.
    const auto previous = m_drag ? m_drag->target : std::nullopt;
    return m_geometry.target(mapLocation, settings.configuration, previous, reach(settings));
}

bool SnapZonePractice::dragChanged(Point location, Point startLocation, Size translation,
                                   const SnapZonePracticeSettings &settings)
{
    const bool began = !m_drag;
    // The start frame is fixed by the first movement. Later translations apply to it afresh, so
    // they must be totals since the press, not steps.
    const Rect start = m_drag ? m_drag->start : dragStartFrame(startLocation, settings);
    const Rect frame = EdgeSnapPlaygroundGeometry::dragged(start, translation, m_geometry.scale);
    // Must run before m_drag is replaced, as target reads the previous target from it.
    const auto hit = target(location, settings);
    m_drag = SnapZonePracticeDrag{start, frame, hit, location};
    return began;
}

std::optional<EdgeSnapZone> SnapZonePractice::dragEnded(Point location, Size translation,
                                                        const SnapZonePracticeSettings &settings)
{
    if (!m_drag)
        return std::nullopt;
    // Resolved again at the release point with the modifiers held now, so it may differ from the
    // target last shown.
    const auto hit = target(location, settings);
    std::optional<EdgeSnapZone> snappedZone;
    if (!hit) {
        m_window = SnapZonePracticeWindow::floating(
            EdgeSnapPlaygroundGeometry::dragged(m_drag->start, translation, m_geometry.scale));
    } else {
        snappedZone = hit->zone;
        // The frame remembered for a later drag away is the one from the last dragChanged.
        m_window = SnapZonePracticeWindow::snapped(hit->action, m_drag->frame);
    }
    m_drag.reset();
    return snappedZone;
}

bool SnapZonePractice::setHeldModifiers(std::uint64_t modifiers, const SnapZonePracticeSettings &settings)
{
    m_heldModifiers = modifiers & ModifierFlag::shortcutMask;
    return retarget(settings);
}

bool SnapZonePractice::retarget(const SnapZonePracticeSettings &settings)
{
    if (!m_drag)
        return false;
    // A modifier change brings no pointer position, so the last one stored is used.
    const auto hit = target(m_drag->location, settings);
    if (hit == m_drag->target)
        return false;
    m_drag->target = hit;
    return true;
}

bool SnapZonePractice::canFloat() const
{
    // The frame is compared too, so a floating window that was moved can still be put back.
    return !m_drag && m_window != SnapZonePracticeWindow::floating(defaultFloatingFrame);
}

void SnapZonePractice::floatWindow() { m_window = SnapZonePracticeWindow::floating(defaultFloatingFrame); }

bool SnapZonePractice::canTry(const std::optional<EdgeSnapResolver::Resolution> &selectedZoneResolution) const
{
    return selectedZoneResolution.has_value() && !m_drag;
}

void SnapZonePractice::trySelectedZone(const std::optional<EdgeSnapResolver::Resolution> &selectedZoneResolution,
                                       const SnapZonePracticeSettings &settings)
{
    if (!canTry(selectedZoneResolution))
        return;
    // If the window is already snapped, its current snapped frame becomes the remembered one.
    m_window = SnapZonePracticeWindow::snapped(selectedZoneResolution->action, restingFrame(settings));
}

QString SnapZonePractice::windowDescription() const
{
    if (m_window.kind == SnapZonePracticeWindow::Kind::snapped)
        return QStringLiteral("Snapped to ") + title(m_window.action);
    return QStringLiteral("Floating");
}

} // namespace Vorazar
