#pragma once

#include "Core/Windows/WindowDescriptor.h"
#include "Shared/Geometry.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <iosfwd>
#include <optional>

namespace Vorazar {

class ScreenGeometry;

// One window-server window as seen while Mission Control is up.
struct MissionControlWindowEntry {
    std::uint32_t id = 0;
    std::int32_t processIdentifier = 0;
    QString title; // may be empty
    Rect frame; // window-server space: top left of the primary display, y down
    int layer = 0;
    std::optional<QString> bundleIdentifier;
    double alpha = 1;

    bool operator==(const MissionControlWindowEntry &) const = default;
};

void PrintTo(const MissionControlWindowEntry &entry, std::ostream *os);

} // namespace Vorazar

// Rules that recognise Mission Control and App Exposé and the window a thumbnail stands for.
// They read no system state: callers pass window-list entries, display frames, roles and
// descriptors.
namespace Vorazar::MissionControlSurface {

// Owners whose windows are system overlays, never application windows.
inline const QStringList systemBundleIdentifiers{QStringLiteral("com.apple.dock"),
                                                 QStringLiteral("com.apple.exposelauncher"),
                                                 QStringLiteral("com.apple.WindowManager")};
// Owners of the Mission Control overlay.
inline const QStringList dockExposeBundleIdentifiers{QStringLiteral("com.apple.dock"),
                                                     QStringLiteral("com.apple.exposelauncher")};
inline constexpr int dockExposeOverlayLayer = 18;
inline constexpr int windowManagerOverlayLayer = 19;
// A window-manager window on this layer marks a state in which App Exposé is not reported.
inline constexpr int windowManagerSuppressingLayer = 14;
inline constexpr double displayCoverageThreshold = 0.9;
inline constexpr double thumbnailMinimumWidth = 40;
inline constexpr double thumbnailMinimumHeight = 30;

bool isSystemProcess(const std::optional<QString> &bundleIdentifier);
bool isExposeSurface(int layer, const std::optional<QString> &bundleIdentifier);
bool isDockItem(const QString &role, const QString &subrole);
bool isCloseControl(const QString &role, const QString &subrole);
// The frame covers at least 0.9 of the area of one of the displays (same space as the frame).
bool coversDisplay(const Rect &frame, int layer, const QList<Rect> &displayFrames);
// The displays' frames as the rules take them: accessibility space, the geometry's order.
QList<Rect> displayFrames(const ScreenGeometry &geometry);
bool exposeSurfacePresent(const QList<MissionControlWindowEntry> &entries, const QList<Rect> &displayFrames);
bool applicationExposeSurfacePresent(const QList<MissionControlWindowEntry> &entries, const QList<Rect> &displayFrames);
// The first entry (front to back) that is a thumbnail and contains the point.
std::optional<MissionControlWindowEntry> windowUnderPointer(Point point,
                                                            const QList<MissionControlWindowEntry> &entries);
std::optional<WindowDescriptor> matchingDescriptor(const QStringList &titles,
                                                   const QList<WindowDescriptor> &descriptors);
bool shouldResolveWindow(bool foundSystemOwner, const std::optional<QString> &frontmostBundleIdentifier,
                         bool containsDockItem);
// `descriptors` are those of the entry's process.
std::optional<WindowDescriptor> resolvedDescriptor(const MissionControlWindowEntry &entry,
                                                   const QList<WindowDescriptor> &descriptors);

} // namespace Vorazar::MissionControlSurface
