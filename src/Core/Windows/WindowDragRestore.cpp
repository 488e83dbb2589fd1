// The drag-away size restore: part of WindowManagerService. A window dragged out of the frame a
// layout put it in gets back the size it had before, under the pointer where it was grabbed;
// under a cover when one can be drawn, else written directly.

#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/WindowManagerService.h"

#include "Core/Windows/FrameAnimationSlot.h"
#include "Core/Windows/WindowDisplayReturn.h"
#include "Core/Windows/WindowRestoreFramePolicy.h"
#include "Features/Animations/WindowDragRestoreDriving.h"
#include "Features/Animations/WindowFrameWrite.h"
#include "Platform/Accessibility.h"
#include "Shared/Scheduler.h"

#include <cmath>

namespace Vorazar {

using Platform::AXElement;
using Anchoring = WindowDragRestoreMotion::Anchoring;

namespace {

QString truncatedSize(Size size)
{
    return QStringLiteral("%1x%2")
        .arg(static_cast<qint64>(std::trunc(size.width)))
        .arg(static_cast<qint64>(std::trunc(size.height)));
}

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Half a point either way is the same size.
constexpr double coveredStepThreshold = 0.5;
// A window that grows shows its new frame a refresh later than the cover's end.
constexpr double growingRevealDelay = 1.0 / 30.0;

} // namespace

// One restore in progress.
struct WindowManagerService::DragRestoreRun {
    QUuid key;
    std::uint32_t windowID = 0;
    Size size;
    Point grab;
    Rect frame;
    WindowAccessibilityTarget target;
    std::optional<std::int32_t> processIdentifier;
    std::function<Point()> pointer;
    Completion<bool> dragEnded;
    std::function<void(std::optional<Rect>)> completion;
    std::shared_ptr<WindowDragRestoreDriving> driver;
    std::shared_ptr<WindowAccessibilityExecutor> accessibility;
    std::shared_ptr<WindowAccessibilityExecutor> transactions;
    // Whether the window manager's pointer move was asked to end before the first write, and
    // what came of it.
    bool interactiveMoveChecked = false;
    Platform::InteractiveMoveEnd interactiveMove = Platform::InteractiveMoveEnd::none;
    // The pointer the window was last placed for.
    std::optional<Point> placedFor;
    // The last frame its writes asked.
    std::optional<Rect> asked;
    // The displays under where the window starts and the size it gets back, as every move
    // watches them: a display among them gone or reframed ends the restore.
    QList<ScreenGeometry::DisplayFrame> displays;

    Point pointerForPlacement()
    {
        placedFor = pointer();
        return *placedFor;
    }

    // Still the window's restore with the master switch on: null otherwise.
    const WindowManagerService *owningService(const WeakHandle &handle) const
    {
        const WindowManagerService *service = handle.get();
        if (!service || !service->masterEnabled())
            return nullptr;
        const auto it = service->m_dragRestoresInFlight.constFind(key);
        return it != service->m_dragRestoresInFlight.cend() && it->owned ? service : nullptr;
    }
    bool isCurrent(const WeakHandle &handle) const
    {
        const WindowManagerService *service = owningService(handle);
        return service && !service->m_screenGeometry.losesADisplay(displays);
    }
    // Still the window's restore, with the master switch on, that a display change ended.
    bool endedOnADisplayChange(const WeakHandle &handle) const
    {
        const WindowManagerService *service = owningService(handle);
        return service && service->m_screenGeometry.losesADisplay(displays);
    }
    bool ownsCover(const WeakHandle &handle) const
    {
        const WindowManagerService *service = handle.get();
        return service && service->m_dragRestoreCoverOwner == key;
    }
};

bool WindowManagerService::drawsDragRestoreMotion() const
{
    return m_preferences.windowAnimationsEnabled.value() && !m_interactionBackend.reduceMotion()
        && m_interactionBackend.screenRecordingGranted();
}

std::optional<std::pair<std::uint32_t, Size>>
WindowManagerService::restoreSizeForDragAway(AXElement element, const Rect &pressFrame,
                                             std::optional<std::uint32_t> knownWindowID)
{
    // Most drags have nothing to give back: no window lookup for them.
    if (m_restoreSizes.isEmpty())
        return std::nullopt;
    const std::optional<std::uint32_t> windowID = knownWindowID ? knownWindowID : windowIdentifier(element, pressFrame);
    if (!windowID)
        return std::nullopt;
    const std::optional<Size> size = m_restoreSizes.restoreSize(*windowID, pressFrame);
    if (!size)
        return std::nullopt;
    return std::pair(*windowID, *size);
}

void WindowManagerService::prepareDragRestore(AXElement element, const Rect &pressFrame,
                                              std::optional<std::uint32_t> knownWindowID)
{
    if (!drawsDragRestoreMotion())
        return;
    // The still shows the window as it stands in its layout, at the press size.
    if (const auto restore = restoreSizeForDragAway(element, pressFrame, knownWindowID))
        m_dragRestoreDriver->prepare(restore->first, pressFrame.size);
}

void WindowManagerService::discardDragRestorePreparation() { m_dragRestoreDriver->discardPreparation(); }

void WindowManagerService::restoreSize(Size size, AXElement element, std::uint32_t windowID, Point grabbedAt,
                                       const Rect &frame, std::function<Point()> pointer, Completion<bool> dragEnded,
                                       std::function<void(std::optional<Rect>)> completion)
{
    // Forgotten first, with a fresh sequence: a placement record that settles later cannot bring
    // the size back.
    m_restoreSizes.forget(windowID, std::nullopt);
    std::optional<WindowDragRestorePreparation> preparation =
        m_dragRestoreDriver->takePreparation(windowID, frame.size);

    if (m_frameAnimation->element() == element) {
        // Our own animation is moving this window: it wins.
        if (preparation)
            preparation->still.cancel();
        if (completion)
            completion(std::nullopt);
        return;
    }

    auto run = std::make_shared<DragRestoreRun>();
    run->windowID = windowID;
    run->size = size;
    run->grab = grabbedAt;
    run->frame = frame;
    run->target = m_compositorAccessibility->target(element, windowID);
    run->processIdentifier = m_accessibility.processIdentifier(element);
    run->pointer = std::move(pointer);
    run->dragEnded = std::move(dragEnded);
    run->completion = std::move(completion);
    run->driver = m_dragRestoreDriver;
    run->accessibility = m_compositorAccessibility;
    run->transactions = m_frameTransactions;
    run->displays = m_screenGeometry.displaysUnder({frame, Rect{frame.origin, size}});

    std::optional<WindowDragRestoreMotion> motion;
    if (drawsDragRestoreMotion()) {
        const double duration = WindowTransitionPolicy::clampedDuration(m_preferences.windowAnimationDuration.value());
        motion = WindowDragRestoreMotion::make(frame, grabbedAt, size, duration);
    }

    run->key = QUuid::createUuid();
    m_dragRestoresInFlight.insert(run->key, DragRestoreInFlight{windowID, element, size, true});
    diagnose(QStringLiteral("drag_restore_size_started"),
             {{QStringLiteral("window_id"), QString::number(windowID)},
              {QStringLiteral("start_frame"), IssueDemoEvent::describe(frame)},
              {QStringLiteral("restored_size"), truncatedSize(size)},
              {QStringLiteral("still_prepared"), boolText(preparation.has_value())}});

    const WeakHandle handle = weakHandle();
    [](WeakHandle handle, std::shared_ptr<DragRestoreRun> run, std::optional<WindowDragRestorePreparation> preparation,
       std::optional<WindowDragRestoreMotion> motion) -> QCoro::Task<> {
        // Like any task, the restore begins on a later turn, never inside the drag event.
        WindowManagerService *self = handle.get();
        if (self) {
            auto turn = self->m_scheduler.sleepNanoseconds(0);
            self = co_await handle.after(turn);
        }
        if (!self) {
            if (preparation)
                preparation->still.cancel();
            if (run->completion)
                run->completion(std::nullopt);
            co_return;
        }

        std::optional<bool> written;
        Anchoring anchoring = Anchoring::pointer;
        bool animated = false;
        bool covered = false;
        if (preparation && motion) {
            self->m_dragRestoreCoverOwner = run->key;
            auto covering = run->driver->cover(*preparation, *motion, run->pointer);
            covered = co_await covering;
            if (covered) {
                auto writing = restoreSizeUnderCover(handle, run, *motion);
                std::tie(written, anchoring) = co_await writing;
                animated = true;
            } else {
                preparation->still.cancel();
            }
        } else if (preparation) {
            preparation->still.cancel();
        }
        // Direct path: the size first, then the position for the pointer of that moment.
        const auto directOrigin = [run] {
            return WindowRestoreFramePolicy::frameRestoring(run->size, run->grab, run->frame,
                                                            run->pointerForPlacement())
                .origin;
        };
        if (!covered) {
            auto writing = writeDragRestoreFrame(handle, run, run->size, directOrigin, false);
            written = co_await writing;
        }
        const bool atRelease = run->interactiveMove == Platform::InteractiveMoveEnd::kept;
        if (atRelease) {
            // The window manager moves the window at its old size until the release: the cover
            // goes, and the size comes once the drag has ended where the user left the window.
            if (run->ownsCover(handle))
                run->driver->cancel();
            animated = false;
            written.reset();
            auto ending = run->dragEnded;
            const auto [ended, released] = co_await handle.after(ending);
            // On a turn of its own, never inside the release's event.
            self = ended;
            if (self && released) {
                auto turn = self->m_scheduler.sleepNanoseconds(0);
                self = co_await handle.after(turn);
            }
            if (self && released && run->isCurrent(handle)) {
                // Asked again: the window manager ends its move on its own copy of the release.
                run->interactiveMoveChecked = false;
                auto writing = writeDragRestoreFrame(handle, run, run->size, directOrigin, false);
                written = co_await writing;
            }
        }
        auto handingBack = handBackInteractiveMove(handle, run);
        co_await handingBack;

        auto finish = [&handle, &run] {
            if (WindowManagerService *service = handle.get())
                service->m_dragRestoresInFlight.remove(run->key);
        };
        if (!written || !run->isCurrent(handle)) {
            if (run->ownsCover(handle))
                run->driver->cancel();
            if (run->endedOnADisplayChange(handle)) {
                // Left on a display, as every road that ends on a display change leaves its window.
                WindowManagerService *service = handle.get();
                auto leaving = WindowDisplayReturn::leaveOnADisplay(
                    service->m_scheduler, service->m_frameAnimation->ledger(), run->accessibility, run->target,
                    [handle, run](const Rect &observed) -> std::optional<Rect> {
                        const WindowManagerService *service = handle.get();
                        if (!run->endedOnADisplayChange(handle))
                            return std::nullopt;
                        return service->m_screenGeometry.broughtBackOnto(observed, run->frame,
                                                                         Rect{run->frame.origin, run->size});
                    },
                    {}, run->key);
                const WindowDisplayReturn::Left left = co_await leaving;
                // Judged where it was written back, as it stands once that write is answered.
                if (left.back)
                    run->asked = left.back;
                if (WindowManagerService *service = handle.get())
                    service->followDragRestore(*run, left.standing(), true);
            } else if (WindowManagerService *service = handle.get()) {
                service->followDragRestore(*run, std::nullopt, false);
            }
            if (run->completion)
                run->completion(std::nullopt);
            finish();
            co_return;
        }

        auto reading = run->accessibility->frame(run->target);
        const auto [read, observed] = co_await handle.after(reading);
        self = read;

        if (animated && run->ownsCover(handle)) {
            if (*written && run->isCurrent(handle)) {
                if (observed)
                    anchoring = motion->anchoring(*observed, run->pointer());
                const double delay = motion->growsAfterMotion() ? growingRevealDelay : 0;
                auto revealing = run->driver->reveal(anchoring, delay);
                self = co_await handle.after(revealing);
            } else {
                run->driver->cancel();
            }
        }

        if (self) {
            self->diagnose(QStringLiteral("drag_restore_size_finished"),
                           {{QStringLiteral("window_id"), QString::number(run->windowID)},
                            {QStringLiteral("succeeded"), boolText(*written)},
                            {QStringLiteral("animated"), boolText(animated)},
                            {QStringLiteral("at_release"), boolText(atRelease)},
                            {QStringLiteral("anchoring"), animated ? toString(anchoring) : QStringLiteral("none")},
                            {QStringLiteral("observed_frame"),
                             observed ? IssueDemoEvent::describe(*observed) : QStringLiteral("unavailable")}});
        }
        if (WindowManagerService *service = handle.get())
            service->followDragRestore(*run, observed, false);
        if (run->completion)
            run->completion(run->isCurrent(handle) ? observed : std::nullopt);
        finish();
    }(handle, run, std::move(preparation), std::move(motion));
}

void WindowManagerService::followDragRestore(const DragRestoreRun &run, std::optional<Rect> observed,
                                             bool endedOnADisplayChange)
{
    // Followed as a move is where a write went unanswered or it ended on a display change: what
    // the window manager holds may still land, on a display that went away meanwhile. It makes no
    // report of its own.
    if (!run.asked || !(endedOnADisplayChange || m_frameAnimation->ledger()->unanswered(run.key))) {
        m_frameAnimation->ledger()->take(run.key);
        return;
    }
    WindowTransitionReport report;
    report.transition.id = run.key;
    report.placement = observed && standsAt(run.target.element, *observed, *run.asked)
        ? WindowPlacementOutcome::placed
        : WindowPlacementOutcome::cancelled;
    report.animation = WindowTransitionAnimationOutcome::cancelled();
    report.targetFrame = run.asked;
    report.observedFrame = observed;
    followAfterReport(report, std::nullopt, false,
                      {WindowReportedFrame{run.target.element, run.frame, *run.asked, observed}});
}

QCoro::Task<std::pair<std::optional<bool>, Anchoring>>
WindowManagerService::restoreSizeUnderCover(WeakHandle handle, std::shared_ptr<DragRestoreRun> run,
                                            WindowDragRestoreMotion motion)
{
    const Rect start = motion.startFrame();
    const Size restored = motion.restoredSize();
    const Size covered = motion.coveredSize();
    Anchoring anchoring = Anchoring::pointer;

    // A size smaller than the window's is written while the cover still hides it.
    if (std::abs(covered.width - start.size.width) > coveredStepThreshold
        || std::abs(covered.height - start.size.height) > coveredStepThreshold) {
        auto origin = [run, motion, covered] {
            return motion.frame(covered, run->pointerForPlacement(), Anchoring::pointer).origin;
        };
        auto writing = writeDragRestoreFrame(handle, run, covered, origin, false);
        const std::optional<bool> written = co_await writing;
        if (!written || !*written)
            co_return std::pair(written, Anchoring::pointer);
        if (!run->isCurrent(handle))
            co_return std::pair(std::optional(true), Anchoring::pointer);
        auto reading = run->accessibility->frame(run->target);
        if (const std::optional<Rect> observed = co_await reading)
            anchoring = motion.anchoring(*observed, run->pointer());
    }
    if (!run->isCurrent(handle))
        co_return std::pair(std::optional<bool>(), anchoring);

    const bool grows = restored.width > start.size.width || restored.height > start.size.height;
    if (run->ownsCover(handle)) {
        auto moving = run->driver->move(anchoring);
        const bool arrived = co_await moving;
        if (!grows || !run->isCurrent(handle))
            co_return std::pair(arrived || !grows ? std::optional(true) : std::nullopt, anchoring);
    } else if (!grows || !run->isCurrent(handle)) {
        co_return std::pair(grows ? std::nullopt : std::optional(true), anchoring);
    }

    // The grown size once the cover shows it: the position first, so the window never reaches
    // beyond the cover.
    auto origin = [run, motion, restored, anchoring] {
        return motion.frame(restored, run->pointerForPlacement(), anchoring).origin;
    };
    auto writing = writeDragRestoreFrame(handle, run, restored, origin, true);
    const std::optional<bool> written = co_await writing;
    co_return std::pair(written, anchoring);
}

QCoro::Task<std::optional<bool>> WindowManagerService::writeDragRestoreFrame(WeakHandle handle,
                                                                             std::shared_ptr<DragRestoreRun> run,
                                                                             Size size, std::function<Point()> origin,
                                                                             bool positionFirst)
{
    ImmediateFrameWriteSteps steps;
    steps.isCurrent = [handle, run] { return run->isCurrent(handle); };
    steps.operation = [handle, run, size, origin, positionFirst](std::optional<Rect>) -> QCoro::Task<bool> {
        if (!run->isCurrent(handle))
            co_return false;
        if (!run->interactiveMoveChecked) {
            // A window manager that moves the window for the held button would put its old size
            // back at the next motion: its move ends before the first write.
            run->interactiveMoveChecked = true;
            auto cancelling =
                run->accessibility->execute([element = run->target.element](Platform::Accessibility &client) {
                    return client.cancelInteractiveMove(element);
                });
            run->interactiveMove = (co_await cancelling).value_or(Platform::InteractiveMoveEnd::none);
            // Its move would undo the write: nothing is written before the release.
            if (!run->isCurrent(handle) || run->interactiveMove == Platform::InteractiveMoveEnd::kept)
                co_return false;
        }
        using Attribute = WindowAccessibilityExecutor::Attribute;
        const auto attribute = [&](bool position) {
            return position ? Attribute::makePosition(origin()) : Attribute::makeSize(size);
        };
        auto writing = writeDragRestoreAttributes(handle, run, size, origin,
                                                  {attribute(positionFirst), attribute(!positionFirst)});
        if (!co_await writing)
            co_return false;
        if (positionFirst || !run->isCurrent(handle))
            co_return true;
        // fluxbox resizes a window it is asked to move alone (by the height of its title bar): where
        // the move changed the size, it is asked once more.
        auto reading = run->accessibility->frame(run->target);
        const std::optional<Rect> moved = co_await reading;
        if (!moved || !run->isCurrent(handle)
            || (std::abs(moved->width() - size.width) <= 1 && std::abs(moved->height() - size.height) <= 1))
            co_return true;
        auto again = writeDragRestoreAttributes(handle, run, size, origin, {attribute(false)});
        co_return co_await again;
    };
    auto session = withImmediateFrameWriteSession(run->processIdentifier, run->transactions, std::move(steps));
    const std::optional<bool> outcome = co_await session;
    co_return outcome;
}

QCoro::Task<bool> WindowManagerService::writeDragRestoreAttributes(WeakHandle handle,
                                                                   std::shared_ptr<DragRestoreRun> run, Size size,
                                                                   std::function<Point()> origin,
                                                                   QList<WindowAccessibilityAttribute> writes)
{
    WindowManagerService *self = handle.get();
    if (!self)
        co_return false;
    const Rect frame{origin(), size};
    WindowFrameWrite::Closures closures;
    // The pointer goes on moving between the writes: a position is where it asks the window now,
    // and that frame is the one asked.
    closures.write = [executor = run->accessibility, run, origin, size,
                      ledger = self->m_frameAnimation->ledger()](WindowAccessibilityAttribute attribute) {
        if (attribute.kind == WindowAccessibilityAttribute::Kind::position) {
            const Rect now{origin(), size};
            attribute = WindowAccessibilityExecutor::Attribute::makePosition(now.origin);
            run->asked = now;
            ledger->noteAsked(run->key, run->target.element, now);
        }
        return executor->write(attribute, run->target);
    };
    closures.isCurrent = [handle, run] { return run->isCurrent(handle); };
    run->asked = frame;
    auto writing = WindowFrameWrite::write(
        self->m_scheduler, self->m_frameAnimation->ledger(),
        {.move = run->key, .window = run->target.element, .frame = frame, .writes = std::move(writes), .paced = false},
        std::move(closures));
    co_return (co_await writing).completed;
}

QCoro::Task<> WindowManagerService::handBackInteractiveMove(WeakHandle handle, std::shared_ptr<DragRestoreRun> run)
{
    // The pointer function may reach into the caller's services, gone with this one.
    if (run->interactiveMove != Platform::InteractiveMoveEnd::ended || !handle.get())
        co_return;
    run->interactiveMove = Platform::InteractiveMoveEnd::none;
    // From the point the window was placed for, so the grab stays under the pointer however
    // far it went meanwhile.
    const Point from = run->placedFor ? *run->placedFor : run->pointer();
    auto resuming = run->accessibility->execute([element = run->target.element, from](Platform::Accessibility &client) {
        client.resumeInteractiveMove(element, from);
        return true;
    });
    co_await resuming;
}

} // namespace Vorazar
