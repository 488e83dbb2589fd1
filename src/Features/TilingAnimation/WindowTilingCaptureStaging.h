#pragma once

#include "Core/Overlays/WindowAnimationPresentationBarrier.h"
#include "Features/TilingAnimation/TilingCaptureDeadline.h"
#include "Features/TilingAnimation/WindowTilingCapturePreparation.h"
#include "Features/TilingAnimation/WindowTilingRenderCapture.h"
#include "Features/TilingAnimation/WindowTilingStaging.h"
#include "Shared/Lifetime.h"
#include "Shared/SharedTask.h"

#include <QHash>

#include <functional>
#include <memory>
#include <optional>

namespace Vorazar {

class Scheduler;
class ScreenCaptureActivityCoordinator;
class WindowProxyStagePanels;

namespace Platform {
class OverlayWindows;
class WindowServer;
} // namespace Platform

// Builds tiling stages from captures made under one 0.4 s deadline. The latest preparation is
// kept, keyed by display, exact source frames and owners: a request with the same key joins it,
// running or finished, and every joining request builds its own stage from the same captures;
// a request with another key cancels it. A preparation leaves once a request resumes with its
// result, or when its token stops; a request whose caller gave up meanwhile leaves it for the
// next one. Before building, the owners are read again from the window
// server and the display must stand as it was. Without a compositing manager no capture is made
// at all: overlays could not be drawn over the windows. Main thread only; the system's
// references must outlive it.
class WindowTilingCaptureStaging final : public WindowTilingStaging {
public:
    struct System {
        Platform::ScreenCapture &capture;
        ScreenCaptureActivityCoordinator &coordinator;
        Platform::WindowServer &windowServer;
        Platform::OverlayWindows &overlays;
        Scheduler &scheduler;
        // The pool of stage panels, asked as each stage is built; none (or none answered): the
        // stage makes its own panels.
        std::function<WindowProxyStagePanels *()> stagePanels;
        // The listing captures are made from; none: the capture's own listing.
        WindowTilingCapturePreparation::LoadCatalog loadCatalog;
        // The screen that has the display number now.
        std::function<std::optional<Platform::Screen>(std::uint32_t displayID)> screenForDisplay;
        // Where the screen's windows may be placed (Cocoa).
        std::function<Rect(const Platform::Screen &)> placementFrame;
        std::function<double()> primaryHeight;
        // Whether stages can be drawn over the windows; none: they can.
        std::function<bool()> canComposite;
        // Makes the next permission check ask the system again.
        std::function<void()> invalidateScreenRecordingAccess;
        WindowTilingRenderCaptureFactory renderCaptures;
        // The seconds a preparation's captures get before the tiling goes on without a stage,
        // and those a wait for a stage's presentation gets.
        double captureDeadline = TilingCaptureDeadline::seconds;
        double presentationDeadline = WindowAnimationPresentationBarrier::timeoutSeconds;
    };

    explicit WindowTilingCaptureStaging(System system);
    ~WindowTilingCaptureStaging() override;
    WindowTilingCaptureStaging(const WindowTilingCaptureStaging &) = delete;
    WindowTilingCaptureStaging &operator=(const WindowTilingCaptureStaging &) = delete;

    QCoro::Task<Result> prepare(QList<Item> items, Platform::Screen screen, QList<Rect> otherDisplayFrames,
                                std::stop_token token) override;
    QCoro::Task<Result> prepare(QList<Item> items, Platform::Screen screen, QList<Rect> otherDisplayFrames,
                                std::stop_token token, std::stop_token caller) override;

    bool hasStoredPreparation() const { return m_preparation.has_value(); }
    // The pool a stage built now takes its panels from; none: its own.
    WindowProxyStagePanels *sharedStagePanels() const
    {
        return m_system.stagePanels ? m_system.stagePanels() : nullptr;
    }
    // The listing captures are made from; empty: the capture's own.
    const WindowTilingCapturePreparation::LoadCatalog &loadCatalog() const { return m_system.loadCatalog; }

private:
    struct Key {
        std::uint32_t displayID = 0;
        QHash<std::uint32_t, Rect> sourceFrames;
        WindowTilingAnimationController::Owners owners;
        bool operator==(const Key &) const = default;
    };
    using Task = SharedTask<WindowTilingCaptureValue>;
    struct Stored {
        Key key;
        Task task;
    };

    Task startPreparation(QList<Item> items, std::uint32_t displayID, Platform::Screen screen);
    WindowTilingAnimationController::Owners currentOwners(const QList<Item> &items) const;
    std::optional<WindowAnimationFailureReason> displayChange(std::uint32_t displayID,
                                                              const Platform::Screen &screen) const;

    System m_system;
    std::optional<Stored> m_preparation;
    Lifetime m_alive;
};

} // namespace Vorazar
