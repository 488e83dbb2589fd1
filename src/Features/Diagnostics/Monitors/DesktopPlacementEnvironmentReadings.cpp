/*
 * Answers questions about the desktop by asking the geometry service, the workspace and the Dock's
 * preferences anew on each call. No answer is cached here, so callers that want to notice a change
 * must keep the previous one themselves. The services are borrowed and have to outlive this
 * object.
 */
#include "Features/Diagnostics/Monitors/DesktopPlacementEnvironmentReadings.h"

#include "Core/Windows/ScreenGeometry.h"
#include "Platform/Workspace.h"
#include "Shared/UserDefaults.h"
#include "Shared/UserDefaultsDomains.h"

namespace Vorazar {

DesktopPlacementEnvironmentReadings::DesktopPlacementEnvironmentReadings(const ScreenGeometry &geometry,
                                                                         const Platform::Workspace &workspace,
                                                                         const UserDefaultsDomains *dockDomains)
    : m_geometry(geometry)
    , m_workspace(workspace)
    , m_dockDomains(dockDomains)
{
}

DockPreferenceState DesktopPlacementEnvironmentReadings::dock() const
{
    // Null both when no domains were given and when this one is not found; either way the default
    // state is returned.
    const auto domain = m_dockDomains ? m_dockDomains->domain(QStringLiteral("com.apple.dock")) : nullptr;
    if (!domain)
        return {};
    return {domain->boolForKey(QStringLiteral("autohide")),
            dockEdgeFromOrientation(domain->stringForKey(QStringLiteral("orientation")))};
}

QList<PlacementDisplaySnapshot> DesktopPlacementEnvironmentReadings::displays() const
{
    QList<PlacementDisplaySnapshot> list;
    // The values go by position: first the visible frame of the snapshot's screen, then the
    // snapshot's own.
    for (const auto &snapshot : m_geometry.snapshots())
        list << PlacementDisplaySnapshot{snapshot.displayID, snapshot.frame, snapshot.screen.visibleFrame,
                                         snapshot.visibleFrame};
    return list;
}

std::optional<QString> DesktopPlacementEnvironmentReadings::frontmostBundleIdentifier() const
{
    const auto pid = m_workspace.frontmostApplication();
    if (!pid)
        return std::nullopt;
    // The process may have no entry or no identifier, and both give nothing.
    const auto application = m_workspace.application(*pid);
    return application ? application->bundleIdentifier : std::nullopt;
}

std::optional<Rect> DesktopPlacementEnvironmentReadings::placementFrameForFrame(const Rect &accessibilityFrame) const
{
    const auto screen = m_geometry.screenContainingCenterOf(accessibilityFrame);
    if (!screen)
        return std::nullopt;
    // Converted to accessibility coordinates so the result can be compared with the frame passed
    // in.
    return m_geometry.accessibilityRect(m_geometry.placementFrame(*screen));
}

} // namespace Vorazar
