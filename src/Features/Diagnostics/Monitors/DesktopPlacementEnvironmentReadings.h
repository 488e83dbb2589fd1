#pragma once

#include "Features/Diagnostics/Monitors/PlacementEnvironmentReadings.h"

namespace Vorazar {

class ScreenGeometry;
class UserDefaultsDomains;
namespace Platform {
class Workspace;
}

// The journal's readings of the desktop: the screens through the geometry service, the
// frontmost application through the workspace, and the panel's auto-hide and edge from the
// Dock's preference domain "com.apple.dock" ("autohide", "orientation"; without the domain: not
// hiding, at the bottom).
class DesktopPlacementEnvironmentReadings final : public PlacementEnvironmentReadings {
public:
    DesktopPlacementEnvironmentReadings(const ScreenGeometry &geometry, const Platform::Workspace &workspace,
                                        const UserDefaultsDomains *dockDomains);

    DockPreferenceState dock() const override;
    QList<PlacementDisplaySnapshot> displays() const override;
    std::optional<QString> frontmostBundleIdentifier() const override;
    std::optional<Rect> placementFrameForFrame(const Rect &accessibilityFrame) const override;

private:
    const ScreenGeometry &m_geometry;
    const Platform::Workspace &m_workspace;
    const UserDefaultsDomains *m_dockDomains;
};

} // namespace Vorazar
