#pragma once

#include "Features/Animations/WindowProxyCaptureCatalog.h"
#include "Shared/Lifetime.h"
#include "Shared/SharedTask.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Vorazar {

class ScreenCaptureActivityCoordinator;
class ScreenRecordingAccess;
class Scheduler;

namespace Platform {
class ScreenCapture;
}

// What the warm-up reads of the proxy controller that owns it and of its stage-panel pool.
class WindowProxyWarmupHost {
public:
    // A run's capture is in flight.
    virtual bool hasInFlightCapture() const = 0;
    // An operation owns the stage (a preparation bridge counts).
    virtual bool hasOperation() const = 0;
    // A stage panel of the pool is lent and still exists.
    virtual bool hasOpenStage() const = 0;
    // The pool's own switch: off cancels its prefill and drops its idle panels.
    virtual void setStagePanelsEnabled(bool enabled) = 0;
    virtual void prefillStagePanels(std::function<bool()> isIdle) = 0;

protected:
    ~WindowProxyWarmupHost() = default;
};

// Capture warm-up: before a window's first proxy run, a small still of it (dropped) puts it into
// the set of warmed windows, which earns its runs the short preparation budget; the catalog is
// loaded on the way. Also keeps a run's capture that missed its deadline going as a warm-up
// (promotion), and at the start of the next run waits for, keeps or cancels the warm-up.
//
// One warm-up at a time. Every start, promotion and cancellation advances the warm-up generation;
// a finishing warm-up clears the slot only while the generation is its own. The warmed set grows
// (finished warm-ups, finished promoted captures, successful run captures through noteWarmed)
// until a catalog reset that invalidates warm status empties it. Each warmed number keeps the
// process that owned it (0: unknown): a window of another process that took the number is not
// warmed, and a process that is gone takes its windows out of the set.
//
// The proxy controller owns it beside the catalog (it attaches itself as the catalog's observer
// and detaches when destroyed) and forwards its operations. Main thread only; the collaborators
// must outlive it.
class WindowProxyCaptureWarmup final : public WindowProxyCaptureCatalog::Observer {
public:
    // The warm-up still, whatever the window's size.
    static constexpr int stillSide = 128;
    // The share of the remaining preparation deadline a run waits for a promoted capture.
    static constexpr double promotedWaitShare = 0.4;

    WindowProxyCaptureWarmup(WindowProxyCaptureCatalog &catalog, WindowProxyWarmupHost &host,
                             Platform::ScreenCapture &capture, ScreenRecordingAccess &access,
                             ScreenCaptureActivityCoordinator &coordinator, Scheduler &scheduler,
                             std::function<bool()> reduceMotion, bool automaticWarmupEnabled);
    ~WindowProxyCaptureWarmup();
    WindowProxyCaptureWarmup(const WindowProxyCaptureWarmup &) = delete;
    WindowProxyCaptureWarmup &operator=(const WindowProxyCaptureWarmup &) = delete;

    // Cancels the warm-up; the warmed set stays.
    void stop() { cancelWarmup(); }

    // Starts a warm-up of the window (the frontmost one when none is given) unless warm-up is off,
    // capture is not allowed, reduce motion is on, a run captures or owns the stage, a stage panel
    // is lent, there is no target or it is warmed already. A running warm-up stays unless
    // `interrupting` names another window, which cancels it.
    void startWindowCaptureWarmupIfNeeded(std::optional<std::uint32_t> windowID, bool interrupting);
    // A press that may begin a drag: warm the window, reloading the catalog at once when it does
    // not list the window on screen.
    void prepareForInteractiveTransition(std::uint32_t windowID);
    // An application became active: warm its front window (nothing for 0).
    void prewarmCapture(std::uint32_t windowID);
    // The controller has given up its in-flight capture of the window (it no longer owns it): the
    // capture goes on as this warm-up, replacing any other. `succeeded` answers whether it
    // produced its images; its result is all that is kept.
    void promoteCaptureToWarmup(std::uint32_t windowID, SharedTask<bool> succeeded,
                                std::optional<std::int32_t> owner = std::nullopt);
    // At a run's admission: cancels a warm-up of another window or a plain one that is not
    // capturing, keeps a capturing plain one of the run's window, and waits for a promoted capture
    // of it for at most 40 % of what is left of the deadline (startedAt in uptime seconds),
    // cancelling it when that passes.
    QCoro::Task<> finishWarmup(std::uint32_t preferring, double startedAt, double deadline);
    void cancelWarmup();
    // Also the stage-panel pool's switch. Off cancels the warm-up and the catalog load but keeps
    // the catalog and the warmed set; on prewarms the catalog, warms the frontmost window once it
    // is there and prefills the pool.
    void setAutomaticWarmupEnabled(bool enabled);
    void prefillStagePanels();
    // The window is given and has completed a capture.
    bool canStartWarmCompositor(std::optional<std::uint32_t> windowID) const;

    // The window has completed a capture since the last reset that invalidated warm status, under
    // an owner that can be the given one.
    bool isWarmed(std::uint32_t windowID, std::optional<std::int32_t> owner = std::nullopt) const;
    // A run's capture of the window succeeded.
    void noteWarmed(std::uint32_t windowID, std::optional<std::int32_t> owner = std::nullopt);
    // The process is gone: its windows are no longer warmed.
    void forgetWindowsOf(std::int32_t processIdentifier);
    QSet<std::uint32_t> warmedWindowIDs() const;

    bool hasWarmup() const { return m_task.has_value(); }
    std::optional<std::uint32_t> warmupWindowID() const { return m_windowID; }
    bool warmupIsPromotedCapture() const { return m_isPromotedCapture; }
    bool warmupIsCapturing() const { return m_isCapturing; }
    std::uint64_t warmupGeneration() const { return m_generation; }

    // WindowProxyCaptureCatalog::Observer
    bool automaticWarmupEnabled() const override { return m_enabled; }
    void catalogDidLoad() override;
    void invalidateWarmStatus() override;

private:
    QCoro::Task<bool> runWarmup(Lifetime::Token alive, std::uint64_t generation, std::uint32_t target,
                                std::stop_token stop);
    QCoro::Task<> performWindowCaptureWarmup(Lifetime::Token alive, std::uint32_t target, std::stop_token stop);
    QCoro::Task<bool> runPromoted(Lifetime::Token alive, std::uint64_t generation, std::uint32_t windowID,
                                  std::optional<std::int32_t> owner, SharedTask<bool> succeeded, std::stop_token stop);
    static QCoro::Task<Platform::CaptureResult<QImage>> captureStill(Platform::ScreenCapture *capture,
                                                                     ScreenCaptureActivityCoordinator *coordinator,
                                                                     Platform::ContentFilter filter,
                                                                     std::stop_token stop);
    // The target, unless warmed already or not on screen in the listing.
    std::optional<Platform::ShareableWindow> resolveWindow(const WindowProxyCaptureCatalog::Content &content,
                                                           std::uint32_t target) const;
    void clearSlot();
    // The owner the cached listing gives the window; none when it does not list it.
    std::optional<std::int32_t> listedOwner(std::uint32_t windowID) const;

    WindowProxyCaptureCatalog &m_catalog;
    WindowProxyWarmupHost &m_host;
    Platform::ScreenCapture &m_capture;
    ScreenRecordingAccess &m_access;
    ScreenCaptureActivityCoordinator &m_coordinator;
    Scheduler &m_scheduler;
    std::function<bool()> m_reduceMotion;
    bool m_enabled;

    // A warm-up exists exactly while the task is set.
    std::optional<SharedTask<bool>> m_task;
    std::optional<std::uint32_t> m_windowID;
    bool m_isPromotedCapture = false;
    bool m_isCapturing = false;
    std::uint64_t m_generation = 0;
    // Warmed window numbers and the process that owned each (0: unknown).
    QHash<std::uint32_t, std::int32_t> m_warmedWindows;
    Lifetime m_alive;
};

} // namespace Vorazar
