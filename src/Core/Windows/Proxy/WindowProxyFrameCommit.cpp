// The proxy frame commit: part of WindowProxyTransitionCoordinator. While the proxy controller
// shows the captured window moving, the real window's frame is written underneath, only where the
// stage hides it. A commit first makes sure the window is still where the system put it, picks the
// write order whose intermediate frame stays on covered displays, asks the stage to cover every
// frame of the write (publishing more coverage once), records the frames as pending and writes
// them through the one door (WindowFrameWrite::write).

#include "Core/Windows/Proxy/WindowProxyTransitionCoordinator.h"

#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/FrameAnimationSlot.h"
#include "Core/Windows/Inventory/CGWindowListEntry.h"
#include "Core/Windows/Proxy/WindowProxyTransitionHost.h"
#include "Features/Animations/Proxy/WindowProxyCommitGating.h"
#include "Features/Animations/WindowFrameWrite.h"
#include "Features/Animations/WindowFrameWriteOrderPolicy.h"
#include "Features/Diagnostics/IssueDemoEvent.h"
#include "Platform/Accessibility.h"
#include "Platform/WindowServer.h"
#include "Shared/Scheduler.h"

#include <algorithm>

namespace Vorazar {

using Platform::AXElement;
using Platform::AXError;

namespace {

// One display frame at 60 Hz, in nanoseconds.
constexpr std::uint64_t settlePauseNanoseconds = 16'666'667;

} // namespace

// Reads the window's real frame, takes it as the start of the write only if it can be accounted
// for, and then writes frame with at most one round of extra coverage. The result is sourceChanged
// when the run was lost, the start frame was not accepted or the stage would not cover the write,
// and failed when no order fits on the first pass or the write did not complete. Only a completed
// write gives committed.
QCoro::Task<WindowProxyAnimationCommitResult>
WindowProxyTransitionCoordinator::commitWindowProxyFrame(Rect frame, AXElement element, Rect expectedCurrentFrame,
                                                         QUuid animationIdentifier, std::uint32_t displayID,
                                                         std::stop_token token)
{
    using Result = WindowProxyAnimationCommitResult;
    // The coordinator can go away at any suspension, so it is reached afterwards through this
    // handle. The executor and gate are held as shared copies and outlive it.
    const WeakHandle handle = weakHandle();
    const std::shared_ptr<WindowAccessibilityExecutor> executor = m_compositorAccessibility;
    const std::shared_ptr<WindowProxyCommitGating> gate = m_proxyCommitGate;
    // The commit is current while its run is the service's, on the displays it watches, and the
    // master switch is on: nothing is written onto a display that went away.
    const auto current = [animationIdentifier, token](const WindowProxyTransitionCoordinator &self) {
        return !token.stop_requested() && self.m_frameAnimation.isCurrentOn(animationIdentifier, self.m_screenGeometry)
            && self.masterEnabled();
    };
    // The same test for a caller without a coordinator at hand: it looks the handle up each time,
    // so it also answers false once the coordinator is gone.
    const auto isCurrent = [handle, current] {
        const WindowProxyTransitionCoordinator *self = handle.get();
        return self && current(*self);
    };
    if (!gate || !isCurrent())
        co_return Result::sourceChanged;

    auto reading = executor->frame(animationTarget(element), token);
    // The owner comes back null when the coordinator is gone or current no longer holds, which the
    // loop checks before it uses self.
    const auto read = co_await handle.after(reading, current);
    std::optional<Rect> observed = read.value;
    WindowProxyTransitionCoordinator *self = read.owner;

    // The second pass is reached only through the continue after coverage was published. It judges
    // everything anew from the fresh reading and may not publish again, so the loop cannot go on
    // asking for coverage.
    for (const bool mayPublish : {true, false}) {
        if (!self)
            co_return Result::sourceChanged;
        // Frames still pending from an earlier commit explain where the window stands only if they
        // were written to this same element; for another window the list is empty.
        const QList<Rect> pending = self->m_pendingCompositorElement && *self->m_pendingCompositorElement == element
            ? self->m_pendingCompositorFrames.frames
            : QList<Rect>{};
        // Asked for on each pass, because publishing coverage can change which displays are still
        // uncovered.
        const QList<Rect> avoiding = gate->uncoveredDisplayFrames();
        const double padding = gate->commitBackdropPadding();

        // The observed frame starts the write when it is a frame of ours, or the start of a
        // proxy prepared earlier and handed to this run; in both cases the prepared proxy's
        // proof must agree.
        std::optional<Rect> source;
        const std::optional<std::uint32_t> windowID = self->m_frameAnimation.windowID();
        const std::optional<std::int32_t> pid = self->m_accessibility.processIdentifier(element);
        bool accepted = WindowAnimationCommitSourcePolicy::decision(true, observed, expectedCurrentFrame, pending,
                                                                    avoiding, padding)
            == WindowAnimationCommitSourcePolicy::Decision::accepted;
        // The way in for a proxy prepared earlier. It needs both views of the window to agree: the
        // frame read through accessibility and the one the window server lists, each checked
        // against the same expected frame and target. The listed entry must also belong to the
        // element's process.
        if (!accepted && windowID && pid && gate->hasPreparationCommitSourceProof(token)) {
            namespace Option = Platform::WindowListOption;
            const QList<CGWindowListEntry> listed = CGWindowListEntry::copy(
                self->m_windowServer, Option::includingWindow | Option::excludeDesktopElements, *windowID);
            const auto entry = std::find_if(listed.cbegin(), listed.cend(),
                                            [&](const CGWindowListEntry &e) { return e.id == *windowID; });
            accepted = entry != listed.cend() && entry->processIdentifier == *pid
                && gate->acceptsPreparationCommitSource(observed, expectedCurrentFrame, frame, animationIdentifier,
                                                        *windowID, *pid)
                && gate->acceptsPreparationCommitSource(entry->frame, expectedCurrentFrame, frame, animationIdentifier,
                                                        *windowID, *pid);
        }
        // Even a frame accepted above must pass this check. Without an observed frame or a window
        // ID, source stays empty and nothing is written.
        if (accepted && observed && windowID
            && gate->refreshPreparationCommitInput(observed, expectedCurrentFrame, frame, pending, animationIdentifier,
                                                   *windowID, pid)) {
            source = observed;
        }
        if (!source)
            co_return Result::sourceChanged;

        // The order is worked out from the frame the window really has, not the expected one,
        // since the frame between the two writes depends on where it starts.
        const std::optional<WindowFrameWriteOrder> order =
            WindowFrameWriteOrderPolicy::preferredOrder(*source, frame, avoiding, padding);
        if (!order)
            co_return mayPublish ? Result::failed : Result::sourceChanged;

        if (!gate->canCommitFrame(*source, frame, *order, token)) {
            if (!mayPublish)
                co_return Result::sourceChanged;
            // Publishing suspends, so self is taken anew from the result and the checks of this
            // pass no longer count.
            auto publishing = gate->publishCommitCoverage(*source, frame, *order, token);
            const auto published = co_await handle.after(publishing, current);
            if (!published.value || !(self = published.owner))
                co_return Result::sourceChanged;
            // The window may have moved while coverage was being published, so the next pass
            // starts from a new reading.
            auto rereading = executor->frame(self->animationTarget(element), token);
            const auto reread = co_await handle.after(rereading, current);
            observed = reread.value;
            self = reread.owner;
            continue;
        }

        // The write.
        self->m_pendingCompositorElement = element;
        // Recorded before the first write, so that a later commit finding the window partway can
        // recognise the frame as one of ours. The element and the frames belong together: the
        // frames are only used when the element matches. They stay recorded when the write fails,
        // and commitDidPublish retires them once a frame is verified.
        self->m_pendingCompositorFrames.begin(animationIdentifier, *source, frame, *order);
        const QUuid transitionID =
            self->m_frameAnimation.transition() ? self->m_frameAnimation.transition()->id : animationIdentifier;
        const WindowAccessibilityTarget target = self->animationTarget(element);
        WindowFrameWrite::Closures closures;
        // Captures copies and no coordinator, so a write under way does not depend on its
        // lifetime.
        closures.write = [executor, target, token](WindowAccessibilityAttribute attribute) {
            return executor->write(attribute, target, token);
        };
        closures.isCurrent = isCurrent;
        auto sequence = WindowFrameWrite::write(
            self->m_scheduler, self->m_frameAnimation.ledger(),
            {transitionID, element, frame,
             WindowFrameWriteOrderPolicy::attributes(self->m_frameAnimation.ledger()->unchangedFrom(element, *source),
                                                     frame, *order, true, false)},
            std::move(closures), token);
        // Unlike current, this does not compare the displays with the screen geometry, so a write
        // that stopped over a display change can still report its own result.
        const auto writeCurrent = [animationIdentifier, token](const WindowProxyTransitionCoordinator &self) {
            return !token.stop_requested() && self.isCurrentAnimation(animationIdentifier);
        };
        const auto [owner, written] = co_await handle.after(sequence, writeCurrent);
        if (!(self = owner))
            co_return Result::sourceChanged;
        if (written.completed)
            co_return Result::committed;
        // A write can also end incomplete without an attribute error; it then returns failed with
        // no diagnosis.
        if (const auto &failure = written.failure) {
            self->diagnose(QStringLiteral("proxy_commit_failed"),
                           {{QStringLiteral("transition_id"), uuidText(transitionID)},
                            {QStringLiteral("reason"), rawValue(WindowAnimationFailureReason::commitWriteFailed)},
                            {QStringLiteral("ax_attribute"), toString(failure->first)},
                            {QStringLiteral("ax_error"), QString::number(Platform::code(failure->second))},
                            {QStringLiteral("start_frame"), IssueDemoEvent::describe(*source)},
                            {QStringLiteral("target_frame"), IssueDemoEvent::describe(frame)},
                            {QStringLiteral("display_id"), QString::number(displayID)}});
        }
        co_return Result::failed;
    }
    co_return Result::sourceChanged;
}

// Waits one display frame so the window can come to rest, then reads where it is. Gives nothing
// when the pause was cut short, the run was lost or the frame could not be read; restageProxyRun
// then leaves the window unstaged.
QCoro::Task<std::optional<Rect>>
WindowProxyTransitionCoordinator::settledFrame(AXElement element, QUuid animationIdentifier, std::stop_token token)
{
    const WeakHandle handle = weakHandle();
    const std::shared_ptr<WindowAccessibilityExecutor> executor = m_compositorAccessibility;
    auto pausing = m_scheduler.sleepNanoseconds(settlePauseNanoseconds, token);
    const auto current = [animationIdentifier, token](const WindowProxyTransitionCoordinator &self) {
        return !token.stop_requested() && self.isCurrentAnimation(animationIdentifier);
    };
    const auto [self, paused] = co_await handle.after(pausing, current);
    if (paused != SleepResult::completed || !self)
        co_return std::nullopt;
    // The run is not checked again after this reading; restageProxyRun does that when it awaits
    // the result.
    auto reading = executor->frame(self->animationTarget(element), token);
    co_return co_await reading;
}

} // namespace Vorazar
