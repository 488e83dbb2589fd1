/*
 * Computes what one simulated display tells the platform: its number, its Spaces, its visible
 * frame and its screen record. Frames stay in the accessibility space (y down) until screen()
 * flips them to the Cocoa space (y up). Nothing derived is cached: visibleFrame() and screen() ask
 * the desktop for the Dock, the presentation options and the primary display at each call, so a
 * change there shows at the next read.
 */
#include "Platform/Sim/SimDisplay.h"
#include "Platform/StagePresentation.h"

#include "Platform/Sim/SimDesktop.h"

namespace Vorazar {

QString toString(SimSpaceKind kind)
{
    switch (kind) {
    case SimSpaceKind::desktop:
        return QStringLiteral("desktop");
    case SimSpaceKind::fullScreen:
        return QStringLiteral("fullScreen");
    }
    return QString();
}

SimDisplay::SimDisplay(SimDesktop &desktop, SimDisplayConfig config, std::uint32_t id, std::int64_t firstSpace)
    : m_desktop(desktop)
    , m_config(std::move(config))
    , m_id(id)
    , m_spaces{{firstSpace, SimSpaceKind::desktop}}
    , m_currentSpace(firstSpace)
{
    if (m_config.captureDisplay)
        m_config.identity = Platform::captureDisplayIdentity;
}

std::optional<std::uint32_t> SimDisplay::displayID() const
{
    if (!m_config.hasDisplayID)
        return std::nullopt;
    return m_id;
}

QString SimDisplay::uuid() const { return m_config.uuid.value_or(QStringLiteral("SIM-DISPLAY-%1").arg(m_id)); }

// The number comes from the desktop's one counter, so displays do not share Space numbers. The new
// Space is listed but not shown until setCurrentSpace().
std::int64_t SimDisplay::addSpace(SimSpaceKind kind)
{
    const std::int64_t id = m_desktop.takeSpaceID();
    m_spaces << SimSpace{id, kind};
    return id;
}

void SimDisplay::setCurrentSpace(std::int64_t space) { m_currentSpace = space; }

Rect SimDisplay::visibleFrame() const
{
    const Rect f = m_config.frame;
    const std::uint32_t hidden = m_desktop.presentationOptions();
    const double menuBar = (hidden & Platform::presentationHideMenuBar) ? 0 : m_config.menuBarHeight;
    double left = f.minX(), top = f.minY() + menuBar, right = f.maxX(), bottom = f.maxY();
    const SimDockConfig &dock = m_desktop.dock();
    const SimDisplay *main = m_desktop.mainDisplay();
    // A Dock without a display of its own follows the main display. With no main display either,
    // the value stays empty, equals no m_id, and no room is reserved.
    const std::optional<std::uint32_t> dockDisplay =
        dock.displayID ? dock.displayID : (main ? std::optional(main->id()) : std::nullopt);
    if (dockDisplay == m_id && !(hidden & Platform::presentationHideDock)) {
        // With the default configuration at the bottom edge, top is 25 and bottom is 900 - 64 =
        // 836, giving {0, 25, 1440, 811}. With auto-hide only 4 are kept, and the height is 871.
        const double reserve = dock.autoHide ? dock.autoHideReserve : dock.size;
        switch (dock.edge) {
        case SimDockConfig::Edge::bottom:
            bottom -= reserve;
            break;
        case SimDockConfig::Edge::left:
            left += reserve;
            break;
        case SimDockConfig::Edge::right:
            right -= reserve;
            break;
        }
    }
    return {left, top, right - left, bottom - top};
}

Platform::Screen SimDisplay::screen() const
{
    const double h = m_desktop.primaryHeight();
    // The flipped y is the primary height less the rectangle's bottom edge: with h = 900, {0, 25,
    // 1440, 811} ends at 836 and becomes {0, 64, 1440, 811}.
    auto cocoa = [h](Rect r) { return Rect{r.minX(), h - r.maxY(), r.width(), r.height()}; };
    const Rect f = m_config.frame;
    Platform::Screen screen{
        .displayID = displayID(),
        .localizedName = m_config.name.isEmpty() ? QStringLiteral("Display %1").arg(m_id) : m_config.name,
        .frame = cocoa(f),
        .visibleFrame = cocoa(visibleFrame()),
        .safeAreaInsets = {.top = m_config.notchHeight},
        .backingScaleFactor = m_config.scale,
        .maximumFramesPerSecond = m_config.refreshRate,
        .colorSpace = m_config.colorSpace,
    };
    if (m_config.notchHeight > 0 && m_config.notchWidth > 0) {
        // A 1440 wide display with a notchWidth of 200 gets (1440 - 200) / 2 = 620 on each side.
        const double side = (f.width() - m_config.notchWidth) / 2;
        screen.auxiliaryTopLeftArea = cocoa({f.minX(), f.minY(), side, m_config.notchHeight});
        screen.auxiliaryTopRightArea = cocoa({f.maxX() - side, f.minY(), side, m_config.notchHeight});
    }
    return screen;
}

} // namespace Vorazar
