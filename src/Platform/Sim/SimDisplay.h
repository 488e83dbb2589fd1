#pragma once

#include "Platform/Displays.h"
#include "Shared/Geometry.h"

#include <QImage>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace Vorazar {

class SimDesktop;

enum class SimSpaceKind {
    desktop,
    fullScreen,
};

QString toString(SimSpaceKind kind);

struct SimSpace {
    std::int64_t id = 0;
    SimSpaceKind kind = SimSpaceKind::desktop;

    bool operator==(const SimSpace &) const = default;
};

// A display. Its frame is given in the accessibility space like every Sim frame (origin at
// the top left of the primary display, y down); the Sim reports it in the Cocoa space.
struct SimDisplayConfig {
    Rect frame{0, 0, 1440, 900};
    // Default: the next free number, from 1.
    std::optional<std::uint32_t> id;
    // Off: the platform reports the screen without a display number.
    bool hasDisplayID = true;
    // Kept out of the visible frame at the top.
    double menuBarHeight = 25;
    // A camera housing in the middle of the top edge: the safe-area top inset and the width
    // of the gap between the two auxiliary top areas.
    double notchHeight = 0;
    double notchWidth = 0;
    double scale = 2;
    double refreshRate = 60;
    std::optional<Platform::ColorSpace> colorSpace;
    QString name;
    // The program's own virtual capture display (its identity carries the capture numbers).
    bool captureDisplay = false;
    Platform::DisplayIdentity identity;
    // Default: "SIM-DISPLAY-<id>".
    std::optional<QString> uuid;
    // The desktop picture shown on the display; null: none.
    QImage wallpaper;
};

// One icon of the Sim's Dock, as its accessibility element tells it.
struct SimDockItem {
    QString title;
    std::optional<QString> description;
    // "AXURL", as a string; none: the item has no location.
    std::optional<QString> url;
};

struct SimDockConfig {
    enum class Edge { bottom, left, right };

    Edge edge = Edge::bottom;
    double size = 64;
    bool autoHide = false;
    // What a hidden Dock still keeps out of the visible frame.
    double autoHideReserve = 4;
    // The display the Dock is on; default: the main display.
    std::optional<std::uint32_t> displayID;
    // The icons SimDesktop::addDock() makes, side by side from the start of the edge, each
    // `size` long.
    QList<SimDockItem> items;
    // The Dock's context menu is open: its "AXFocusedUIElement" is an "AXMenu".
    bool showsContextMenu = false;
};

class SimDisplay {
public:
    SimDisplay(SimDesktop &desktop, SimDisplayConfig config, std::uint32_t id, std::int64_t firstSpace);

    // The number the Sim keys the display by, reported or not.
    std::uint32_t id() const { return m_id; }
    std::optional<std::uint32_t> displayID() const;
    QString uuid() const;
    SimDisplayConfig &config() { return m_config; }
    const SimDisplayConfig &config() const { return m_config; }
    Rect frame() const { return m_config.frame; }

    std::int64_t addSpace(SimSpaceKind kind = SimSpaceKind::desktop);
    QList<SimSpace> spaces() const { return m_spaces; }
    std::int64_t currentSpace() const { return m_currentSpace; }
    void setCurrentSpace(std::int64_t space);

    // The visible frame in the accessibility space: less the menu bar and the Dock, each unless
    // the presentation options hide it.
    Rect visibleFrame() const;
    // The screen as the platform reports it (Cocoa space).
    Platform::Screen screen() const;

private:
    SimDesktop &m_desktop;
    SimDisplayConfig m_config;
    std::uint32_t m_id = 0;
    QList<SimSpace> m_spaces;
    std::int64_t m_currentSpace = 0;
};

} // namespace Vorazar
