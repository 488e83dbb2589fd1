/*
 * Makes a transparent, shadowed panel whose level and mouse handling the caller picks, while its
 * other settings are fixed here.
 */
#include "Core/Overlays/OverlayPanelFactory.h"

#include "Core/Overlays/OverlayPanel.h"
#include "Platform/OverlayWindows.h"

namespace Vorazar::OverlayPanelFactory {

std::unique_ptr<OverlayPanel> make(Platform::OverlayWindows &windows, bool interactive, int level)
{
    auto panel = std::make_unique<OverlayPanel>(windows, Platform::OverlayWindowKind::panel, Rect(0, 0, 0, 0),
                                                OverlayStyleMask::nonactivatingPanel, OverlayBacking::buffered, true);
    panel->setBackgroundColor(Qt::transparent);
    panel->setOpaque(false);
    panel->setHasShadow(true);
    panel->setLevel(level);
    // The meaning is inverted: interactive false makes the panel ignore the mouse, so clicks are
    // not taken by it.
    panel->setIgnoresMouseEvents(!interactive);
    panel->setHidesOnDeactivate(false);
    panel->setReleasedWhenClosed(false);
    panel->setCollectionBehavior(OverlayCollectionBehavior::overlay);
    return panel;
}

} // namespace Vorazar::OverlayPanelFactory
