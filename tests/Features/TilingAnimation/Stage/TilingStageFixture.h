/*
 * Builds a simulated desktop on one virtual clock and wires it into the objects that capture
 * windows and stage their tiling. Tests start a coroutine, then move the scheduler themselves, so
 * nothing completes until virtual time is run. services() feeds the capture step alone,
 * stagingSystem() feeds the whole staging behind a controller, and makeStage() goes straight from
 * captures to an overlay stage. These routes share the same desktop, capture log and counters, so
 * a test can check what was asked of the system as well as the result.
 */
#pragma once

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Overlays/WindowProxyStagePanels.h"
#include "Features/TilingAnimation/WindowTilingAnimationController.h"
#include "Features/TilingAnimation/WindowTilingCapturePreparation.h"
#include "Features/TilingAnimation/WindowTilingCaptureStaging.h"
#include "Features/TilingAnimation/WindowTilingOverlayStage.h"
#include "Platform/CaptureExclusions.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimDisplay.h"
#include "Platform/Sim/SimOverlayWindows.h"
#include "Platform/Sim/SimScreenCapture.h"
#include "Platform/Sim/SimWindow.h"
#include "Shared/VirtualScheduler.h"
#include "support/AwaitTask.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <optional>

namespace Vorazar::Testing {

// One Sim display with an application of three windows; captures take 10 ms.
class TilingStageFixture : public ::testing::Test {
public:
    using Item = WindowTilingAnimationController::Item;

    // Default member initializers run in declaration order, and later members take references or
    // pointers to earlier ones. The scheduler and the desktop therefore have to stay ahead of what
    // is built on them.
    VirtualScheduler scheduler;
    SimDesktop desktop{&scheduler};
    Platform::CaptureExclusions exclusions;
    SimOverlayWindows overlays{desktop, scheduler, &exclusions};
    SimScreenCapture capture{desktop, &scheduler, &exclusions};
    ScreenCaptureActivityCoordinator coordinator{scheduler};
    SimApplication &app = desktop.addApplication(QStringLiteral("com.example.editor"));
    QList<SimWindow *> windows{&app.addWindow({.title = QStringLiteral("A"), .frame = {100, 100, 500, 400}}),
                               &app.addWindow({.title = QStringLiteral("B"), .frame = {300, 200, 500, 400}}),
                               &app.addWindow({.title = QStringLiteral("C"), .frame = {500, 300, 500, 400}})};
    // Counts calls of the loadCatalog() callback, including those whose listing then fails.
    int catalogLoads = 0;

    TilingStageFixture()
    {
        capture.setLatency(0.01);
        desktop.activate(app);
    }

    std::uint32_t displayID() const { return desktop.mainDisplay()->displayID().value_or(1); }
    Platform::Screen screen() { return desktop.displays().screens().value(0); }

    QList<Item> items(int count = 3) const
    {
        // Three columns of 480 by 875 side by side from x = 0 to 1440. The tile index wraps but
        // windows[i] does not, so count may not exceed the number of windows. Sources are read
        // from the windows at the time of the call.
        const QList<Rect> tiles{{0, 25, 480, 875}, {480, 25, 480, 875}, {960, 25, 480, 875}};
        QList<Item> list;
        for (int i = 0; i < count; ++i)
            list << Item{windows[i]->windowNumber(), app.processIdentifier(), windows[i]->frame(), tiles[i % 3]};
        return list;
    }

    WindowTilingCapturePreparation::LoadCatalog loadCatalog()
    {
        // The requested windows and display are ignored and the full listing is returned. Only the
        // stop token is passed on, so a cancelled preparation can reach the listing.
        return [this](QSet<std::uint32_t>, std::uint32_t, std::stop_token stop) {
            ++catalogLoads;
            return capture.shareableContent(std::move(stop));
        };
    }

    WindowTilingCapturePreparation::Services services() { return {capture, coordinator, loadCatalog()}; }

    // Read through a callback whenever the staging asks, so a test may change it after the System
    // has been built.
    bool compositing = true;
    int accessInvalidations = 0;
    WindowProxyStagePanels stagePanels{overlays, desktop.displays(), scheduler, true};

    WindowTilingCaptureStaging::System stagingSystem()
    {
        return WindowTilingCaptureStaging::System{
            .capture = capture,
            .coordinator = coordinator,
            .windowServer = desktop.windowServer(),
            .overlays = overlays,
            .scheduler = scheduler,
            .stagePanels = [this] { return &stagePanels; },
            .loadCatalog = loadCatalog(),
            .screenForDisplay = [this](std::uint32_t id) -> std::optional<Platform::Screen> {
                // Looks the display up afresh on each call, so a change to the desktop during a
                // preparation is seen.
                for (const auto &s : desktop.displays().screens())
                    if (s.displayID == id)
                        return s;
                return std::nullopt;
            },
            .placementFrame = [](const Platform::Screen &s) { return s.visibleFrame; },
            .primaryHeight = [this] { return desktop.primaryHeight(); },
            .canComposite = [this] { return compositing; },
            .invalidateScreenRecordingAccess = [this] { ++accessInvalidations; },
            .renderCaptures = {}};
    }

    // A stage built straight from captures of the items, not shown.
    std::shared_ptr<WindowTilingOverlayStage> makeStage(QList<Item> list, QList<Rect> others = {},
                                                        WindowTilingRenderCaptureFactory renderCaptures = {})
    {
        // The captures have to be complete before the stage is made, hence the run to idle. A
        // preparation that did not finish makes value() throw here instead of yielding a stage
        // without images.
        std::optional<WindowTilingCaptureOutcome> out;
        into(WindowTilingCapturePreparation::capture(services(), list, displayID(), screen(), {}), &out);
        scheduler.runUntilIdle();
        const WindowTilingCaptures captures = out.value().value();
        const Platform::Screen s = screen();
        return WindowTilingOverlayStage::make({overlays, desktop.windowServer(), scheduler, &stagePanels,
                                               desktop.primaryHeight(), s.visibleFrame, std::move(renderCaptures)},
                                              {s, list, captures.backdrop, captures.images, captures.filters, others});
    }

    int stills() const
    {
        // Listings are in the same log and are skipped. A full preparation of three windows counts
        // 4: one still per window and the backdrop.
        int count = 0;
        for (const auto &call : capture.calls())
            count += call.kind == SimCaptureCall::Kind::image;
        return count;
    }
};

} // namespace Vorazar::Testing
