#pragma once

#include "Shared/Geometry.h"

#include <QSet>
#include <QString>

#include <optional>

namespace Vorazar {

// Which accessibility elements a drag may start from, shared by drag recognition and the
// pointer's window resolution: menus and the application element are never windows; a window
// may be dragged into a layout only as a standard window or a dialog.
namespace WindowDragCandidateRule {

// "AXStandardWindow" and "AXDialog".
const QSet<QString> &draggableSubroles();
// "AXPopover", "AXMenu", "AXMenuItem", "AXMenuBar", "AXMenuBarItem".
bool isMenuElement(const QString &role);
bool isApplicationElement(const QString &role);
// Role "AXWindow" with a subrole in draggableSubroles().
bool isDraggableWindow(const QString &role, const std::optional<QString> &subrole);
// The focused window stands in for an unresolved press only when its Cocoa frame, grown by 4 pt
// on every side, contains the point.
bool acceptsFocusedWindow(Point point, const Rect &cocoaFrame);
inline constexpr double focusedWindowSlack = 4;
// The point lies in the menu bar: between the top of the usable area and the top of the screen,
// both included, on a screen whose usable area ends below its top (Cocoa space).
bool isInMenuBar(Point point, const Rect &screenFrame, const Rect &visibleFrame);

} // namespace WindowDragCandidateRule

} // namespace Vorazar
