#pragma once

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Features/TilingAnimation/WindowTilingCapturePreparation.h"
#include "Features/TilingAnimation/WindowTilingCaptureStaging.h"
#include "Features/TilingAnimation/WindowTilingOverlayStage.h"
#include "Platform/WindowServer.h"
#include "x11/overlays/X11OverlayFixture.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace Vorazar {

// A tiling stage's staging on the shared desktop: the capture platform, its coordinator and
// the staging's system, counting the catalog listings it asks for.
class X11TilingFixture : public X11CaptureFixture {
protected:
    WindowTilingCaptureStaging::System system(WindowTilingRenderCaptureFactory renderCaptures = {})
    {
        const Platform::Screen screen = backend->displays().screens().value(0);
        return WindowTilingCaptureStaging::System{
            .capture = *capture,
            .coordinator = coordinator,
            .windowServer = backend->windowServer(),
            .overlays = *overlays,
            .scheduler = scheduler,
            .stagePanels = nullptr,
            .loadCatalog =
                [this](QSet<std::uint32_t>, std::uint32_t, std::stop_token stop) {
                    ++listings;
                    return capture->shareableContent(std::move(stop));
                },
            .screenForDisplay = [this](std::uint32_t) -> std::optional<Platform::Screen> {
                return backend->displays().screens().value(0);
            },
            .placementFrame = [](const Platform::Screen &s) { return s.visibleFrame; },
            .primaryHeight = [screen] { return screen.frame.height(); },
            .canComposite = [this] { return overlays->isCompositing(); },
            .invalidateScreenRecordingAccess = {},
            .renderCaptures = std::move(renderCaptures),
            .captureDeadline = deadline,
            .presentationDeadline = deadline};
    }

    // What the staging answers for the items on the first screen; none when it takes too long.
    std::optional<WindowTilingStaging::Result> prepare(WindowTilingCaptureStaging &staging,
                                                       const QList<WindowTilingAnimationController::Item> &items)
    {
        std::optional<WindowTilingStaging::Result> built;
        collect(staging.prepare(items, backend->displays().screens().value(0), {}, {}), &built);
        pumpUntil([&] { return built.has_value(); });
        return built;
    }

    // The window server's entry of a window; none while it does not list it.
    std::optional<Platform::WindowServerWindow> entry(std::uint32_t id)
    {
        const auto list = backend->windowServer().copyWindowList(
            Platform::WindowListOption::includingWindow | Platform::WindowListOption::excludeDesktopElements, id);
        if (list) {
            for (const auto &e : *list)
                if (e.number == std::int64_t(id))
                    return e;
        }
        return std::nullopt;
    }

    // Takes the stills of these windows and of the first screen once, as a stage's preparation
    // does but with no deadline and no listing counted: the capture path's first use (its
    // listing, its shared segment, fresh memory) is slow, and tests of the stage start warm.
    bool warmCaptures(const QList<std::uint32_t> &windows)
    {
        const Platform::Screen screen = backend->displays().screens().value(0);
        if (!screen.displayID)
            return false;
        QList<WindowTilingAnimationController::Item> items;
        for (const std::uint32_t window : windows) {
            const auto e = entry(window);
            if (!e || !e->bounds || !e->ownerProcessIdentifier)
                return false;
            items << WindowTilingAnimationController::Item{window, std::int32_t(*e->ownerProcessIdentifier), *e->bounds,
                                                           *e->bounds};
        }
        const WindowTilingCapturePreparation::Services services{
            *capture, coordinator, [this](QSet<std::uint32_t>, std::uint32_t, std::stop_token stop) {
                return capture->shareableContent(std::move(stop));
            }};
        std::optional<WindowTilingCaptureOutcome> taken;
        collect(WindowTilingCapturePreparation::capture(services, items, *screen.displayID, screen, {}), &taken);
        return pumpUntil([&] { return taken.has_value(); }, std::chrono::seconds(20)) && taken->has_value();
    }

    // Shows the stage and starts its motion (0.45 s unless given); true once the stage is presented.
    bool showMoving(WindowTilingOverlayStage &stage, double seconds = 0.45)
    {
        stage.show();
        stage.startAnimation(seconds);
        std::optional<bool> presented;
        collect(stage.waitForPresentation([] { return true; }), &presented);
        return pumpUntil([&] { return presented.has_value(); }) && *presented;
    }

    template <typename T>
    static QCoro::Task<> collect(QCoro::Task<T> task, std::optional<T> *out)
    {
        *out = co_await std::move(task);
    }

    ScreenCaptureActivityCoordinator coordinator{scheduler};
    int listings = 0;
    // These tests are about what a stage shows, not how fast a loaded machine captures and
    // paints: captures and presentation get longer than the product's 0.4 s, which the
    // simulated desktop's tests check and the benchmarks measure.
    double deadline = 10;
};

} // namespace Vorazar
