#pragma once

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

} // namespace WindowDragCandidateRule

} // namespace Vorazar
