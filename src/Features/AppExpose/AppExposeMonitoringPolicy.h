/*
 * Combines feature switches with product availability into two answers: whether the companion
 * panel is wanted, and whether the App Exposé surface has to be watched. The second holds whenever
 * the first does, so a wanted panel never goes without its watcher.
 */
#pragma once

#include "Features/Analytics/ProductFeatureAvailability.h"

namespace Vorazar {

// Whether App Exposé is watched at all, and whether the companion panel is wanted.
struct AppExposeMonitoringPolicy {
    bool missionControlEnabled = false;
    bool restoresMissingWindows = false;
    bool dockPreviewEnabled = false;
    bool flickDockEnabled = false;
    ProductFeatureAvailability availability;

    bool showsMissingWindows() const
    {
        return missionControlEnabled && restoresMissingWindows
            && availability.isAvailable(ProductFeature::missionControl);
    }
    bool monitorsSurface() const
    {
        return showsMissingWindows() || (dockPreviewEnabled && availability.isAvailable(ProductFeature::dockPreview))
            || (flickDockEnabled && availability.isAvailable(ProductFeature::flickDock));
    }

    // Compares the switches and the availability themselves: two policies with the same answers
    // can still be unequal.
    bool operator==(const AppExposeMonitoringPolicy &) const = default;
};

} // namespace Vorazar
