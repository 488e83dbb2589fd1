#pragma once

#include "Features/Animations/WindowDragRestoreStill.h"
#include "Platform/ScreenCapture.h"
#include "Shared/Lifetime.h"
#include "Shared/SharedTask.h"

#include <QCoro/QCoroTask>
#include <QSet>

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>

namespace Vorazar {

class ScreenCaptureActivityCoordinator;
class ScreenRecordingAccess;
class Scheduler;

namespace Platform {
class Displays;
class WindowServer;
class Workspace;
} // namespace Platform

// The proxy animation's capture catalog: one listing of the on-screen windows and the displays,
// cached between runs, loaded ahead of time and shared by everyone who waits for it, and
// thrown away when what it describes has changed. Every load, reset and refresh advances the
// load generation; a finishing load stores its listing only while the generation is the one it
// started with. Also takes the one-shot still of a window the drag-restore animation shows.
//
// The proxy controller owns it beside its WindowProxyCaptureWarmup, which attaches itself as the
// observer: a finished load starts the warm-up and the stage-panel prefill, and a reset that
// invalidates warm status cancels the warm-up and forgets the warmed windows. The controller
// forwards its own operations here and resets the catalog on a display change (100 ms, warm
// status invalidated), a Space change (50 ms, invalidated) and a failed window capture (100 ms,
// invalidated). Main thread only; the collaborators must outlive it.
class WindowProxyCaptureCatalog {
public:
    using Content = Platform::ShareableContent;
    using ContentResult = Platform::CaptureResult<Content>;

    // The warm-up's side of the wiring.
    class Observer {
    public:
        virtual bool automaticWarmupEnabled() const = 0;
        // A load stored its listing: warm the frontmost window and prefill the stage panels.
        virtual void catalogDidLoad() = 0;
        // Cancel the warm-up and forget every warmed window.
        virtual void invalidateWarmStatus() = 0;

    protected:
        ~Observer() = default;
    };

    static constexpr std::uint64_t refreshDelayNanoseconds = 350'000'000;
    static constexpr std::uint64_t displayChangeResetDelayNanoseconds = 100'000'000;
    static constexpr std::uint64_t spaceChangeResetDelayNanoseconds = 50'000'000;
    static constexpr std::uint64_t captureFailureResetDelayNanoseconds = 100'000'000;
    // A window smaller than this is not worth warming.
    static constexpr double smallestWarmupSide = 64;
    static constexpr double fallbackStillScale = 2.0;

    WindowProxyCaptureCatalog(Platform::ScreenCapture &capture, ScreenRecordingAccess &access,
                              ScreenCaptureActivityCoordinator &coordinator, Platform::WindowServer &windowServer,
                              const Platform::Workspace &workspace, const Platform::Displays &displays,
                              Scheduler &scheduler);
    ~WindowProxyCaptureCatalog();
    WindowProxyCaptureCatalog(const WindowProxyCaptureCatalog &) = delete;
    WindowProxyCaptureCatalog &operator=(const WindowProxyCaptureCatalog &) = delete;

    // One observer at a time; nullptr detaches. Without one, warm-up counts as off.
    void setObserver(Observer *observer) { m_observer = observer; }
    Observer *observer() const { return m_observer; }

    // Loads at once when warm-up is on, capture is allowed and nothing is cached or loading.
    void start() { startShareableContentPrewarmIfAllowed(); }
    // Cancels and forgets the running load; the cached listing stays.
    void stop() { cancelShareableContentLoad(); }

    // The cached listing; a forced refresh drops it first (warm status kept). Otherwise joins the
    // running load, cancelling a delayed prewarm so that the caller never waits out its delay. A
    // caller whose load was superseded still gets the listing it waited for (not stored).
    QCoro::Task<ContentResult> loadShareableContent(bool forceRefresh);
    // The cached listing when it shows the display and every window on screen; else a request of
    // its own that no reset cancels, stored only when nothing else loads and nothing was reset.
    QCoro::Task<ContentResult> captureCatalog(QSet<std::uint32_t> windowIDs, std::uint32_t displayID);
    // A run about to start for a window the cached listing does not show on screen: the listing
    // is dropped and a load starts at once (unless one runs that is no delayed prewarm), which the
    // run joins instead of reloading after it found the window missing. Nothing without capture
    // permission; does not depend on warm-up being on.
    // A listed window of another owner than the expected one counts as not listed.
    void loadUnlessListed(std::uint32_t windowID, std::optional<std::int32_t> owner = std::nullopt);
    // The process is gone: its windows leave the cached listing, so that a window that takes one
    // of their numbers is never answered with the old window's entry.
    void forgetWindowsOf(std::int32_t processIdentifier);
    // Replaces the running load by one after the delay, keeping the cached listing meanwhile.
    // Nothing without capture permission; does not depend on warm-up being on.
    void refreshCaptureCatalog(std::uint64_t afterDelayNanoseconds);
    void scheduleShareableContentRefresh(std::uint64_t delayNanoseconds) { refreshCaptureCatalog(delayNanoseconds); }
    // Drops the listing and the load; with invalidatesWarmStatus also the warm-up state and the
    // cached permission answer. With a delay, and warm-up on and permission granted, loads again
    // after it (a delay of 0 loads at once and is no prewarm).
    void resetShareableContentCache(std::optional<std::uint64_t> prewarmDelayNanoseconds, bool invalidatesWarmStatus);
    void startShareableContentPrewarmIfAllowed();
    // Cancels and forgets the running load (warm-up switched off); the cached listing stays.
    void cancelShareableContentLoad();

    // The first window, front to back, of the frontmost application (never ours) on a layer not
    // below 0 and at least 64 x 64 points.
    std::optional<std::uint32_t> frontmostOnScreenWindowID();

    // One still of the window without its shadow, under an animation-capture reservation, at the
    // capture's point-pixel scale (else the main screen's, else 2.0), at most 16,000,000 pixels.
    // Cancelled without permission (before any load), for a window not on screen in the listing
    // or when no configuration fits; load and capture errors pass on.
    QCoro::Task<Platform::CaptureResult<WindowDragRestoreStill>> captureStill(std::uint32_t windowID, Size pointSize);

    // The first on-screen window of the listing with this number (and an owner that can be the
    // given one).
    static std::optional<Platform::ShareableWindow> onScreenWindow(const Content &content, std::uint32_t windowID,
                                                                   std::optional<std::int32_t> owner = std::nullopt);
    // A filter of the window alone, at the scale of the listed display under its centre (0 when
    // none is: the caller's fallback applies).
    static Platform::ContentFilter windowFilter(const Content &content, const Platform::ShareableWindow &window);

    const std::optional<Content> &cachedShareableContent() const { return m_cached; }
    // A listing the caller loaded itself and confirmed becomes the cached one.
    void storeShareableContent(Content content) { m_cached = std::move(content); }
    bool isLoading() const { return m_loadTask.has_value(); }
    bool loadIsDelayedPrewarm() const { return m_loadIsDelayedPrewarm; }
    std::uint64_t loadGeneration() const { return m_loadGeneration; }

private:
    SharedTask<ContentResult> startShareableContentLoad(std::uint64_t delayNanoseconds);
    QCoro::Task<> storeFinishedLoad(Lifetime::Token alive, std::uint64_t generation, SharedTask<ContentResult> task);
    static QCoro::Task<ContentResult> requestContent(Platform::ScreenCapture *capture, Scheduler *scheduler,
                                                     std::uint64_t delayNanoseconds, std::stop_token stop);
    bool automaticWarmupEnabled() const { return m_observer && m_observer->automaticWarmupEnabled(); }

    Platform::ScreenCapture &m_capture;
    ScreenRecordingAccess &m_access;
    ScreenCaptureActivityCoordinator &m_coordinator;
    Platform::WindowServer &m_windowServer;
    const Platform::Workspace &m_workspace;
    const Platform::Displays &m_displays;
    Scheduler &m_scheduler;
    Observer *m_observer = nullptr;

    std::optional<Content> m_cached;
    std::optional<SharedTask<ContentResult>> m_loadTask;
    std::uint64_t m_loadGeneration = 0;
    bool m_loadIsDelayedPrewarm = false;
    // Loads that end after the catalog is gone find it expired.
    Lifetime m_alive;
};

} // namespace Vorazar
