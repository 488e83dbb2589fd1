// Accessibility frame writes of transitions: part of WindowManagerService. Another
// application's window moves by its "AXPosition" and "AXSize" attributes, written in the order
// that keeps the frame it shows between the writes on its display. cannotComplete (the
// application did not answer in time) is the one error worth a second attempt.

#include "Core/Windows/WindowManagerService.h"

#include "Core/Accessibility/AccessibilityElement.h"
#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/FrameAnimationSlot.h"
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"
#include "Features/Animations/WindowFrameWrite.h"
#include "Features/Animations/WindowFrameWriteOrderPolicy.h"
#include "Platform/AXNames.h"
#include "Platform/Accessibility.h"

namespace Vorazar {

namespace AX = Platform::AXName;
using Platform::AXElement;
using Platform::AXError;

namespace {

// After a native placement the catalog is read again this much later, in nanoseconds.
constexpr std::uint64_t nativePlacementCatalogRefreshDelay = 350'000'000;

QString describeFrame(const std::optional<Rect> &frame)
{
    return frame ? IssueDemoEvent::describe(*frame) : QStringLiteral("unknown");
}

// The error codes of one failed write: the code for its own attribute, 0 for the other.
WindowAccessibilityWriteErrors writeErrors(const WindowAccessibilityAttribute &attribute, AXError error)
{
    const bool position = attribute.kind == WindowAccessibilityAttribute::Kind::position;
    return {position ? Platform::code(error) : 0, position ? 0 : Platform::code(error)};
}

bool changesOrigin(const Rect &from, const Rect &to)
{
    // A coordinate that is not a number never equals anything, so it counts as a change.
    return !(from.minX() == to.minX() && from.minY() == to.minY());
}

} // namespace

bool WindowManagerService::isAttributeSettable(const QString &name, AXElement element)
{
    if (m_interactionBackend.attributeSettable)
        return m_interactionBackend.attributeSettable(name, element);
    const Platform::AXSettableResult result = m_accessibility.isAttributeSettable(element, name);
    return result.error == AXError::success && result.settable;
}

bool WindowManagerService::canSetFrame(const Rect &start, const Rect &target, AXElement element)
{
    if (changesOrigin(start, target) && !isAttributeSettable(AX::position, element))
        return false;
    if (start.size == target.size)
        return true;
    return isAttributeSettable(AX::size, element);
}

bool WindowManagerService::isHeldInTile(AXElement element)
{
    // Unanswered, the write goes on: it waits at the window manager, and following tells where
    // the window ends.
    return !m_interactionBackend.attributeSettable && m_accessibility.holdsInTile(element) == Platform::TileHold::held;
}

bool WindowManagerService::isEligibleForWindowProxy(AXElement element)
{
    if (m_interactionBackend.proxyEligible)
        return m_interactionBackend.proxyEligible(element);
    const AccessibilityElement window(m_accessibility, element);
    const Platform::AXBatchResult batch = window.readAttributeValues({AX::subrole, AX::sheets});
    if (batch.error == AXError::success && batch.values && batch.values->size() == 2) {
        const QString *subrole = std::get_if<QString>(&batch.values->at(0));
        if (!subrole || *subrole != AX::standardWindowSubrole)
            return false;
        const auto *sheets = std::get_if<Platform::AXElementList>(&batch.values->at(1));
        return !sheets || sheets->isEmpty();
    }
    if (window.stringAttribute(AX::subrole) != AX::standardWindowSubrole)
        return false;
    // Sheets that cannot be read do not keep a window from its proxy.
    const Platform::AXReadResult sheets = window.readAttribute(AX::sheets);
    if (sheets.error != AXError::success || !sheets.value)
        return true;
    const auto *list = std::get_if<Platform::AXElementList>(&*sheets.value);
    return !list || list->isEmpty();
}

std::optional<Rect> WindowManagerService::containingDisplayFrame(const Rect &frame,
                                                                 const std::optional<Rect> &previous) const
{
    std::optional<Platform::Screen> screen = m_screenGeometry.screenContainingCenterOf(frame);
    if (!screen && previous)
        screen = m_screenGeometry.screenContainingCenterOf(*previous);
    if (!screen)
        return std::nullopt;
    return m_screenGeometry.accessibilityRect(screen->frame);
}

QList<WindowAccessibilityAttribute>
WindowManagerService::frameWriteAttributes(const Rect &frame, const std::optional<Rect> &previous,
                                           std::optional<WindowFrameWriteOrder> writeOrder, bool positionSettable,
                                           bool recoverSize, AXElement window) const
{
    WindowFrameWriteOrder order = WindowFrameWriteOrder::positionFirst;
    if (writeOrder)
        order = *writeOrder;
    else if (const std::optional<Rect> display = containingDisplayFrame(frame, previous))
        order = WindowFrameWriteOrderPolicy::immediateOrder(previous, frame, *display);
    return WindowFrameWriteOrderPolicy::attributes(m_frameAnimation->ledger()->unchangedFrom(window, previous), frame,
                                                   order, positionSettable, recoverSize);
}

QCoro::Task<bool> WindowManagerService::setAnimationFrame(Rect frame, AXElement element, std::optional<Rect> previous,
                                                          QUuid animationIdentifier, bool retryCannotComplete,
                                                          std::optional<bool> positionSettable, bool recoverSize,
                                                          std::stop_token token)
{
    const WeakHandle handle = weakHandle();
    const std::shared_ptr<WindowAccessibilityExecutor> executor = m_compositorAccessibility;
    const WindowAccessibilityTarget target = animationTarget(element);
    Scheduler *const scheduler = &m_scheduler;
    // Still the current run of a service that exists, with the master switch on, on the
    // displays it moves on: nothing is written onto a display that went away.
    const std::function<bool()> isStillCurrent = [handle, animationIdentifier] {
        const WindowManagerService *self = handle.get();
        return self && self->m_frameAnimation->isCurrentOn(animationIdentifier, self->m_screenGeometry)
            && self->masterEnabled();
    };
    const std::function<bool()> isCurrent = [isStillCurrent, token] {
        return !token.stop_requested() && isStillCurrent();
    };

    bool settable = true;
    if (positionSettable) {
        settable = *positionSettable;
    } else if (previous && previous->origin == frame.origin) {
        auto asking = executor->isPositionSettable(target, token);
        settable = co_await asking;
    }
    if (!isCurrent())
        co_return false;

    WindowManagerService *self = handle.get();
    // Noted under the transition its report names.
    const std::optional<WindowTransitionIdentifier> transition = self->m_frameAnimation->transition();
    WindowFrameWrite::Frame asked{
        transition ? transition->id : animationIdentifier, element, frame,
        self->frameWriteAttributes(frame, previous, std::nullopt, settable, recoverSize, element), retryCannotComplete};
    if (asked.writes.isEmpty())
        co_return isCurrent();
    WindowFrameWrite::Closures closures;
    closures.write = [executor, target, token](WindowAccessibilityAttribute attribute) {
        return executor->write(attribute, target, token);
    };
    closures.isCurrent = isCurrent;
    closures.answered = [handle, frame, writes = asked.writes](qsizetype k, AXError error) {
        WindowManagerService *self = handle.get();
        if (!self || error == AXError::success)
            return;
        const WindowAccessibilityWriteErrors errors = writeErrors(writes[k], error);
        self->m_lastFrameWriteFailure = errors;
        self->diagnose(QStringLiteral("accessibility_frame_write_failed"),
                       {{QStringLiteral("position_error"), QString::number(errors.position)},
                        {QStringLiteral("size_error"), QString::number(errors.size)},
                        {QStringLiteral("target_frame"), IssueDemoEvent::describe(frame)}});
    };
    auto writing = WindowFrameWrite::write(*scheduler, self->m_frameAnimation->ledger(), std::move(asked),
                                           std::move(closures), token);
    const WindowFrameWrite::Written written = co_await writing;
    co_return written.completed &&isCurrent();
}

void WindowManagerService::finishNativePlacement(const WindowTransitionIdentifier &transition)
{
    m_lastNativePlacementTransitionID = transition.id;
    // The application moved the window itself; the catalog learns where once it has settled.
    if (m_windowProxyAnimation)
        m_windowProxyAnimation->refreshCaptureCatalog(nativePlacementCatalogRefreshDelay);
    invalidateCachedCGWindowMetadata();
    invalidateCachedRunningApplications();
    invalidateSnapshotCache(std::nullopt);
}

WindowAccessibilityTarget WindowManagerService::animationTarget(AXElement element) const
{
    return m_compositorAccessibility->target(element, m_frameAnimation->windowID());
}

namespace {

// The frame through the one door, then the raise once every write was taken; a failed write is
// told through `failed`.
QCoro::Task<> writeThenRaise(Scheduler *scheduler, std::shared_ptr<WindowFrameWriteLedger> ledger,
                             std::shared_ptr<WindowAccessibilityExecutor> executor, WindowAccessibilityTarget target,
                             WindowFrameWrite::Frame frame,
                             std::function<void(WindowAccessibilityAttribute, AXError)> failed)
{
    if (!frame.writes.isEmpty()) {
        WindowFrameWrite::Closures closures;
        closures.write = [executor, target](WindowAccessibilityAttribute attribute) {
            return executor->write(attribute, target);
        };
        closures.isCurrent = [] { return true; };
        closures.answered = [failed, writes = frame.writes](qsizetype k, AXError error) {
            if (error != AXError::success)
                failed(writes[k], error);
        };
        auto writing = WindowFrameWrite::write(*scheduler, std::move(ledger), std::move(frame), std::move(closures));
        if (!(co_await writing).completed)
            co_return;
    }
    auto raising = executor->raise(target);
    co_await raising;
}

} // namespace

void WindowManagerService::raiseAfterMove(AXElement window)
{
    if (m_interactionBackend.raise) {
        m_interactionBackend.raise(window);
        return;
    }
    writeThenRaise(&m_scheduler, m_frameAnimation->ledger(), m_compositorAccessibility,
                   m_compositorAccessibility->target(window), {}, {});
}

void WindowManagerService::writeAndRaise(Rect frame, AXElement window, Rect previous)
{
    // A window that cannot say whether its position is settable still gets the position written
    // when the position changes.
    const bool settable = previous.origin != frame.origin || isAttributeSettable(AX::position, window);
    // Asked under the glide it interrupts, whose report follows the window.
    const QUuid move = m_frameAnimation->transition() ? m_frameAnimation->transition()->id
                                                      : m_frameAnimation->identifier().value_or(QUuid());
    WindowFrameWrite::Frame asked{move, window, frame,
                                  frameWriteAttributes(frame, previous, std::nullopt, settable, false, window)};
    const auto failed = [handle = weakHandle(), frame, previous](WindowAccessibilityAttribute attribute,
                                                                 AXError error) {
        WindowManagerService *self = handle.get();
        if (!self)
            return;
        const WindowAccessibilityWriteErrors errors = writeErrors(attribute, error);
        self->diagnose(QStringLiteral("accessibility_frame_write_failed"),
                       {{QStringLiteral("position_error"), QString::number(errors.position)},
                        {QStringLiteral("size_error"), QString::number(errors.size)},
                        {QStringLiteral("retry"), QStringLiteral("true")},
                        {QStringLiteral("previous_frame"), describeFrame(previous)},
                        {QStringLiteral("target_frame"), IssueDemoEvent::describe(frame)}});
    };
    writeThenRaise(&m_scheduler, m_frameAnimation->ledger(), m_compositorAccessibility,
                   m_compositorAccessibility->target(window), std::move(asked), failed);
}

} // namespace Vorazar
