/*
 * Decides which windows count as a dock panel and which task buttons lie in one. A window passes
 * through type, monitor and edge checks to become a panel, and the list of panels is then ordered
 * by monitor. Panels and the item lookup hand out pointers into the caller's window lists, so
 * those lists must outlive the results and stay unmodified.
 */
#include "Platform/X11/X11DockPanel.h"

#include "Platform/X11/X11WindowTraits.h"

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

// A panel a pixel off its edge (a border, rounding) still lies along it.
constexpr double panelEdgeSlack = 1;

} // namespace

QString X11DockPanel::toString(Edge edge)
{
    switch (edge) {
    case Edge::left:
        return QStringLiteral("left");
    case Edge::right:
        return QStringLiteral("right");
    case Edge::bottom:
        break;
    }
    return QStringLiteral("bottom");
}

std::optional<X11DockPanel> X11DockPanel::of(const xcb_ewmh_connection_t &ewmh, const X11RootState &root,
                                             const X11WindowState &window)
{
    if (!window.exists || !window.isViewable()
        || X11WindowTraits::windowType(ewmh, window) != ewmh._NET_WM_WINDOW_TYPE_DOCK)
        return std::nullopt;
    const Rect frame = window.outerFrame;
    if (frame.isEmpty())
        return std::nullopt;
    // The centre picks the monitor, so a panel that overlaps two belongs to the one holding its
    // middle.
    const Point center{frame.midX(), frame.midY()};
    const auto monitor = std::find_if(root.monitorList.begin(), root.monitorList.end(),
                                      [&](const X11Monitor &m) { return m.frame.contains(center); });
    if (monitor == root.monitorList.end())
        return std::nullopt;
    const Rect m = monitor->frame;
    // A square frame counts as vertical and can match only the left or right edge.
    const bool horizontal = frame.width() > frame.height();
    X11DockPanel panel{.window = &window, .onPrimaryMonitor = monitor->primary};
    // On a 1920x1080 monitor at 0,0, a 1920x40 window at y 1040 ends at 1080 and is a bottom panel
    // of thickness 40; at y 1038 it ends 2 pixels short and is rejected.
    if (horizontal && std::abs(frame.maxY() - m.maxY()) <= panelEdgeSlack)
        panel.edge = Edge::bottom;
    else if (!horizontal && std::abs(frame.minX() - m.minX()) <= panelEdgeSlack)
        panel.edge = Edge::left;
    else if (!horizontal && std::abs(frame.maxX() - m.maxX()) <= panelEdgeSlack)
        panel.edge = Edge::right;
    else
        return std::nullopt;
    panel.thickness = horizontal ? frame.height() : frame.width();
    return panel;
}

std::vector<X11DockPanel> X11DockPanel::find(const xcb_ewmh_connection_t &ewmh, const X11RootState &root,
                                             const std::vector<X11WindowState> &clients)
{
    std::vector<X11DockPanel> panels;
    for (const X11WindowState &window : clients)
        if (auto panel = of(ewmh, root, window))
            panels.push_back(*panel);
    // Stable, so panels within each group keep the order of the client list.
    std::stable_partition(panels.begin(), panels.end(), [](const X11DockPanel &p) { return p.onPrimaryMonitor; });
    return panels;
}

bool X11DockPanel::holdsItemOf(const X11WindowState &client) const
{
    return client.exists && client.iconGeometry && window->outerFrame.contains(client.iconGeometry->center());
}

const X11WindowState *X11DockPanel::itemAt(const std::vector<X11WindowState> &clients, Point rootPoint) const
{
    // When buttons overlap at the point, the earliest client in the list wins.
    for (const X11WindowState &client : clients)
        if (holdsItemOf(client) && client.iconGeometry->contains(rootPoint))
            return &client;
    return nullptr;
}

} // namespace Vorazar
