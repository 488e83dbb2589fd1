/*
 * Gathers what a virtual display probe needs into one value and returns a function that builds
 * each probe from it. The thumbnail cache is a nested factory within that value, so a cache is
 * made when the probe asks for one and not when the factory is set up.
 */
#include "App/VirtualDisplayProbeFactory.h"

#include "Shared/Scheduler.h"

#include "App/AppController.h"
#include "App/ThumbnailCaptureCacheFactory.h"
#include "Core/Capture/ScreenRecordingAccess.h"
#include "Core/Windows/WindowThumbnailCaptureCache.h"
#include "Platform/Permissions.h"

namespace Vorazar {

VirtualDisplayProbeFactory makeVirtualDisplayProbeFactory(const AppControllerEnvironment &environment,
                                                          std::shared_ptr<ScreenCaptureActivityCoordinator> arbiter)
{
    const AppControllerPlatform &platform = environment.platform;
    Scheduler &scheduler = environment.scheduler;
    // Stays empty without a screen capture platform. Calling an empty std::function throws, so it
    // has to be tested first.
    std::function<std::shared_ptr<WindowThumbnailCaptureCache>()> makeCache;
    if (platform.screenCapture) {
        // Keeps the addresses of the platform objects and a reference to the scheduler, so these
        // must still exist whenever a cache is made.
        makeCache = [capture = platform.screenCapture, windowServer = &platform.windowServer,
                     backing = platform.windowBackingCapture, permissions = &platform.permissions, arbiter,
                     &scheduler] {
            auto access = std::make_shared<ScreenRecordingAccess>(
                [permissions] { return permissions->isScreenCaptureAllowed(); },
                [&scheduler] { return scheduler.now(); }, ScreenRecordingAccess::threadPoolRunner());
            // The scheduler also serves as the clock. This overload builds a new system capture,
            // so caches have only the arbiter in common.
            return makeThumbnailCaptureCache(*capture, *windowServer, backing, arbiter, std::move(access), scheduler);
        };
    }
    VirtualDisplayPreviewProbe::Environment probe{.virtualDisplays = platform.virtualDisplays,
                                                  .displays = platform.displays,
                                                  .workspace = platform.workspace,
                                                  .permissions = platform.permissions,
                                                  .scheduler = scheduler,
                                                  .makeCache = std::move(makeCache),
                                                  .isDevelopment = environment.isDevelopment,
                                                  .latch = std::make_shared<VirtualDisplayPreviewProbe::ActiveLatch>(),
                                                  .log = environment.systemLog};
    // The lambda keeps its own copy of the value. The latch in it is a shared pointer made once
    // above, so copying still leads to the same latch.
    return [probe](QObject *parent) { return std::make_unique<VirtualDisplayPreviewProbe>(probe, parent); };
}

} // namespace Vorazar
