/*
 * Checks the environment readings for desktop placement against a simulated desktop with one
 * display and one application, and preferences held in memory. Screen values come through the
 * geometry, the frontmost application through the workspace, and the Dock state through the
 * preference domains.
 */
#include "Features/Diagnostics/Monitors/DesktopPlacementEnvironmentReadings.h"

#include "Core/Windows/ScreenGeometry.h"
#include "Platform/Sim/SimApplication.h"
#include "Platform/Sim/SimDesktop.h"
#include "Shared/InMemoryUserDefaults.h"
#include "Shared/UserDefaultsDomains.h"

#include <gtest/gtest.h>

namespace Vorazar {
namespace {

TEST(DesktopPlacementEnvironmentReadingsTest, ReadsTheScreensTheFrontmostAppAndTheDockDomain)
{
    SimDesktop desktop;
    desktop.addApplication(QStringLiteral("org.example.front"));
    const ScreenGeometry geometry(desktop.displays());
    InMemoryUserDefaultsDomains domains;
    const DesktopPlacementEnvironmentReadings readings(geometry, desktop.workspace(), &domains);

    EXPECT_EQ(readings.dock(), (DockPreferenceState{false, DockEdge::bottom})) << "no domain";
    auto dockDomain = std::make_shared<InMemoryUserDefaults>();
    EXPECT_TRUE(dockDomain->set(QStringLiteral("orientation"), QStringLiteral("left")));
    // The domain is added after the readings were built, so dock() has to look it up when called.
    // A copy taken in the constructor would still say bottom.
    domains.provide(QStringLiteral("com.apple.dock"), dockDomain);
    EXPECT_EQ(readings.dock(), (DockPreferenceState{false, DockEdge::left}));

    const auto displays = readings.displays();
    ASSERT_EQ(displays.size(), 1);
    EXPECT_EQ(displays[0].frame, Rect(0, 0, 1440, 900));
    EXPECT_EQ(readings.frontmostBundleIdentifier(), QStringLiteral("org.example.front"));
    const auto placement = readings.placementFrameForFrame(Rect(100, 100, 200, 200));
    ASSERT_TRUE(placement);
    // The placement frame is returned in accessibility coordinates, so the display's own value has
    // to be converted before the two can be compared.
    EXPECT_EQ(*placement, geometry.accessibilityRect(displays[0].placementFrame));

    // A null domain provider is allowed and gives the default Dock state.
    const DesktopPlacementEnvironmentReadings withoutDock(geometry, desktop.workspace(), nullptr);
    EXPECT_EQ(withoutDock.dock(), DockPreferenceState{});
}

} // namespace
} // namespace Vorazar
