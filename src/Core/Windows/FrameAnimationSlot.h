#pragma once

#include "Core/Windows/ScreenGeometry.h"
#include "Features/Animations/WindowFrameWrite.h"
#include "Features/Diagnostics/WindowTransitionIdentifier.h"
#include "Platform/AXValue.h"
#include "Shared/Geometry.h"

#include <QHash>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Vorazar {

// The window service's one current frame animation: a single-window run (immediate, sampled or
// proxy) or a tiling run, which share it. The service owns it; the tiling and proxy parts are
// handed it. Main thread only.
//
// Invariant:
// - At most one run is current, named by its identifier; nothing of a run is kept without it, and
//   becoming current replaces all of the previous run's state.
// - Only cancel() stops the current run's task. Becoming current, release(), clear() and finish()
//   let the task go without stopping it; a replaced run finds itself no longer current after its
//   next suspension.
// - clear() and cancel() always, and finish() of the current run, leave the slot empty and tell
//   the run-cleared listener once, before it empties.
// - cancel() always, and finish() of the current run, tell the tiling-end listener first (a live
//   tiling may outlast its run, so a cancel reaches it even with no run current).
// - finish() of a run that is not current changes nothing and tells nobody.
// - release() keeps the run current and lets go of its task and transition only.
class FrameAnimationSlot {
public:
    // How the slot's run ended, as the tiling hears it.
    enum class Ending {
        finished,
        cancelled,
        cancelledKeepingTilingStage, // a tiling request that takes the stage over
    };

    FrameAnimationSlot() = default;
    FrameAnimationSlot(const FrameAnimationSlot &) = delete;
    FrameAnimationSlot &operator=(const FrameAnimationSlot &) = delete;

    // --- Listeners (one each; an empty function removes it) ------------------------------------

    // The tiling: no tiling is live once the slot's run ended.
    void setTilingEndListener(std::function<void(Ending)> listener) { m_tilingEnded = std::move(listener); }
    // The proxy transition: its run's bookkeeping goes with the slot's run.
    void setRunClearedListener(std::function<void()> listener) { m_runCleared = std::move(listener); }

    // --- The current run --------------------------------------------------------------------------

    bool isCurrent(const QUuid &id) const { return m_run && m_run->identifier == id; }
    bool isActive() const { return m_run.has_value(); }
    std::optional<QUuid> identifier() const;
    // None once released.
    std::optional<WindowTransitionIdentifier> transition() const;
    // What stops the run's task; none once released.
    std::optional<std::stop_source> task() const;
    // The window a single-window run moves, its number, and where it is heading.
    std::optional<Platform::AXElement> element() const;
    std::optional<std::uint32_t> windowID() const;
    std::optional<std::uint32_t> destinationDisplayID() const;
    std::optional<Rect> destinationFrame() const;
    // Where the current run's windows started, as watchDisplaysUnder was given them.
    QList<Rect> starts() const;
    // The last run, single-window or tiling, that took `element` on. A move followed after its
    // report is left alone once another run moves its window; runs of other windows leave it be.
    std::optional<QUuid> lastRunOf(Platform::AXElement element) const;
    // The one window run `run` moves, current or not, while no later run took it on.
    std::optional<Platform::AXElement> windowOf(const QUuid &run) const;
    // What every run's frame writes asked of each window (WindowFrameWrite::write notes it), kept
    // past the run until its report takes it.
    const std::shared_ptr<WindowFrameWriteLedger> &ledger() const { return m_ledger; }

    // The current run heads elsewhere (the application constrained it, or a second command joined
    // it); nothing while no run is current. The display stays unless one is given. The run then
    // watches the displays under its starts and this target, unless one it watched already
    // changed: that run ends on a live display whatever its new target.
    void retarget(const ScreenGeometry &geometry, Rect frame, std::optional<std::uint32_t> displayID = std::nullopt);
    // The displays the current run watches: each one under where a window of the run starts or
    // under its target, as the geometry has them now. A display a window only passes over on its
    // way is not watched. Nothing while no run is current.
    void watchDisplaysUnder(const ScreenGeometry &geometry, const QList<Rect> &starts, const QList<Rect> &targets);
    // A run that ends on the desktop as it has become watches every display from then on.
    void watchEveryDisplay(const ScreenGeometry &geometry);
    QList<ScreenGeometry::DisplayFrame> displays() const;
    // Whether a display the current run watches is gone or has another frame in `geometry`:
    // nothing more of the run is written then. A display added, or any other display changed,
    // leaves the run alone.
    bool lostADisplay(const ScreenGeometry &geometry) const;
    // Whether run `id` is still current: the slot's run, every display it watches as it was.
    bool isCurrentOn(const QUuid &id, const ScreenGeometry &geometry) const
    {
        return isCurrent(id) && !lostADisplay(geometry);
    }

    // --- Operations -------------------------------------------------------------------------------

    // Makes a single-window run the current one under its transition's id and answers the token
    // its task watches.
    std::stop_token becomeCurrent(const WindowTransitionIdentifier &transition, Platform::AXElement element,
                                  std::optional<std::uint32_t> windowID, std::optional<std::uint32_t> displayID,
                                  Rect target);
    // Makes a tiling run (or a tiling successor) the current one under `identifier`; it moves
    // `windows`, and no single window.
    std::stop_token becomeCurrentTiling(const QUuid &identifier, const WindowTransitionIdentifier &transition,
                                        const QList<Platform::AXElement> &windows);
    // A tiling successor carried the stage on: the run stays current without its task and transition.
    void release();
    // Empties the slot; the task is let go.
    void clear();
    // Ends the current run: the tiling hears it, the slot empties, then the task is asked to stop
    // (a task waiting on its token resumes inside this call and finds itself no longer current).
    void cancel(bool preservingTilingStage);
    // The run `ifCurrent` ended by itself: the tiling hears it and the slot empties. Nothing when
    // another run is current.
    void finish(const QUuid &ifCurrent);

private:
    struct Run {
        QUuid identifier;
        std::optional<WindowTransitionIdentifier> transition;
        std::optional<std::stop_source> task;
        std::optional<Platform::AXElement> element;
        std::optional<std::uint32_t> windowID;
        std::optional<std::uint32_t> destinationDisplayID;
        std::optional<Rect> destinationFrame;
        QList<Rect> starts;
        QList<ScreenGeometry::DisplayFrame> displays;
    };
    std::stop_token become(Run run);
    void noteMoving(Platform::AXElement element, const QUuid &run);

    std::optional<Run> m_run;
    const std::shared_ptr<WindowFrameWriteLedger> m_ledger = std::make_shared<WindowFrameWriteLedger>();
    QHash<Platform::AXElement, QUuid> m_lastRunOf;
    std::function<void(Ending)> m_tilingEnded;
    std::function<void()> m_runCleared;
};

} // namespace Vorazar
